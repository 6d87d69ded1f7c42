// The place element's state: when it looks up, when it retries, what it shows meanwhile.
#include "core/endpoints.h"
#include "screens/location/flag_sources.h"
#include "screens/location/geo_place_state.h"
#include "screens/location/lookup_queue.h"
#include "support/scripted_clock.h"

#include <QCoroSignal>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The short delays (120 ms first, 360 ms second) take the place of the product's 5 s and 20 s. The
// retry test expects the gaps between look-ups to equal these exactly.
constexpr GeoPlaceState::Timing shortTiming{120ms, 360ms};

// The states' retry timers: they fire only when a test moves this clock.
ScriptedClock &timers()
{
    // A function-local static, so every state and every test shares one clock. initTestCase
    // installs it as the default, and its now changes only when a test calls advance.
    static ScriptedClock clock;
    return clock;
}

GeoInfo place(const QString &code, const QString &country, const QString &city)
{
    // The code, country and city go into the second, third and fourth fields; the first is left
    // empty.
    return GeoInfo{QString(), code, country, city};
}

// One pending answer of the scripted look-up.
class Answer : public QObject
{
    Q_OBJECT
public:
    // answer() sets this just before ready is emitted, and run() reads it after it resumes.
    std::optional<GeoInfo> value;
signals:
    void ready();
};

// A look-up the test answers: at once with a fixed answer ("cached"), or later by hand.
class ScriptedLookup
{
public:
    QStringList queries;
    QList<qint64> times;
    // This is a nested optional. When the outer optional is empty, each look-up waits to be
    // answered by hand. When the outer is engaged, its value is returned at once; an empty inner
    // value means "nothing found", as in the empty-retry test.
    std::optional<std::optional<GeoInfo>> instant;
    // When set, run throws after it has recorded the query and time, so a failed look-up still
    // counts in queries.
    bool fail = false;

    GeoPlaceState::Lookup function()
    {
        // The lambda captures this, so the ScriptedLookup must outlive every state that uses it.
        return [this](QString query) { return run(std::move(query)); };
    }

    // call is the index of a pending answer, counted in the order look-ups started; instant and
    // failing look-ups create no Answer, so they take no index.
    void answer(int call, std::optional<GeoInfo> value)
    {
        answers.at(call)->value = std::move(value);
        emit answers.at(call)->ready();
        // The awaiting coroutines resume through the event loop.
        QTest::qWait(20);
    }

    int pending() const { return int(answers.size()); }

private:
    QCoro::Task<std::optional<GeoInfo>> run(QString query)
    {
        queries << query;
        // The times come from the scripted clock, not wall time, so the retry gaps can be compared
        // exactly.
        times << timers().now.count();
        if (fail)
            throw std::runtime_error("scripted failure");
        if (instant)
            co_return *instant;
        // unique_ptr keeps each Answer at one address while the vector grows, because the
        // suspended coroutine holds a raw pointer to it.
        answers.push_back(std::make_unique<Answer>());
        Answer *pendingAnswer = answers.back().get();
        co_await qCoro(pendingAnswer, &Answer::ready);
        co_return pendingAnswer->value;
    }

    // Entries are never removed, so call indices stay valid for the whole test.
    std::vector<std::unique_ptr<Answer>> answers;
};

// Every value the locating flag took, from the start and at each published change.
struct LocatingTrace
{
    QList<bool> values;

    // values starts with the flag as it was before any change.
    LocatingTrace(GeoPlaceState &state, QObject &context) : values{state.locating()}
    {
        // Every displayChanged emission appends a value, so a brief flip to true and back would
        // show up in the trace.
        QObject::connect(&state, &GeoPlaceState::displayChanged, &context,
                         [this, &state] { values.append(state.locating()); });
    }
};

// The lookup, timing and label are set before the inputs. Showing is left to each test, since no
// look-up starts before the first setShown(true).
std::unique_ptr<GeoPlaceState> makeState(ScriptedLookup &lookup, const QString &query,
                                         const std::optional<GeoInfo> &preset = std::nullopt)
{
    auto state = std::make_unique<GeoPlaceState>();
    state->setLookup(lookup.function());
    state->setTiming(shortTiming);
    state->setLabel(QStringLiteral("My node"));
    state->setInputs(query, preset);
    return state;
}

} // namespace

class TestGeoPlaceState : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the whole class so that every state made in it uses the scripted timers.
    void initTestCase() { GeoPlaceState::setDefaultClockForTests(&timers()); }
    void cleanupTestCase() { GeoPlaceState::setDefaultClockForTests(nullptr); }
    // Look-ups a test leaves unanswered hold no turn of the next test's.
    void cleanup() { LookupQueue::resetForTests(); }
    void productDelaysAreFiveThenTwentySeconds();
    void presetNeverLooksUp();
    void foundNeedsNoRetry();
    void emptyRetriesAfterFirstThenSecondDelay_data();
    void emptyRetriesAfterFirstThenSecondDelay();
    void failedLookUpShowsLabelWithoutRetry();
    void noRetryOnceNoLongerShown_data();
    void noRetryOnceNoLongerShown();
    void changeTest_data();
    void changeTest();
    void lateAnswerForOldQueryIsIgnored();
    void restartKeepsLastPlaceUntilNewAnswer();
    void locatingDoesNotFlash_data();
    void locatingDoesNotFlash();
    void rebuildWritesCountAsOneChange();
    void lookUpsWaitTheirTurn();
    void flagSource_data();
    void flagSource();
    void packagedFlagsAreInTheModule();
};

void TestGeoPlaceState::productDelaysAreFiveThenTwentySeconds()
{
    // A default-constructed Timing carries the product's delays.
    const GeoPlaceState::Timing product;
    QCOMPARE(product.firstRetry, std::chrono::milliseconds(5000));
    QCOMPARE(product.secondRetry, std::chrono::milliseconds(20000));
    QCOMPARE(GeoPlaceState::maxRetries, 2);
}

void TestGeoPlaceState::presetNeverLooksUp()
{
    ScriptedLookup lookup;
    auto state = makeState(lookup, QStringLiteral("de1.example:1194"),
                           place(QStringLiteral("DE"), QStringLiteral("Germany"), QString()));
    state->setShown(true);
    // Advancing past two first delays shows that nothing was scheduled.
    timers().advance(shortTiming.firstRetry * 2);
    QVERIFY(lookup.queries.isEmpty());
    QVERIFY(!state->locating());
    QCOMPARE(state->code(), QStringLiteral("DE"));
    QCOMPARE(state->firstLine(), QStringLiteral("Germany"));
    QCOMPARE(state->secondLine(), QString());
}

void TestGeoPlaceState::foundNeedsNoRetry()
{
    ScriptedLookup lookup;
    auto state = makeState(lookup, QStringLiteral("node.example"));
    QVERIFY(lookup.queries.isEmpty()); // nothing before the first show
    QCOMPARE(state->firstLine(), QStringLiteral("My node"));
    // Showing starts the first look-up at once, so the query is already recorded on the next line.
    state->setShown(true);
    QCOMPARE(lookup.queries, QStringList{QStringLiteral("node.example")});
    QVERIFY(state->locating());
    QCOMPARE(state->firstLine(), QStringLiteral("Locating..."));
    QCOMPARE(state->code(), QString());

    lookup.answer(0,
                  place(QStringLiteral("FR"), QStringLiteral("France"), QStringLiteral("Paris")));
    QVERIFY(!state->locating());
    QVERIFY(!state->retryPending());
    QCOMPARE(state->code(), QStringLiteral("FR"));
    QCOMPARE(state->firstLine(), QStringLiteral("France"));
    QCOMPARE(state->secondLine(), QStringLiteral("Paris"));
    // Advancing past both delays shows that a found place schedules no retry.
    timers().advance(shortTiming.firstRetry + shortTiming.secondRetry);
    QCOMPARE(lookup.queries.size(), 1);
}

void TestGeoPlaceState::emptyRetriesAfterFirstThenSecondDelay_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("answered at once") << true;
    QTest::newRow("answered later") << false;
}

void TestGeoPlaceState::emptyRetriesAfterFirstThenSecondDelay()
{
    QFETCH(bool, atOnce);
    ScriptedLookup lookup;
    if (atOnce)
        lookup.instant = std::optional<GeoInfo>(); // "-" finds nothing at once
    QObject context;
    auto state = makeState(lookup, QStringLiteral("-"));
    LocatingTrace trace(*state, context);
    state->setShown(true);
    if (!atOnce) {
        QVERIFY(state->locating());
        // Three calls: the first look-up and the two retries that maxRetries allows.
        for (int call = 0; call < 3; ++call) {
            QCOMPARE(lookup.queries.size(), call + 1);
            // retries counts the retries already started, so it is 0 before the first answer.
            QCOMPARE(state->retries(), call);
            lookup.answer(call, std::nullopt);
            if (call < 2) {
                const auto delay = call == 0 ? shortTiming.firstRetry : shortTiming.secondRetry;
                // One millisecond short of the delay nothing has fired yet; the last millisecond
                // starts the retry, which pins the delay exactly.
                timers().advance(delay - 1ms);
                QCOMPARE(lookup.queries.size(), call + 1);
                timers().advance(1ms);
            }
        }
    }
    // With an instant empty answer, the first look-up has already finished inside setShown, so the
    // count is already 1 and the first retry is waiting.
    if (atOnce) {
        QCOMPARE(state->retries(), 1);
        QVERIFY(state->locating());
        QCOMPARE(state->firstLine(), QStringLiteral("Locating..."));
        timers().advance(shortTiming.firstRetry);
        QCOMPARE(lookup.queries.size(), 2);
        timers().advance(shortTiming.secondRetry);
    }

    QCOMPARE(lookup.queries.size(), 3);
    QCOMPARE(state->retries(), 2);
    // Given up: the label, no further look-up.
    QVERIFY(!state->retryPending());
    QVERIFY(!state->locating());
    QCOMPARE(state->firstLine(), QStringLiteral("My node"));
    timers().advance(shortTiming.secondRetry * 2);
    QCOMPARE(lookup.queries, QStringList(3, QStringLiteral("-")));

    // The first retry waits the first delay, the second the (longer) second delay.
    const qint64 first = lookup.times[1] - lookup.times[0];
    // For example, times t, t+120 and t+480 give gaps of 120 and 360; t is not 0, because the
    // shared clock was moved by earlier tests.
    const qint64 second = lookup.times[2] - lookup.times[1];
    QCOMPARE(first, shortTiming.firstRetry.count());
    QCOMPARE(second, shortTiming.secondRetry.count());
    // "Locating..." from the first show until giving up, without a gap.
    QCOMPARE(trace.values, (QList<bool>{false, true, false}));
}

void TestGeoPlaceState::failedLookUpShowsLabelWithoutRetry()
{
    ScriptedLookup lookup;
    lookup.fail = true;
    auto state = makeState(lookup, QStringLiteral("node.example"));
    // The state is expected to log the exception's message with this prefix.
    QTest::ignoreMessage(QtWarningMsg, "GeoPlaceState: look-up failed: scripted failure");
    state->setShown(true);
    // A thrown look-up is not treated like an empty answer: no retry is set.
    QVERIFY(!state->retryPending());
    QVERIFY(!state->locating());
    QCOMPARE(state->firstLine(), QStringLiteral("My node"));
    timers().advance(shortTiming.firstRetry * 2);
    QCOMPARE(lookup.queries.size(), 1);
}

void TestGeoPlaceState::noRetryOnceNoLongerShown_data()
{
    QTest::addColumn<bool>("answerFirst");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("hidden while looking up") << false << false;
    QTest::newRow("hidden while a retry waits") << true << false;
    QTest::newRow("removed while looking up") << false << true;
    QTest::newRow("removed while a retry waits") << true << true;
}

void TestGeoPlaceState::noRetryOnceNoLongerShown()
{
    QFETCH(bool, answerFirst);
    QFETCH(bool, destroy);
    ScriptedLookup lookup;
    auto state = makeState(lookup, QStringLiteral("node.example"));
    // QPointer becomes null when the state is destroyed, so the test can tell whether it still
    // exists.
    QPointer<GeoPlaceState> watch(state.get());
    state->setShown(true);
    if (answerFirst) {
        // With answerFirst, the empty answer sets the first retry before the state leaves the
        // screen.
        lookup.answer(0, std::nullopt);
        QVERIFY(state->retryPending());
    }
    if (destroy)
        state.reset();
    else
        state->setShown(false);
    if (!answerFirst)
        lookup.answer(0, std::nullopt); // a late empty answer schedules nothing
    QCOMPARE(watch.isNull(), destroy);
    if (!destroy)
        QVERIFY(!state->retryPending());
    // Three first delays would cover the first retry, yet only the original query was ever made.
    timers().advance(shortTiming.firstRetry * 3);
    QCOMPARE(lookup.queries.size(), 1);
}

void TestGeoPlaceState::changeTest_data()
{
    QTest::addColumn<std::optional<GeoInfo>>("oldPreset");
    QTest::addColumn<QString>("newQuery");
    QTest::addColumn<std::optional<GeoInfo>>("newPreset");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<QString>("firstLine");

    const std::optional<GeoInfo> none;
    const std::optional<GeoInfo> berlin = place("DE", "Germany", "Berlin");
    const std::optional<GeoInfo> munich = place("DE", "Germany", "Munich");
    const std::optional<GeoInfo> paris = place("FR", "France", "Paris");
    const QString q = QStringLiteral("a.example");
    const QString r = QStringLiteral("b.example");

    // Starting without a preset, the first empty answer has set a retry before the change.
    QTest::newRow("same query, no presets: nothing")
        << none << q << none << QStringList{q} << u"Locating..."_s;
    // The cities differ but the codes match, so no restart happens and, with a preset, no look-up
    // either.
    QTest::newRow("same query, same preset code: nothing")
        << berlin << q << munich << QStringList{} << u"Germany"_s;
    QTest::newRow("new query: restart")
        << none << r << none << QStringList{q, r} << u"Locating..."_s;
    QTest::newRow("preset appears: restart, no look-up")
        << none << q << paris << QStringList{q} << u"France"_s;
    QTest::newRow("preset goes: restart with a look-up")
        << berlin << q << none << QStringList{q} << u"Locating..."_s;
    // The new code restarts the state, but with a preset no look-up is made.
    QTest::newRow("preset code changes: restart, no look-up")
        << berlin << q << paris << QStringList{} << u"France"_s;
}

void TestGeoPlaceState::changeTest()
{
    QFETCH(std::optional<GeoInfo>, oldPreset);
    QFETCH(QString, newQuery);
    QFETCH(std::optional<GeoInfo>, newPreset);
    QFETCH(QStringList, queries);
    QFETCH(QString, firstLine);

    ScriptedLookup lookup;
    const QString oldQuery = QStringLiteral("a.example");
    auto state = makeState(lookup, oldQuery, oldPreset);
    state->setShown(true);
    if (!oldPreset) {
        lookup.answer(0, std::nullopt);
        QCOMPARE(state->retries(), 1);
        QVERIFY(state->retryPending());
    }
    // This expected rule compares only the query and the preset codes; an absent preset matches
    // only another absent one, and cities are ignored.
    const bool unchanged = newQuery == oldQuery
        && (oldPreset ? std::optional<QString>(oldPreset->code) : std::nullopt)
            == (newPreset ? std::optional<QString>(newPreset->code) : std::nullopt);

    state->setInputs(newQuery, newPreset);
    QCOMPARE(lookup.queries, queries);
    QCOMPARE(state->firstLine(), firstLine);
    if (unchanged) {
        // When unchanged and without a preset, the retry set by the earlier empty answer stays,
        // together with its count of 1.
        QCOMPARE(state->retryPending(), !oldPreset);
        QCOMPARE(state->retries(), oldPreset ? 0 : 1);
    } else {
        // Any restart clears the pending retry and resets the count to 0.
        QVERIFY(!state->retryPending());
        QCOMPARE(state->retries(), 0);
    }
}

void TestGeoPlaceState::lateAnswerForOldQueryIsIgnored()
{
    ScriptedLookup lookup;
    auto state = makeState(lookup, QStringLiteral("old.example"));
    state->setShown(true);
    // The query changes while the first look-up is still out, which starts a second look-up;
    // answer 1 belongs to that second one.
    state->setInputs(QStringLiteral("new.example"), std::nullopt);
    lookup.answer(1, place("IT", "Italy", "Rome"));
    QCOMPARE(state->firstLine(), QStringLiteral("Italy"));

    // The old query's empty answer arrives last, and it must neither set a retry nor overwrite
    // Italy.
    lookup.answer(0, std::nullopt);
    QVERIFY(!state->retryPending());
    QCOMPARE(state->retries(), 0);
    QCOMPARE(state->firstLine(), QStringLiteral("Italy"));
    QCOMPARE(state->city(), QStringLiteral("Rome"));
    timers().advance(shortTiming.firstRetry * 2);
    QCOMPARE(lookup.queries.size(), 2);
}

void TestGeoPlaceState::restartKeepsLastPlaceUntilNewAnswer()
{
    ScriptedLookup lookup;
    auto state = makeState(lookup, QStringLiteral("one.example"));
    state->setShown(true);
    lookup.answer(0, place("PL", "Poland", "Warsaw"));
    // The restart looks up again but keeps showing the last place; only the locating flag turns
    // on.
    state->setInputs(QStringLiteral("two.example"), std::nullopt);
    QCOMPARE(lookup.queries.size(), 2);
    QVERIFY(state->locating());
    QCOMPARE(state->firstLine(), QStringLiteral("Poland"));
    QCOMPARE(state->code(), QStringLiteral("PL"));

    // An empty city leaves the second line empty.
    lookup.answer(1, place("SG", "Singapore", QString()));
    QVERIFY(!state->locating());
    QCOMPARE(state->firstLine(), QStringLiteral("Singapore"));
    QCOMPARE(state->secondLine(), QString());
}

void TestGeoPlaceState::locatingDoesNotFlash_data()
{
    QTest::addColumn<std::optional<GeoInfo>>("preset");
    QTest::addColumn<std::optional<GeoInfo>>("cached");
    QTest::newRow("preset") << std::optional<GeoInfo>(place("CA", "Canada", "Toronto"))
                            << std::optional<GeoInfo>();
    QTest::newRow("cached answer")
        << std::optional<GeoInfo>() << std::optional<GeoInfo>(place("AU", "Australia", "Sydney"));
}

void TestGeoPlaceState::locatingDoesNotFlash()
{
    QFETCH(std::optional<GeoInfo>, preset);
    QFETCH(std::optional<GeoInfo>, cached);
    ScriptedLookup lookup;
    lookup.instant = cached;
    QObject context;
    auto state = makeState(lookup, QStringLiteral("node.example"), preset);
    LocatingTrace trace(*state, context);
    state->setShown(true);
    // A rebuild with the same inputs, as on every stage change.
    state->setInputs(QStringLiteral("node.example"), preset);
    // Waits so that any queued change or answer has been handled before the trace is read.
    QTest::qWait(50);

    // The flag never turned true in either row: a preset needs no look-up, and a cached answer
    // arrives within setShown.
    QVERIFY(!trace.values.contains(true));
    // The expected country comes from whichever of the two the row provides.
    QCOMPARE(state->firstLine(), (preset ? preset : cached)->country);
}

void TestGeoPlaceState::rebuildWritesCountAsOneChange()
{
    // QML writes query and preset one after the other; the change test runs once after both.
    ScriptedLookup lookup;
    auto state = makeState(lookup, QStringLiteral("a.example"));
    state->setShown(true);
    state->setQuery(QStringLiteral("b.example"));
    state->setPreset({{QStringLiteral("code"), QStringLiteral("GB")},
                      {QStringLiteral("country"), QStringLiteral("United Kingdom")},
                      {QStringLiteral("city"), QStringLiteral("London")}});
    // QTRY_COMPARE is needed because the change test runs later, once both writes are in. Only
    // a.example was queried because the preset arrived in the same change as the new query.
    QTRY_COMPARE(state->code(), QStringLiteral("GB"));
    QCOMPARE(lookup.queries, QStringList{QStringLiteral("a.example")});
    QCOMPARE(state->secondLine(), QStringLiteral("London"));
    QCOMPARE(state->preset().value(QStringLiteral("country")).toString(),
             QStringLiteral("United Kingdom"));

    // An empty map clears the preset, and only then is b.example looked up.
    state->setPreset({});
    QTRY_COMPARE(lookup.queries.size(), 2);
    QCOMPARE(lookup.queries.last(), QStringLiteral("b.example"));
    QCOMPARE(state->firstLine(), QStringLiteral("Locating..."));
}

// Two look-ups at a time: the third and fourth place wait, still "Locating..."; the one
// that leaves the screen meanwhile is never looked up, the other follows in order.
void TestGeoPlaceState::lookUpsWaitTheirTurn()
{
    // Two look-ups may run at once; cleanup() resets the queue after the test.
    LookupQueue::setLimitForTests(2);
    ScriptedLookup lookup;
    std::vector<std::unique_ptr<GeoPlaceState>> states;
    for (const char *host : {"a.example", "b.example", "c.example", "d.example"}) {
        states.push_back(makeState(lookup, QString::fromLatin1(host)));
        states.back()->setShown(true);
    }
    QCOMPARE(lookup.queries,
             (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
    // c and d are waiting for a turn.
    QCOMPARE(LookupQueue::waiting(), 2);
    QVERIFY(states[3]->locating());
    QCOMPARE(states[3]->firstLine(), QStringLiteral("Locating..."));

    states[2]->setShown(false);
    lookup.answer(0, place("FR", "France", "Paris"));
    // Answering a frees a turn, which goes to d because the hidden c is skipped.
    QCOMPARE(lookup.queries.last(), QStringLiteral("d.example"));
    lookup.answer(1, place("DE", "Germany", "Berlin"));
    // Answer 2 belongs to d, the third look-up made.
    lookup.answer(2, place("PL", "Poland", "Warsaw"));
    QCOMPARE(lookup.queries.size(), 3);
    QCOMPARE(states[3]->firstLine(), QStringLiteral("Poland"));
    QCOMPARE(LookupQueue::running(), 0);

    // Back on screen, it takes its turn.
    states[2]->setShown(true);
    // Shown again with the queue free, c is looked up at once.
    QCOMPARE(lookup.queries.last(), QStringLiteral("c.example"));
    lookup.answer(3, place("IT", "Italy", "Rome"));
    QCOMPARE(states[2]->firstLine(), QStringLiteral("Italy"));
}

void TestGeoPlaceState::flagSource_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("source");
    const QString asset = QStringLiteral("qrc:/qt/qml/Mirask/assets/flags/");
    // Flags are named by the lower-cased code plus ".png": packaged codes map to the module's
    // assets and the others to the flag service under the overridden endpoint. A code that is not
    // two letters gives an empty source.
    const QString service = QStringLiteral("http://127.0.0.1:9/flags/w160/");
    QTest::newRow("GB") << u"GB"_s << asset + "gb.png";
    QTest::newRow("gb") << u"gb"_s << asset + "gb.png";
    QTest::newRow("De") << u"De"_s << asset + "de.png";
    QTest::newRow("us") << u"us"_s << asset + "us.png";
    QTest::newRow("JP") << u"JP"_s << service + "jp.png";
    QTest::newRow("br") << u"br"_s << service + "br.png";
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("three letters") << u"USA"_s << u""_s;
    QTest::newRow("one letter") << u"d"_s << u""_s;
}

void TestGeoPlaceState::flagSource()
{
    QFETCH(QString, code);
    QFETCH(QString, source);
    Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:9")));
    QCOMPARE(GeoPlaceState::flagSource(code).toString(), source);
    // FlagSources must give the same source as the static function.
    QCOMPARE(FlagSources().source(code).toString(), source);
}

void TestGeoPlaceState::packagedFlagsAreInTheModule()
{
    for (const char *code : {"ca", "fr", "de", "gb", "pl", "it", "sg", "au", "in", "us"}) {
        QVERIFY(GeoPlaceState::isPackagedFlag(QString::fromLatin1(code)));
        // Dropping "qrc" leaves a ":/" resource path that QImage can load.
        const QString path =
            GeoPlaceState::flagSource(QString::fromLatin1(code)).toString().mid(3); // "qrc" off
        const QImage image(path);
        QVERIFY2(!image.isNull(), code);
        // Packaged flags are 160 pixels wide, the same width as the service's w160 images.
        QCOMPARE(image.width(), 160);
    }
    QVERIFY(!GeoPlaceState::isPackagedFlag(QStringLiteral("jp")));
}

QTEST_MAIN(TestGeoPlaceState)
#include "test_geo_place_state.moc"
