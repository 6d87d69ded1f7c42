/*
 * Tests Navigator on the real app window built by runApp. push returns a task that finishes when
 * its page closes, with an outer optional set once it closes and an inner optional holding a
 * result only when the page was closed with one. A temporary Page.qml with a tag property is what
 * gets pushed and replaced. The tests cover close versus back, popToFirst, replace on the top page
 * only, the web page's single profile reload after closing, and push with no stack; that last test
 * destroys the engine, and Qt Test runs slots in declaration order, so it stays last.
 */
#include "core/api.h"
#include "core/endpoints.h"
#include "screens/app/app_main.h"
#include "screens/app/navigator.h"
#include "screens/web/web_pages.h"
#include "support/await_task.h"
#include "support/web_test_main.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Pushes a page and keeps what it closed with.
QCoro::Task<> pushAndKeep(QUrl page, std::optional<std::optional<QVariant>> *got)
{
    QVariantMap properties; // a braced list here trips g++ 12 inside a coroutine
    // Every page pushed here gets tag "a"; the replace test sets "b" to tell the new page apart.
    properties.insert(QStringLiteral("tag"), QStringLiteral("a"));
    *got = co_await Navigator::push(page, properties);
}

} // namespace

// The root window's page stack as screens use it: a pushed page reports how it closed.
class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closesWithResult_data();
    void closesWithResult();
    void popToFirstClosesEveryPageWithoutResult();
    void replaceActsOnlyOnTheTopPage();
    void webPageAsksOneReloadWhenClosed();
    void noStackMeansNothingToWaitFor();

private:
    // Same lookup as in the app tests: the stack's currentItem, or null without a stack.
    QQuickItem *top() const
    {
        auto *stack =
            m_engine->rootObjects().first()->findChild<QObject *>(QStringLiteral("navigator"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    // The file lives in m_dir, written in initTestCase and kept as long as the test object.
    QUrl page() const { return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Page.qml"))); }
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QTemporaryDir m_dir;
};

void TestNavigator::initTestCase()
{
    QFile file(m_dir.filePath(QStringLiteral("Page.qml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A minimal page: an Item with a string tag property that properties passed to push or replace
    // can set.
    file.write("import QtQuick\nItem { property string tag }\n");
    file.close();
    // The sign-in screen under the gate asks for the social providers: at a loopback port
    // that refuses, never at the service.
    Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:1")));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // runApp builds the app's window and first route, so the stack starts at depth 1.
    runApp(*m_engine);
    QVERIFY(!m_engine->rootObjects().isEmpty());
    QCOMPARE(Navigator::instance()->depth(), 1);
}

void TestNavigator::closesWithResult_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("result"); // invalid: none
    QTest::newRow("closed with a text") << "close" << QVariant(QStringLiteral("Frankfurt"));
    // An empty QString is still a valid QVariant, so it must come back as a result, unlike the
    // back row.
    QTest::newRow("closed with an empty text") << "close" << QVariant(QString());
    QTest::newRow("back control") << "back" << QVariant();
}

void TestNavigator::closesWithResult()
{
    QFETCH(QString, how);
    QFETCH(QVariant, result);
    Navigator *navigator = Navigator::instance();

    // Outer empty until the page closes; inner empty when it closed without a result.
    std::optional<std::optional<QVariant>> got;
    auto task = pushAndKeep(page(), &got);
    QCOMPARE(navigator->depth(), 2);
    // push returns before the page closes, so nothing is kept yet.
    QVERIFY(!got);
    if (how == QLatin1String("close"))
        navigator->close(result);
    else
        navigator->back();
    // The task resumes after the close, so the check polls the event loop until it has.
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->has_value(), result.isValid());
    if (result.isValid())
        QCOMPARE(**got, result);
    QCOMPARE(navigator->depth(), 1);
}

void TestNavigator::popToFirstClosesEveryPageWithoutResult()
{
    Navigator *navigator = Navigator::instance();
    std::optional<std::optional<QVariant>> first, second;
    auto one = pushAndKeep(page(), &first);
    auto two = pushAndKeep(page(), &second);
    QCOMPARE(navigator->depth(), 3);
    navigator->popToFirst();
    QCOMPARE(navigator->depth(), 1);
    // Both callers hear, and neither gets a result.
    QTRY_VERIFY(first.has_value() && second.has_value());
    QVERIFY(!first->has_value());
    QVERIFY(!second->has_value());
    // Standing in the first route already: nothing to close.
    navigator->popToFirst();
    // At depth 1 back leaves the first route in place too.
    navigator->back();
    QCOMPARE(navigator->depth(), 1);
}

void TestNavigator::replaceActsOnlyOnTheTopPage()
{
    Navigator *navigator = Navigator::instance();
    // Replacing the first route is refused.
    QVERIFY(!navigator->replace(top(), page())); // the first route stays
    std::optional<std::optional<QVariant>> lower, upper;
    auto one = pushAndKeep(page(), &lower);
    QPointer<QQuickItem> first = top();
    auto two = pushAndKeep(page(), &upper);
    QPointer<QQuickItem> second = top();
    QVERIFY(first && second && first != second);
    QVERIFY(!navigator->isTop(first));
    QVERIFY(navigator->isTop(second));
    QVERIFY(!navigator->isTop(nullptr));

    QVariantMap properties;
    properties.insert(QStringLiteral("tag"), QStringLiteral("b"));
    // A page that is not on top is not replaced, and the depth stays 3.
    QVERIFY(!navigator->replace(first, page(), properties));
    QCOMPARE(navigator->depth(), 3);
    // The top page is swapped for a new one with the new properties; the depth stays 3.
    QVERIFY(navigator->replace(second, page(), properties));
    QCOMPARE(navigator->depth(), 3);
    QCOMPARE(top()->property("tag").toString(), QStringLiteral("b"));
    QVERIFY(!navigator->isTop(second));
    // The replaced page's caller hears, without a result.
    QTRY_VERIFY(upper.has_value());
    QVERIFY(!upper->has_value());
    // The lower page still stands, so its caller is still waiting.
    QVERIFY(!lower.has_value());

    navigator->popToFirst();
    QTRY_VERIFY(lower.has_value());
    QVERIFY(!lower->has_value());
}

void TestNavigator::webPageAsksOneReloadWhenClosed()
{
    Navigator *navigator = Navigator::instance();
    const int before = Api::instance()->profilesChanged();
    bool done = false;
    // The flag pointer is passed as an argument, not captured, so it is copied into the coroutine
    // frame and stays valid after the lambda object is gone.
    auto opening = [](bool *closed) -> QCoro::Task<> {
        co_await openWebPage(QStringLiteral("Orders"), QStringLiteral("/my-account/orders/"));
        *closed = true;
    }(&done);
    QCOMPARE(navigator->depth(), 2);
    auto *page =
        m_engine->rootObjects().first()->findChild<QQuickItem *>(QStringLiteral("webPageScreen"));
    QVERIFY(page);
    QCOMPARE(page->property("title").toString(), QStringLiteral("Orders"));
    QCOMPARE(page->property("path").toString(), QStringLiteral("/my-account/orders/"));
    // No reload while the web page is open.
    QCOMPARE(Api::instance()->profilesChanged(), before);
    navigator->back();
    QTRY_VERIFY(done);
    // Exactly one reload once it closes.
    QCOMPARE(Api::instance()->profilesChanged(), before + 1);
}

void TestNavigator::noStackMeansNothingToWaitFor()
{
    // Destroying the engine removes the window and its stack, so the depth reads 0.
    m_engine.reset(); // the window and its stack go
    QCOMPARE(Navigator::instance()->depth(), 0);
    // Compares the outcome of awaitTask, bounded to one second, with nullopt.
    QCOMPARE(awaitTask(Navigator::push(page()), std::chrono::milliseconds(1000)), std::nullopt);
}

// The web page it opens holds a real web view.
MIRASK_WEB_TEST_MAIN(TestNavigator)
#include "test_navigator.moc"
