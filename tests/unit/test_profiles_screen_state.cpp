// The profile list's state with a clock moved by hand and a scripted profiles call: the
// change signature, what each load outcome shows, the minute poll and the reload bursts,
// the sign-outs, the trial picker's result and what disposal leaves behind.
#include "core/api.h"
#include "core/endpoints.h"
#include "core/errors.h"
#include "core/platform_services.h"
#include "screens/home/profiles_screen_state.h"
#include "standin/standin_server.h"
#include "support/memory_store.h"
#include "support/scripted_clock.h"
#include "support/scripted_engine.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

Profile profile(qint64 id, const QString &name, const QString &status = QStringLiteral("active"))
{
    Profile p;
    p.id = id;
    p.name = name;
    p.status = status;
    p.expiry = QStringLiteral("2027-01-01");
    p.ovpn = QStringLiteral("remote 203.0.113.") + QString::number(id) + QStringLiteral(" 1194\n");
    return p;
}

const QList<Profile> two{profile(1, QStringLiteral("One")), profile(2, QStringLiteral("Two"))};

// What one call of the profiles call does.
struct Answer
{
    enum Kind { List, Refused, LostSignIn, Network, Type } kind = List;
    QList<Profile> list;
    QString message;
};

Answer listAnswer(QList<Profile> list)
{
    return Answer{Answer::List, std::move(list), {}};
}

Answer failure(Answer::Kind kind, const QString &message = QString())
{
    return Answer{kind, {}, message};
}

// The service's profiles as the test scripts them: answers in turn (the last one stays), each
// call noted with the clock's time; `hold` keeps calls waiting until it completes.
class ScriptedProfiles
{
public:
    explicit ScriptedProfiles(ScriptedClock &clock) : m_clock(clock) { }

    QList<Answer> answers{listAnswer(two)};
    QList<qint64> calledAt; // seconds
    std::shared_ptr<Completion> hold;

    QCoro::Task<QList<Profile>> call()
    {
        calledAt.append(std::chrono::duration_cast<std::chrono::seconds>(m_clock.now).count());
        const Answer answer = answers.size() > 1 ? answers.takeFirst() : answers.first();
        if (const std::shared_ptr<Completion> waiting = hold)
            co_await waiting->wait(std::chrono::milliseconds(-1));
        switch (answer.kind) {
        case Answer::List: co_return answer.list;
        case Answer::Refused: throw ApiException(answer.message);
        case Answer::LostSignIn: throw ApiException(QStringLiteral("Session expired"), true);
        case Answer::Network: throw NetworkError("connection refused");
        case Answer::Type: throw TypeError("member \"name\" is a number, expected a text");
        }
        co_return {};
    }

private:
    ScriptedClock &m_clock;
};

} // namespace

class TestProfilesScreenState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signature_data();
    void signature();
    void creationStartsTheCoreAndLoads();
    void loadOutcomes_data();
    void loadOutcomes();
    void sameSignatureKeepsTheShownRecords();
    void failedReloadByHandThenSameListRedraws();
    void reloadByHandFromAnErrorShowsProgress();
    void onlyOneLoadAtATime();
    void reloads_data();
    void reloads();
    void lostSignInSignsOutAfterTheNextFrame();
    void logOutWhileConnected();
    void tokenThatCannotBeDeletedKeepsTheUserIn();
    void trialPickerClosing_data();
    void trialPickerClosing();
    void pullToRefresh();
    void disposalLeavesNothingBehind();

private:
    std::unique_ptr<ProfilesScreenState> make();
    void release();

    StandInServer m_server;
    std::shared_ptr<MemoryStore> m_store;
    std::unique_ptr<ScriptedClock> m_clock;
    std::unique_ptr<ScriptedProfiles> m_profiles;
    QList<std::optional<QVariant>> m_pickerResults;
    int m_pickerOpened = 0;
};

void TestProfilesScreenState::initTestCase()
{
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
}

void TestProfilesScreenState::init()
{
    m_store = std::make_shared<MemoryStore>();
    m_store->values.insert(QStringLiteral("token"), QStringLiteral("t"));
    PlatformServices::setSecureStore(m_store);
    m_clock = std::make_unique<ScriptedClock>();
    m_profiles = std::make_unique<ScriptedProfiles>(*m_clock);
    m_pickerResults.clear();
    m_pickerOpened = 0;
    ProfilesScreenState::setDefaultsForTests(
        m_clock.get(), [this] { return m_profiles->call(); },
        [this]() -> QCoro::Task<std::optional<QVariant>> {
            ++m_pickerOpened;
            co_return m_pickerResults.isEmpty() ? std::nullopt : m_pickerResults.takeFirst();
        });
    // A fresh core whose engine the next Connector::init makes.
    EngineScript::instance()->install();
    EngineScript::instance()->reset();
}

void TestProfilesScreenState::cleanup()
{
    ProfilesScreenState::resetDefaultsForTests();
}

std::unique_ptr<ProfilesScreenState> TestProfilesScreenState::make()
{
    auto state = std::make_unique<ProfilesScreenState>();
    state->classBegin();
    state->componentComplete();
    return state;
}

void TestProfilesScreenState::release()
{
    if (const std::shared_ptr<Completion> hold = m_profiles->hold) {
        m_profiles->hold.reset();
        hold->complete();
        QCoreApplication::processEvents();
    }
}

void TestProfilesScreenState::signature_data()
{
    QTest::addColumn<QList<Profile>>("after");
    QTest::addColumn<bool>("changed");

    auto with = [](const std::function<void(QList<Profile> &)> &change) {
        QList<Profile> list = two;
        change(list);
        return list;
    };
    QTest::newRow("same values") << two << false;
    QTest::newRow("another name") << with([](auto &l) { l[0].name = QStringLiteral("X"); })
                                  << false;
    QTest::newRow("another renewal path")
        << with([](auto &l) { l[0].renew = QStringLiteral("/renew/"); }) << false;
    QTest::newRow("another place") << with([](auto &l) {
        l[1].geo = GeoInfo{{}, QStringLiteral("DE"), QStringLiteral("Germany"), {}};
    }) << false;
    QTest::newRow("configuration of the same length")
        << with([](auto &l) { l[0].ovpn.replace(QLatin1Char('1'), QLatin1Char('7')); }) << false;
    QTest::newRow("another status")
        << with([](auto &l) { l[0].status = QStringLiteral("expired"); }) << true;
    QTest::newRow("status gone") << with([](auto &l) { l[0].status.reset(); }) << true;
    QTest::newRow("another expiry")
        << with([](auto &l) { l[1].expiry = QStringLiteral("2027-02-01"); }) << true;
    QTest::newRow("trial flag") << with([](auto &l) { l[1].trial = true; }) << true;
    QTest::newRow("another id") << with([](auto &l) { l[1].id = 9; }) << true;
    QTest::newRow("configuration of another length")
        << with([](auto &l) { l[0].ovpn += QLatin1Char('\n'); }) << true;
    QTest::newRow("one profile more")
        << with([](auto &l) { l.append(profile(3, QStringLiteral("Three"))); }) << true;
    QTest::newRow("one profile less") << with([](auto &l) { l.removeLast(); }) << true;
    QTest::newRow("another order") << with([](auto &l) { l.swapItemsAt(0, 1); }) << true;
    QTest::newRow("empty") << QList<Profile>() << true;
}

void TestProfilesScreenState::signature()
{
    QFETCH(QList<Profile>, after);
    QFETCH(bool, changed);
    QCOMPARE(ProfilesScreenState::_sig(after) != ProfilesScreenState::_sig(two), changed);
}

void TestProfilesScreenState::creationStartsTheCoreAndLoads()
{
    QVERIFY(!EngineScript::instance()->engine());
    Profile bare = profile(7, QStringLiteral("Bare"));
    bare.status.reset();
    bare.trial = true;
    QCOMPARE(ProfilesScreenState::_sig({}), QString());
    QCOMPARE(ProfilesScreenState::_sig({bare, profile(8, QStringLiteral("B"))}),
             QStringLiteral("7|null|2027-01-01|true|24;8|active|2027-01-01|false|24"));

    auto state = make();
    QVERIFY2(EngineScript::instance()->engine(), "the connection core is started");
    QCOMPARE(m_profiles->calledAt, QList<qint64>{0});
    QCOMPARE(state->body(), ProfilesScreenState::Body::List);
    QCOMPARE(state->profileValues().size(), 2);
    QVERIFY(state->polling());
    QCOMPARE(m_clock->pending(ScriptedClock::Kind::Every), 1);
}

void TestProfilesScreenState::loadOutcomes_data()
{
    QTest::addColumn<bool>("listFirst"); // a list was loaded before this load
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("console");

    const QString network = QString::fromLatin1(ProfilesScreenState::networkError);
    const QString refused = QStringLiteral("Could not load profiles.");
    QTest::newRow("first load refused")
        << false << true << int(Answer::Refused) << "Error" << refused << false;
    QTest::newRow("first load without a connection")
        << false << true << int(Answer::Network) << "Error" << network << true;
    QTest::newRow("first load with a type error")
        << false << true << int(Answer::Type) << "Error" << network << true;
    QTest::newRow("first load signed out") << false << true << int(Answer::LostSignIn) << "Progress"
                                           << "" << false;
    QTest::newRow("by hand, refused, nothing loaded")
        << false << false << int(Answer::Refused) << "Error" << refused << false;
    QTest::newRow("silent, refused, list shown") << true << true << int(Answer::Refused) << "List"
                                                 << "" << false;
    QTest::newRow("silent, no connection, list shown")
        << true << true << int(Answer::Network) << "List"
        << "" << true;
    QTest::newRow("by hand, refused, list shown")
        << true << false << int(Answer::Refused) << "List" << refused << false;
    QTest::newRow("by hand, no connection, list shown")
        << true << false << int(Answer::Network) << "List" << network << true;
    QTest::newRow("silent, signed out, list shown")
        << true << true << int(Answer::LostSignIn) << "List"
        << "" << false;
}

void TestProfilesScreenState::loadOutcomes()
{
    QFETCH(bool, listFirst);
    QFETCH(bool, silent);
    QFETCH(int, kind);
    QFETCH(QString, body);
    QFETCH(QString, error);
    QFETCH(bool, console);

    const Answer answer = failure(Answer::Kind(kind), QStringLiteral("Could not load profiles."));
    m_profiles->answers =
        listFirst ? QList<Answer>{listAnswer(two), answer} : QList<Answer>{answer};
    if (console && !listFirst)
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^Loading profiles failed: .+\n.*Error$")));
    auto state = make();
    if (listFirst) {
        QCOMPARE(state->body(), ProfilesScreenState::Body::List);
        QSignalSpy redraws(state.get(), &ProfilesScreenState::profilesChanged);
        if (console)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("^Loading profiles failed: .+\n.*Error$")));
        state->load(silent);
        QCOMPARE(redraws.size(), 0);
        QCOMPARE(state->profileValues().size(), 2);
    }
    QCOMPARE(QString::fromLatin1(
                 QMetaEnum::fromType<ProfilesScreenState::Body>().valueToKey(int(state->body()))),
             body);
    QCOMPARE(state->error(), error);
    QVERIFY(!state->loading());
    // A lost sign-in signs out, after the next frame, whatever is shown.
    const bool signsOut = kind == int(Answer::LostSignIn);
    QCOMPARE(m_clock->pending(ScriptedClock::Kind::Frame), signsOut ? 1 : 0);
}

void TestProfilesScreenState::sameSignatureKeepsTheShownRecords()
{
    auto state = make();
    QList<Profile> renamed = two;
    renamed[0].name = QStringLiteral("Renamed");
    renamed[1].renew = QStringLiteral("/elsewhere/");
    m_profiles->answers = {listAnswer(renamed)};
    QSignalSpy redraws(state.get(), &ProfilesScreenState::profilesChanged);
    state->load(true);
    state->load(false);
    QCOMPARE(redraws.size(), 0);
    QCOMPARE(state->profilesShown()->first().name, QStringLiteral("One"));

    QList<Profile> stopped = renamed;
    stopped[1].status = QStringLiteral("paused");
    m_profiles->answers = {listAnswer(stopped)};
    state->load(true);
    QCOMPARE(redraws.size(), 1);
    QCOMPARE(state->profilesShown()->first().name, QStringLiteral("Renamed"));
}

void TestProfilesScreenState::failedReloadByHandThenSameListRedraws()
{
    auto state = make();
    QSignalSpy redraws(state.get(), &ProfilesScreenState::profilesChanged);
    m_profiles->answers = {failure(Answer::Refused, QStringLiteral("Could not load profiles.")),
                           listAnswer(two)};
    state->load(false);
    QCOMPARE(state->body(), ProfilesScreenState::Body::List);
    QCOMPARE(redraws.size(), 0);
    // The same list, but a failure to clear: drawn again.
    state->load(true);
    QCOMPARE(redraws.size(), 1);
    QCOMPARE(state->error(), QString());
}

void TestProfilesScreenState::reloadByHandFromAnErrorShowsProgress()
{
    m_profiles->answers = {failure(Answer::Refused, QStringLiteral("Could not load profiles.")),
                           listAnswer({})};
    auto state = make();
    QCOMPARE(state->body(), ProfilesScreenState::Body::Error);
    m_profiles->hold = std::make_shared<Completion>();
    state->reload();
    QCOMPARE(state->body(), ProfilesScreenState::Body::Progress);
    QVERIFY(state->loading());
    release();
    QTRY_COMPARE(state->body(), ProfilesScreenState::Body::Offer);
}

void TestProfilesScreenState::onlyOneLoadAtATime()
{
    m_profiles->hold = std::make_shared<Completion>();
    auto state = make();
    QVERIFY(state->loading());
    // The tick, a burst's first load and a reload by hand all fall away meanwhile.
    m_clock->advance(60s);
    Api::refreshProfiles();
    state->reload();
    QCOMPARE(m_profiles->calledAt, QList<qint64>{0});
    release();
    QTRY_VERIFY(!state->loading());
    QCOMPARE(state->body(), ProfilesScreenState::Body::List);
    // The burst's later loads cover the change.
    m_clock->advance(6s);
    QCOMPARE(m_profiles->calledAt, (QList<qint64>{0, 66}));
}

void TestProfilesScreenState::reloads_data()
{
    QTest::addColumn<QStringList>("events"); // one per second of `at`
    QTest::addColumn<QList<int>>("at");      // seconds after creation
    QTest::addColumn<QList<qint64>>("loads");

    const QString signal = QStringLiteral("signal");
    const QString active = QStringLiteral("active");
    const QString inactive = QStringLiteral("inactive");
    // Creation loads at 0, the minute tick at 60 and 120.
    QTest::newRow("no event") << QStringList{} << QList<int>{} << QList<qint64>{0, 60, 120};
    QTest::newRow("one change signal")
        << QStringList{signal} << QList<int>{1} << QList<qint64>{0, 1, 7, 16, 31, 60, 61, 120};
    QTest::newRow("a second signal 3 s later") << QStringList{signal, signal} << QList<int>{1, 4}
                                               << QList<qint64>{0, 1, 4, 10, 19, 34, 60, 64, 120};
    QTest::newRow("a second signal before the last wait ends")
        << QStringList{signal, signal} << QList<int>{1, 40}
        << QList<qint64>{0, 1, 7, 16, 31, 40, 46, 55, 60, 70, 100, 120};
    QTest::newRow("first activation after start-up")
        << QStringList{active} << QList<int>{1} << QList<qint64>{0, 60, 120};
    QTest::newRow("back in the foreground")
        << QStringList{active, inactive, active} << QList<int>{1, 2, 3}
        << QList<qint64>{0, 3, 9, 18, 33, 60, 63, 120};
    QTest::newRow("in the background")
        << QStringList{active, inactive} << QList<int>{1, 2} << QList<qint64>{0, 60, 120};
    QTest::newRow("hidden") << QStringList{active, QStringLiteral("hidden")} << QList<int>{1, 2}
                            << QList<qint64>{0, 60, 120};
    QTest::newRow("suspended") << QStringList{active, QStringLiteral("suspended")}
                               << QList<int>{1, 2} << QList<qint64>{0, 60, 120};
}

void TestProfilesScreenState::reloads()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, at);
    QFETCH(QList<qint64>, loads);

    auto state = make();
    std::chrono::seconds done{0};
    for (qsizetype i = 0; i < at.size(); ++i) {
        m_clock->advance(std::chrono::seconds(at[i]) - done);
        done = std::chrono::seconds(at[i]);
        const QString &event = events[i];
        if (event == QLatin1String("signal")) {
            Api::refreshProfiles();
            continue;
        }
        const Qt::ApplicationState lifecycle = event == QLatin1String("active")
            ? Qt::ApplicationActive
            : event == QLatin1String("inactive") ? Qt::ApplicationInactive
            : event == QLatin1String("hidden")   ? Qt::ApplicationHidden
                                                 : Qt::ApplicationSuspended;
        // As the application reports it.
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged",
                                  Q_ARG(Qt::ApplicationState, lifecycle));
    }
    m_clock->advance(120s - done);
    QCOMPARE(m_profiles->calledAt, loads);
    QVERIFY(!state->loading());
}

void TestProfilesScreenState::lostSignInSignsOutAfterTheNextFrame()
{
    auto state = make();
    QSignalSpy loggedOut(state.get(), &ProfilesScreenState::loggedOut);
    Api::refreshProfiles(); // a burst waits
    m_profiles->answers = {failure(Answer::LostSignIn)};
    m_clock->advance(6s);
    // Nothing yet: the sign-out waits for the frame.
    QCOMPARE(loggedOut.size(), 0);
    QVERIFY(m_store->values.contains(QStringLiteral("token")));
    QCOMPARE(state->body(), ProfilesScreenState::Body::List);
    QCOMPARE(state->error(), QString());
    QCOMPARE(EngineScript::instance()->calls(), QStringList{QStringLiteral("prepare")});

    m_clock->frame();
    QTRY_COMPARE(loggedOut.size(), 1);
    QCOMPARE(EngineScript::instance()->calls(),
             (QStringList{QStringLiteral("prepare"), QStringLiteral("disconnect")}));
    QVERIFY(!m_store->values.contains(QStringLiteral("token")));
    // The minute tick is off; the burst's timers stay until the screen goes.
    QVERIFY(!state->polling());
    QCOMPARE(m_clock->dueTimes().size(), 3);
}

void TestProfilesScreenState::logOutWhileConnected()
{
    auto state = make();
    EngineScript::instance()->stage(QStringLiteral("connected"));
    QStringList callsAtSignOut;
    bool tokenAtSignOut = true;
    connect(state.get(), &ProfilesScreenState::loggedOut, this, [&] {
        callsAtSignOut = EngineScript::instance()->calls();
        tokenAtSignOut = m_store->values.contains(QStringLiteral("token"));
    });
    state->signOut();
    QTRY_VERIFY(!callsAtSignOut.isEmpty());
    // The VPN is asked to go down and the token is gone before the shell hears.
    QVERIFY(callsAtSignOut.contains(QStringLiteral("disconnect")));
    QVERIFY(!tokenAtSignOut);
    QVERIFY(!state->polling());
}

void TestProfilesScreenState::tokenThatCannotBeDeletedKeepsTheUserIn()
{
    auto state = make();
    QSignalSpy loggedOut(state.get(), &ProfilesScreenState::loggedOut);
    QSignalSpy messages(state.get(), &ProfilesScreenState::message);
    m_store->broken = true;
    state->signOut();
    QTest::qWait(20);
    QCOMPARE(loggedOut.size(), 0);
    QCOMPARE(messages.size(), 0);
    QVERIFY(EngineScript::instance()->calls().contains(QStringLiteral("disconnect")));
    QCOMPARE(state->body(), ProfilesScreenState::Body::List);
    // The minute reload stays off.
    QVERIFY(!state->polling());
    m_clock->advance(120s);
    QCOMPARE(m_profiles->calledAt, QList<qint64>{0});
}

void TestProfilesScreenState::trialPickerClosing_data()
{
    QTest::addColumn<QVariant>("result"); // invalid: closed without a result
    QTest::addColumn<QString>("message");
    QTest::newRow("back control") << QVariant() << "";
    QTest::newRow("a trial in Frankfurt") << QVariant(QStringLiteral("Frankfurt"))
                                          << "Your free trial PEV node in Frankfurt is being set "
                                             "up. It will appear here within a minute.";
}

void TestProfilesScreenState::trialPickerClosing()
{
    QFETCH(QVariant, result);
    QFETCH(QString, message);
    m_profiles->answers = {listAnswer({})};
    auto state = make();
    QCOMPARE(state->body(), ProfilesScreenState::Body::Offer);
    if (result.isValid())
        m_pickerResults.append(result);
    QSignalSpy messages(state.get(), &ProfilesScreenState::message);
    state->openTrial();
    QCOMPARE(m_pickerOpened, 1);
    // A burst looks for the new node either way.
    QCOMPARE(m_profiles->calledAt, (QList<qint64>{0, 0}));
    QCOMPARE(m_clock->dueTimes(), (QList<std::chrono::milliseconds>{6s, 15s, 30s, 60s}));
    QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(messages.first().at(0).toString(), message);
        QCOMPARE(messages.first().at(1).toInt(), 4000);
    }
}

void TestProfilesScreenState::pullToRefresh()
{
    auto state = make();
    m_profiles->hold = std::make_shared<Completion>();
    state->pullToRefresh();
    QVERIFY(state->refreshing());
    QVERIFY(state->loading());
    release();
    QTRY_VERIFY(!state->refreshing());

    m_profiles->hold = std::make_shared<Completion>();
    state->reload();
    QSignalSpy refreshing(state.get(), &ProfilesScreenState::refreshingChanged);
    state->pullToRefresh();
    QVERIFY(!state->refreshing()); // a load was running: the indicator goes at once
    QCOMPARE(refreshing.size(), 2);
    release();
}

void TestProfilesScreenState::disposalLeavesNothingBehind()
{
    auto state = make();
    // Active once and away: a return to the foreground would start a burst.
    for (const Qt::ApplicationState lifecycle : {Qt::ApplicationActive, Qt::ApplicationInactive}) {
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged",
                                  Q_ARG(Qt::ApplicationState, lifecycle));
    }
    Api::refreshProfiles();
    m_profiles->answers = {failure(Answer::LostSignIn)};
    m_clock->advance(6s);
    QCOMPARE(m_clock->pending(ScriptedClock::Kind::Frame), 1);
    m_profiles->hold = std::make_shared<Completion>();
    m_clock->advance(9s); // a load waits for the service
    const qsizetype calls = m_profiles->calledAt.size();
    QVERIFY(m_clock->pending(ScriptedClock::Kind::Once) > 0);

    state.reset();
    QCOMPARE(m_clock->pending(ScriptedClock::Kind::Once), 0);
    QCOMPARE(m_clock->pending(ScriptedClock::Kind::Every), 0);
    QCOMPARE(m_clock->pending(ScriptedClock::Kind::Frame), 0);
    // No listener is left either; the late answer finds nobody.
    Api::refreshProfiles();
    QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged",
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    release();
    QCOMPARE(m_profiles->calledAt.size(), calls);
    QVERIFY(m_store->values.contains(QStringLiteral("token")));
}

QTEST_MAIN(TestProfilesScreenState)
#include "test_profiles_screen_state.moc"
