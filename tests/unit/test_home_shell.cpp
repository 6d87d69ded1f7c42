#include "screens/app/navigator.h"
#include "screens/home/home_shell.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A home shell's state as far as the switch sees it: records each selection with the depth
// of the navigator at that moment.
class FakeShell : public HomeShell::Tabs
{
public:
    struct Selection
    {
        int index;
        int depth;
    };
    QList<Selection> selections;

    void select(int index) override { selections.append({index, Navigator::instance()->depth()}); }
};

// Pushes a page and keeps what it closed with.
QCoro::Task<> pushAndKeep(QUrl page, std::optional<std::optional<QVariant>> *got)
{
    *got = co_await Navigator::push(page);
}

} // namespace

// The way back to the Nodes tab: pages above the first route close, then the shown shell
// selects tab 1.
class TestHomeShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void showTab_data();
    void showTab();
    void emptiedOnlyByTheStateThatHoldsIt();
    void reachesTheNewShellAfterSignOut();
    void callableFromQml();

private:
    QUrl page() const { return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Page.qml"))); }
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QTemporaryDir m_dir;
};

void TestHomeShell::initTestCase()
{
    QFile file(m_dir.filePath(QStringLiteral("Page.qml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nItem {}\n");
    file.close();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/app/PevApp.qml")));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    QCOMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(HomeShell::liveShell(), nullptr); // empty at start
}

void TestHomeShell::cleanup()
{
    HomeShell::emptySlot(HomeShell::liveShell());
    Navigator::instance()->popToFirst();
}

void TestHomeShell::showTab_data()
{
    QTest::addColumn<int>("pages");  // pushed over the first route before the call
    QTest::addColumn<bool>("shown"); // a home shell holds the slot
    QTest::addColumn<int>("calls");

    QTest::newRow("from the first route") << 0 << true << 1;
    QTest::newRow("from a page over the shell") << 1 << true << 1;
    QTest::newRow("from two pages deep") << 2 << true << 1;
    QTest::newRow("no shell shown") << 2 << false << 1;
    QTest::newRow("Nodes already shown") << 1 << true << 2;
}

void TestHomeShell::showTab()
{
    QFETCH(int, pages);
    QFETCH(bool, shown);
    QFETCH(int, calls);

    FakeShell shell;
    if (shown)
        HomeShell::fillSlot(&shell);
    std::vector<std::optional<std::optional<QVariant>>> closed(pages);
    std::vector<QCoro::Task<>> pushes;
    for (int i = 0; i < pages; ++i)
        pushes.push_back(pushAndKeep(page(), &closed[i]));
    QCOMPARE(Navigator::instance()->depth(), 1 + pages);

    for (int i = 0; i < calls; ++i)
        HomeShell::showTab();

    // The selection follows the pops at once, without waiting for their transitions.
    QCOMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(shell.selections.size(), shown ? calls : 0);
    for (const FakeShell::Selection &s : shell.selections) {
        QCOMPARE(s.index, 1);
        QCOMPARE(s.depth, 1);
    }
    // Every closed page completes without a result.
    for (int i = 0; i < pages; ++i) {
        QTRY_VERIFY(closed[i].has_value());
        QVERIFY(!closed[i]->has_value());
    }
}

void TestHomeShell::emptiedOnlyByTheStateThatHoldsIt()
{
    FakeShell older, newer;
    HomeShell::fillSlot(&older);
    QCOMPARE(HomeShell::liveShell(), &older);
    // A new shell's state is created before the old one is disposed.
    HomeShell::fillSlot(&newer);
    QCOMPARE(HomeShell::liveShell(), &newer);
    HomeShell::emptySlot(&older);
    QCOMPARE(HomeShell::liveShell(), &newer);
    HomeShell::showTab();
    QCOMPARE(older.selections.size(), 0);
    QCOMPARE(newer.selections.size(), 1);
    HomeShell::emptySlot(&newer);
    QCOMPARE(HomeShell::liveShell(), nullptr);
    HomeShell::emptySlot(&newer);
    QCOMPARE(HomeShell::liveShell(), nullptr);
}

void TestHomeShell::reachesTheNewShellAfterSignOut()
{
    auto first = std::make_unique<FakeShell>();
    HomeShell::fillSlot(first.get());
    // Sign-out: the shell is disposed and empties the slot.
    HomeShell::emptySlot(first.get());
    HomeShell::showTab(); // while no shell is shown: nothing to select
    QCOMPARE(first->selections.size(), 0);
    first.reset();
    // The next sign-in makes a new shell.
    FakeShell second;
    HomeShell::fillSlot(&second);
    HomeShell::showTab();
    QCOMPARE(second.selections.size(), 1);
    QCOMPARE(second.selections.first().index, 1);
}

void TestHomeShell::callableFromQml()
{
    FakeShell shell;
    HomeShell::fillSlot(&shell);
    std::optional<std::optional<QVariant>> closed;
    auto push = pushAndKeep(page(), &closed);
    QCOMPARE(Navigator::instance()->depth(), 2);

    QQmlComponent component(m_engine.get());
    component.setData("import QtQml\nimport Mirask\n"
                      "QtObject { Component.onCompleted: TabSwitch.showTab() }",
                      QUrl(QStringLiteral("file:///caller.qml")));
    std::unique_ptr<QObject> caller(component.create());
    QVERIFY2(caller, qPrintable(component.errorString()));
    QCOMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(shell.selections.size(), 1);
    QCOMPARE(shell.selections.first().depth, 1);
    QTRY_VERIFY(closed.has_value());
}

QTEST_MAIN(TestHomeShell)
#include "test_home_shell.moc"
