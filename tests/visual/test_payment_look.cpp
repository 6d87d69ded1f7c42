// The payment confirmation as it is drawn once its animation has ended, under Xvfb against
// a reference, and its C++ entry point as the app calls it.
#include "screens/payment/payment_received_dialog.h"
#include "screens/payment/payment_received_state.h"
#include "support/find_item.h"
#include "support/image_compare.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// A window the size of the app's, in its surface colour, with a root item made by QML so
// the dialog finds an engine through it.
struct Stage
{
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QStringList warnings;

    Stage()
    {
        QObject::connect(&engine, &QQmlEngine::warnings, &engine,
                         [this](const QList<QQmlError> &errors) {
                             for (const QQmlError &error : errors)
                                 warnings << error.toString();
                         });
        engine.addImportPath(QStringLiteral(MIRASK_QML_IMPORT_DIR));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem {}", QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        window.resize(420, 760);
        window.setColor(QColor(0x13, 0x0A, 0x21));
        if (root) {
            root->setSize(QSizeF(420, 760));
            root->setParentItem(window.contentItem());
        }
    }
};

} // namespace

class TestPaymentLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endStateMatchesReference();
    void closedFiresOnceAfterTheButton();
    void showNeedsAWindow();
};

void TestPaymentLook::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestPaymentLook::endStateMatchesReference()
{
    Stage stage;
    QVERIFY(stage.root);
    stage.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));

    PaymentReceivedState *state = PaymentReceivedDialog::show(
        stage.root.get(), QStringLiteral("1042"), QStringLiteral("$9.99"));
    QVERIFY(state);
    // The animation's end: 2600 ms after the dialog is first drawn.
    QTRY_COMPARE_WITH_TIMEOUT(state->progress(), 1.0, 6000);
    // The glows fill their offscreen textures over the next frames.
    QSignalSpy frames(&stage.window, &QQuickWindow::frameSwapped);
    for (int tries = 0; frames.count() < 4 && tries < 100; ++tries) {
        stage.window.update();
        QTest::qWait(20);
    }
    QVERIFY(frames.count() >= 4);

    const QImage shot = stage.window.grabWindow();
    QVERIFY2(stage.warnings.isEmpty(), qPrintable(stage.warnings.join(QLatin1Char('\n'))));
    const QString failure =
        checkAgainstReference(shot, QStringLiteral(MIRASK_REFERENCE_DIR "/payment_received.png"),
                              QStringLiteral("payment_received"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestPaymentLook::closedFiresOnceAfterTheButton()
{
    Stage stage;
    QVERIFY(stage.root);
    stage.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));

    QPointer<PaymentReceivedState> state =
        PaymentReceivedDialog::show(stage.root.get(), QStringLiteral("7"), QString());
    QVERIFY(state);
    QSignalSpy closed(state.data(), &PaymentReceivedState::closed);
    QCOMPARE(state->body(), QStringLiteral("Payment received.\nOrder #7 is being processed."));

    // A press on the barrier does nothing.
    QTest::mouseClick(&stage.window, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(300);
    QCOMPARE(closed.count(), 0);

    QQuickItem *button = findItem(stage.window.contentItem(), QStringLiteral("viewOrderButton"));
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible() && button->width() > 0);
    QTest::mouseClick(
        &stage.window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QTRY_COMPARE(closed.count(), 1);
    // The dialog and its state are deleted after closing.
    QTRY_VERIFY(state.isNull());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!findItem(stage.window.contentItem(), QStringLiteral("viewOrderButton")));
}

void TestPaymentLook::showNeedsAWindow()
{
    QQuickItem loose;
    QTest::ignoreMessage(QtWarningMsg, "PaymentReceivedDialog: the item is in no window");
    QCOMPARE(PaymentReceivedDialog::show(&loose, QStringLiteral("1"), QString()), nullptr);
    QTest::ignoreMessage(QtWarningMsg, "PaymentReceivedDialog: the item is in no window");
    QCOMPARE(PaymentReceivedDialog::show(nullptr, QStringLiteral("1"), QString()), nullptr);
}

QTEST_MAIN(TestPaymentLook)
#include "test_payment_look.moc"
