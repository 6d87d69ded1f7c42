// The trial picker as a page of the app's navigator against the stand-in: what each offer
// shows, starting a trial, the guard against a second start, failures, leaving while a start
// runs, the premium button, and the tiles' flags.
#include "core/api.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/app/app_main.h"
#include "screens/app/navigator.h"
#include "screens/home/home_shell.h"
#include "screens/trial/trial_picker_screen_state.h"
#include "screens/trial/trial_tile_state.h"
#include "standin/standin_server.h"
#include "support/memory_store.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The page every test pushes, both through openPicker and through the lower picker in
// leavingWhileStartingReturnsNothing.
const QUrl pickerPage(QStringLiteral("qrc:/qt/qml/Mirask/screens/trial/TrialPickerScreen.qml"));

StandInReply json(int status, const QByteArray &body)
{
    // The body need not be valid JSON; rows use this for malformed answers.
    return StandInReply{status, QByteArray("application/json"), body, {}};
}

// Builds an offer from the first locations entries of places. For example, offer(3, false, 2)
// gives {"locations":[Frankfurt entry,Singapore entry],"days":3,"used":false}. The third place has
// an empty ip and an overlong name.
QByteArray offer(int days, bool used, int locations)
{
    QByteArray list;
    const char *const places[] = {
        R"({"id":"fra","name":"Frankfurt","ip":"203.0.113.20","country_code":"DE","country":"Germany","city":"Frankfurt"})",
        R"({"id":"sgp","name":"Singapore","ip":"192.0.2.30"})",
        R"({"id":"nowhere","name":"Somewhere with a name too long for one line of a tile","ip":""})"};
    for (int i = 0; i < locations; ++i)
        list += (i ? "," : "") + QByteArray(places[i]);
    return "{\"locations\":[" + list + "],\"days\":" + QByteArray::number(days)
        + ",\"used\":" + (used ? "true" : "false") + "}";
}

// A home shell as far as the tab switch sees it.
class FakeShell : public HomeShell::Tabs
{
public:
    // Every tab index the picker asked for, in order; premiumButtonShowsNodes expects exactly {1}.
    QList<int> selected;
    void select(int index) override { selected << index; }
};

// Pushes the picker and keeps what it closed with.
QCoro::Task<> openPicker(std::optional<std::optional<QVariant>> *closed)
{
    *closed = co_await Navigator::push(pickerPage);
}

} // namespace

class TestTrialPicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void columns_data();
    void columns();
    void offerShown_data();
    void offerShown();
    void retryLoadsAgain();
    void startedTrialClosesWithThePlace_data();
    void startedTrialClosesWithThePlace();
    void twoQuickTapsStartOneTrial();
    void failedStart_data();
    void failedStart();
    void leavingWhileStartingReturnsNothing();
    void premiumButtonShowsNodes();
    void tileFlags();

private:
    QQuickItem *top() const;
    TrialPickerScreenState *picker() const;
    // Opens the picker and waits until its load has ended.
    void open();
    int trialStarts() const;

    // One server for the whole test case; init clears its replies and requests before each test.
    StandInServer m_server;
    std::shared_ptr<MemoryStore> m_store = std::make_shared<MemoryStore>();
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Outer optional empty until the push has returned; inner empty when the page left without a
    // value (back, premium), else the started place.
    std::optional<std::optional<QVariant>> m_closed;
    // Set by open(); cleanup uses its presence to know it must wait for m_closed before the next
    // test starts.
    std::optional<QCoro::Task<>> m_opening;
};

void TestTrialPicker::initTestCase()
{
    // The style must be chosen before the engine loads any QML.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    PlatformServices::setSecureStore(m_store);
    // The app's root, signed out: the sign-in screen is the first route under the picker.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    runApp(*m_engine);
    QVERIFY(!m_engine->rootObjects().isEmpty());
    QTRY_COMPARE(Navigator::instance()->depth(), 1);
}

void TestTrialPicker::init()
{
    // Clearing requests makes trialStarts and the request counts in tileFlags see only this test's
    // traffic.
    m_server.clearReplies();
    m_server.clearRequests();
    // twoQuickTapsStartOneTrial and leavingWhileStartingReturnsNothing lengthen /trial, so it is
    // reset here; the /trial-locations delay is not reset here.
    m_server.setDelay(QStringLiteral("/trial"), 0ms);
    // Default offer: three days, not used, all three places, so three tiles.
    m_server.setReply(QStringLiteral("/trial-locations"), json(200, offer(3, false, 3)));
    // A demo token in the store so the picker's calls are authorized, even after a test's call
    // removed it.
    m_store->values.insert(QStringLiteral("token"), QString::fromLatin1(StandInServer::demoToken));
    m_closed.reset();
}

void TestTrialPicker::cleanup()
{
    Navigator::instance()->popToFirst();
    QTRY_VERIFY(!m_engine->rootObjects().first()->findChild<QQuickItem *>(
        QStringLiteral("trialPickerScreen")));
    // The page is deleted some time after it has left: only then does its caller hear, and
    // that must not reach the next test.
    if (m_opening)
        QTRY_VERIFY(m_closed.has_value());
    m_opening.reset();
}

QQuickItem *TestTrialPicker::top() const
{
    auto *stack =
        m_engine->rootObjects().first()->findChild<QObject *>(QStringLiteral("navigator"));
    // Reads the navigator's currentItem, which is null when no page is current.
    return stack->property("currentItem").value<QQuickItem *>();
}

TrialPickerScreenState *TestTrialPicker::picker() const
{
    QQuickItem *page = top();
    // A page without a pickerState property, such as the sign-in route, gives an invalid QVariant
    // and so nullptr.
    return page ? page->property("pickerState").value<TrialPickerScreenState *>() : nullptr;
}

void TestTrialPicker::open()
{
    // The push runs as a task; the two waits below let the page appear and its first load end.
    m_opening.emplace(openPicker(&m_closed));
    QTRY_VERIFY(picker());
    QTRY_VERIFY(picker()->shown() != TrialPickerScreenState::Shown::Loading);
}

int TestTrialPicker::trialStarts() const
{
    int starts = 0;
    for (const StandInRequest &request : m_server.requests())
        starts += request.path.endsWith(QLatin1String("/trial"));
    return starts;
}

void TestTrialPicker::columns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    // The rows pin two columns for narrow or zero width, three at 480, five at 959.5 and six at
    // 1000 and 1200.
    QTest::newRow("319") << 319.0 << 2;
    QTest::newRow("no room") << 0.0 << 2;
    QTest::newRow("480") << 480.0 << 3;
    QTest::newRow("959.5") << 959.5 << 5;
    QTest::newRow("1000") << 1000.0 << 6;
    QTest::newRow("1200") << 1200.0 << 6;
}

void TestTrialPicker::columns()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    QCOMPARE(TrialPickerScreenState::columnsFor(width), columns);
}

void TestTrialPicker::offerShown_data()
{
    QTest::addColumn<StandInReply>("reply");
    QTest::addColumn<TrialPickerScreenState::Shown>("shown");
    QTest::addColumn<QString>("text"); // the message, or the days line while choosing
    QTest::addColumn<int>("tiles");

    using S = TrialPickerScreenState::Shown;
    QTest::newRow("three days, two places")
        << json(200, offer(3, false, 2)) << S::Choosing << "Free for 3 days, one device." << 2;
    // The days line is not inflected: "1 days" and "0 days" appear literally, and zero days still
    // lets the user choose.
    QTest::newRow("one day") << json(200, offer(1, false, 1)) << S::Choosing
                             << "Free for 1 days, one device." << 1;
    QTest::newRow("no days") << json(200, offer(0, false, 1)) << S::Choosing
                             << "Free for 0 days, one device." << 1;
    // A used offer shows no tiles even when it lists places.
    QTest::newRow("used, with places")
        << json(200, offer(3, true, 2)) << S::Used << TrialPickerScreenState::usedText << 0;
    QTest::newRow("no places") << json(200, offer(3, false, 0)) << S::Unavailable
                               << TrialPickerScreenState::unavailableText << 0;
    // A 400 shows the service's error text, a 401 "Session expired", a non-JSON 200 the load
    // failure text, and a locations object instead of an array the networkError text.
    QTest::newRow("refused") << json(400, R"({"error":"Trials are paused."})") << S::Failed
                             << "Trials are paused." << 0;
    QTest::newRow("signed out elsewhere") << json(401, "{}") << S::Failed << "Session expired" << 0;
    QTest::newRow("an answer that is no offer")
        << json(200, "not json") << S::Failed << "Could not load the trial locations." << 0;
    QTest::newRow("places of the wrong type") << json(200, R"({"locations":{}})") << S::Failed
                                              << TrialPickerScreenState::networkError << 0;
}

void TestTrialPicker::offerShown()
{
    QFETCH(StandInReply, reply);
    QFETCH(TrialPickerScreenState::Shown, shown);
    QFETCH(QString, text);
    QFETCH(int, tiles);
    m_server.setReply(QStringLiteral("/trial-locations"), reply);
    open();
    TrialPickerScreenState *state = picker();
    QCOMPARE(state->shown(), shown);
    // The days line is compared only while choosing; every other state is checked through
    // messageText.
    QCOMPARE(shown == TrialPickerScreenState::Shown::Choosing ? state->daysLine()
                                                              : state->messageText(),
             text);
    QCOMPARE(state->locations().size(), tiles);
    // The picker signs nobody out.
    QVERIFY(m_store->values.contains(QStringLiteral("token")));
    // No load outcome closes the page.
    QVERIFY(!m_closed);
}

void TestTrialPicker::retryLoadsAgain()
{
    // The queued 500 answers only the first load; the retry expects Choosing from the offer set in
    // init.
    m_server.queueReplies(QStringLiteral("/trial-locations"), {json(500, R"({"error":"Busy."})")});
    // A delay so the Loading state right after retry() can still be observed.
    m_server.setDelay(QStringLiteral("/trial-locations"), 100ms);
    open();
    QCOMPARE(picker()->shown(), TrialPickerScreenState::Shown::Failed);
    QCOMPARE(picker()->messageText(), QStringLiteral("Busy."));
    picker()->retry();
    // retry() switches to Loading at once, before any answer.
    QCOMPARE(picker()->shown(), TrialPickerScreenState::Shown::Loading);
    QTRY_COMPARE(picker()->shown(), TrialPickerScreenState::Shown::Choosing);
    // init does not reset this path's delay, so it is restored here for later tests.
    m_server.setDelay(QStringLiteral("/trial-locations"), 0ms);
}

void TestTrialPicker::startedTrialClosesWithThePlace_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("place");
    QTest::newRow("the service names the place")
        << QByteArray(R"({"location":"Frankfurt am Main"})") << "Frankfurt am Main";
    // An empty location from the service makes the page close with the picked place's own name.
    QTest::newRow("the service names none") << QByteArray(R"({"location":""})") << "Frankfurt";
}

void TestTrialPicker::startedTrialClosesWithThePlace()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, place);
    m_server.setReply(QStringLiteral("/trial"), json(200, reply));
    open();
    picker()->pickAt(0);
    // Tile 0 is the Frankfurt entry, and picking() holds its id while the start is in flight.
    QCOMPARE(picker()->picking(), QStringLiteral("fra"));
    QTRY_VERIFY(m_closed.has_value());
    // The inner optional holds the place, unlike leaving with back.
    QVERIFY(m_closed->has_value());
    QCOMPARE(m_closed->value().toString(), place);
}

void TestTrialPicker::twoQuickTapsStartOneTrial()
{
    m_server.setReply(QStringLiteral("/trial"), json(200, R"({"location":"Frankfurt"})"));
    // The delay keeps the first start in flight while the second tap and pickAt(1) arrive.
    m_server.setDelay(QStringLiteral("/trial"), 200ms);
    open();
    QQuickItem *page = top();
    QList<QQuickItem *> tiles;
    // Walks the page's item tree depth first, collecting every item named "trialTile"; the default
    // offer gives three.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *under) {
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == QLatin1String("trialTile"))
                tiles << child;
            collect(child);
        }
    };
    collect(page);
    QCOMPARE(tiles.size(), 3);
    auto tap = [](QQuickItem *tile) {
        // The functor is invoked on the tile's own thread, so it runs at once and picking() can be
        // checked on the next line.
        QMetaObject::invokeMethod(tile, [tile] {
            const QJSValue action = tile->property("tapAction").value<QJSValue>();
            if (action.isCallable())
                action.call();
        });
    };
    tap(tiles[0]);
    QCOMPARE(picker()->picking(), tiles[0]->property("location").toMap().value("id").toString());
    // The other tiles no longer react.
    QVERIFY(!tiles[1]->property("acts").toBool());
    QVERIFY(tiles[0]->property("busy").toBool());
    tap(tiles[1]);
    // A second start through the state itself, not the tile, must also be refused while the first
    // runs.
    picker()->pickAt(1);
    QTRY_VERIFY(m_closed.has_value());
    // Only the first tap reached the server.
    QCOMPARE(trialStarts(), 1);
}

void TestTrialPicker::failedStart_data()
{
    QTest::addColumn<StandInReply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << json(400, R"({"error":"You have already used your free trial."})")
                             << "You have already used your free trial.";
    QTest::newRow("no answer to read")
        << json(200, "<html>") << "Could not start your trial. Please try again.";
    // An empty body marks this row as offline in failedStart.
    QTest::newRow("no connection") << StandInReply{} << TrialPickerScreenState::networkError;
}

void TestTrialPicker::failedStart()
{
    QFETCH(StandInReply, reply);
    QFETCH(QString, message);
    const bool offline = reply.body.isEmpty();
    m_server.setReply(QStringLiteral("/trial"), reply);
    open();
    // A port where nobody answers.
    if (offline)
        Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:1")));
    // Restores the real address on every exit, including a failed check that returns early.
    auto online = qScopeGuard(
        [this] { Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl())); });
    QSignalSpy messages(picker(), &TrialPickerScreenState::message);
    picker()->pickAt(1);
    // Exactly one message per failed start.
    QTRY_COMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), message);
    // The grid stays and every tile reacts again.
    QCOMPARE(picker()->picking(), QString());
    QCOMPARE(picker()->shown(), TrialPickerScreenState::Shown::Choosing);
    QVERIFY(!m_closed);
    auto *bar = top()->findChild<QQuickItem *>(QStringLiteral("trialMessageBar"));
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->property("text").toString(), message);
}

void TestTrialPicker::leavingWhileStartingReturnsNothing()
{
    // A page below the picker, which the late answer must leave alone. It closes only in
    // cleanup, after this function has returned, so what it closes with is shared, not local.
    auto below = std::make_shared<std::optional<std::optional<QVariant>>>();
    // The lambda captures nothing and takes the shared pointer as a parameter, which the coroutine
    // frame keeps, so the result slot outlives this function.
    auto under =
        [](std::shared_ptr<std::optional<std::optional<QVariant>>> closed) -> QCoro::Task<> {
        *closed = co_await Navigator::push(pickerPage);
    }(below);
    QTRY_VERIFY(picker() && picker()->shown() == TrialPickerScreenState::Shown::Choosing);
    // The answer comes while the page is still on its way out.
    m_server.setReply(QStringLiteral("/trial"), json(200, R"({"location":"Frankfurt"})"));
    m_server.setDelay(QStringLiteral("/trial"), 60ms);
    open();
    // Sign-in route, the lower picker, then this picker.
    QCOMPARE(Navigator::instance()->depth(), 3);
    // QPointer so later checks do not use the state after the page is deleted.
    QPointer<TrialPickerScreenState> leaving = picker();
    QSignalSpy messages(leaving.data(), &TrialPickerScreenState::message);
    leaving->pickAt(0);
    // Leaves while the 60 ms start is still in flight.
    Navigator::instance()->back();
    QTRY_VERIFY(m_closed.has_value());
    QVERIFY(!m_closed->has_value());
    QTRY_COMPARE(trialStarts(), 1);
    // Well past the 60 ms delay, so the late answer has arrived.
    QTest::qWait(300); // the start's answer has come
    // The late answer popped nothing and closed the lower page with nothing.
    QCOMPARE(Navigator::instance()->depth(), 2);
    QVERIFY(!below->has_value());
    QCOMPARE(messages.size(), 0);
}

void TestTrialPicker::premiumButtonShowsNodes()
{
    FakeShell shell;
    // The shell receives tab switches until the guard empties the slot on every exit.
    HomeShell::fillSlot(&shell);
    auto emptySlot = qScopeGuard([&shell] { HomeShell::emptySlot(&shell); });
    // A used offer, so the premium button shows.
    m_server.setReply(QStringLiteral("/trial-locations"), json(200, offer(3, true, 2)));
    open();
    auto *premium = top()->findChild<QQuickItem *>(QStringLiteral("trialPremium"));
    QVERIFY(premium && premium->isVisible());
    QVERIFY(premium->property("hasAction").toBool());
    QMetaObject::invokeMethod(premium, "clicked");
    // The click leaves the picker at once, switches to tab 1 and closes the page with no value.
    QCOMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(shell.selected, QList<int>{1});
    QTRY_VERIFY(m_closed.has_value());
    QVERIFY(!m_closed->has_value());
}

void TestTrialPicker::tileFlags()
{
    // Sets the properties before classBegin and componentComplete, the order the QML engine uses,
    // so a tile starts with its location and busy flag.
    auto tile = [](const QVariantMap &location, bool busy) {
        auto state = std::make_unique<TrialTileState>();
        state->setLocation(location);
        state->setBusy(busy);
        state->classBegin();
        state->componentComplete();
        return state;
    };
    TrialLocation given;
    given.id = QStringLiteral("fra");
    given.ip = QStringLiteral("203.0.113.20");
    given.geo = GeoInfo{given.ip, QStringLiteral("DE"), QStringLiteral("Germany"), QString()};
    auto preset = tile(TrialPickerScreenState::locationValue(given), false);
    // A given country code is used as is.
    QCOMPARE(preset->code(), QStringLiteral("DE"));

    // No place and no address: the placeholder, and no look-up goes out.
    TrialLocation bare;
    bare.id = QStringLiteral("x");
    auto empty = tile(TrialPickerScreenState::locationValue(bare), false);
    // Gives any look-up time to start; the code stays empty.
    QTest::qWait(50);
    QCOMPARE(empty->code(), QString());

    // Busy from the start: the place is found only once the flag shows.
    TrialLocation looked;
    looked.id = QStringLiteral("sgp");
    looked.ip = QStringLiteral("192.0.2.30");
    auto busy = tile(TrialPickerScreenState::locationValue(looked), true);
    QTest::qWait(50);
    QVERIFY(!busy->located());
    // Zero because this test never opened the picker, so only a look-up from the tile could have
    // shown up.
    QCOMPARE(m_server.requests().size(), 0);
    busy->setBusy(false);
    // Clearing busy marks the tile located at once; the code arrives later, hence QTRY.
    QVERIFY(busy->located());
    QTRY_COMPARE(busy->code(), QStringLiteral("SG"));
}

// The QML windows need a GUI application, so this test cannot use the GUI-less main.
QTEST_MAIN(TestTrialPicker)
#include "test_trial_picker.moc"
