// The desktop's address opener with the real xdg-open, in a desktop of the test's own: what
// it answers is what became of the address.
#include "common/desktop_address_opener.h"
#include "support/await_task.h"
#include "support/desktop_handlers.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;

class TestDesktopAddressOpener : public QObject
{
    Q_OBJECT

private slots:
    void answersWhatTheHandlerDid_data();
    void answersWhatTheHandlerDid();
    void withoutOpenerProgramNothingOpens();
};

void TestDesktopAddressOpener::answersWhatTheHandlerDid_data()
{
    QTest::addColumn<QByteArray>("handler"); // shell lines; empty: no handler for the scheme
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("waitsForTheLimit");
    QTest::newRow("handler takes it")
        << QByteArray("exit 0") << "bitcoin:bc1qxy?amount=0.1" << true << false;
    QTest::newRow("handler fails")
        << QByteArray("exit 1") << "bitcoin:bc1qxy?amount=0.1" << false << false;
    QTest::newRow("browser keeps running")
        << QByteArray("exec sleep 30") << "https://checkout.example/pay/7" << true << true;
    QTest::newRow("no handler for the scheme")
        << QByteArray() << "ethereum:0xab12" << false << false;
}

void TestDesktopAddressOpener::answersWhatTheHandlerDid()
{
    QFETCH(QByteArray, handler);
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QFETCH(bool, waitsForTheLimit);
    DesktopHandlers desktop; // ends a handler left running, also when a check fails
    QVERIFY(desktop.isValid());
    const QUrl url(address);
    if (!handler.isEmpty())
        QVERIFY(desktop.add(url.scheme(), handler));

    DesktopAddressOpener opener;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(awaitTask(opener.open(url)), opened);
    const auto took = std::chrono::milliseconds(clock.elapsed());
    // A coarse timer may fire up to 5 % early.
    if (waitsForTheLimit)
        QVERIFY2(took >= DesktopAddressOpener::answerLimit * 9 / 10,
                 qPrintable(QString::number(took.count())));
    else
        QVERIFY2(took < DesktopAddressOpener::answerLimit,
                 qPrintable(QString::number(took.count())));
    QCOMPARE(desktop.handled(), handler.isEmpty() ? QStringList{} : QStringList{address});
}

void TestDesktopAddressOpener::withoutOpenerProgramNothingOpens()
{
    DesktopHandlers desktop;
    QVERIFY(desktop.isValid());
    QVERIFY(desktop.add(QStringLiteral("mailto"), "exit 0"));
    DesktopAddressOpener opener(QStringLiteral("/nonexistent/xdg-open"));
    QCOMPARE(awaitTask(opener.open(QUrl(QStringLiteral("mailto:a@example.com")))), false);
    QCOMPARE(desktop.handled(), QStringList{});
}

QTEST_GUILESS_MAIN(TestDesktopAddressOpener)
#include "test_desktop_address_opener.moc"
