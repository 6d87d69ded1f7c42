// The profile list as drawn: cards only for what shows (plus a small margin) whatever the
// number of profiles, in the service's order while scrolling; the place look-ups of the
// cards shown, a few at a time; a silent reload of the same signature keeps the very cards;
// pulling the list down reloads.
#include "core/completion.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/home/profiles_screen_state.h"
#include "screens/location/geo_place_state.h"
#include "screens/location/lookup_queue.h"
#include "standin/standin_server.h"
#include "support/find_item.h"
#include "support/memory_store.h"
#include "support/scripted_clock.h"
#include "support/scripted_engine.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

Profile numbered(int index, const QString &status = QStringLiteral("active"))
{
    Profile p;
    p.id = index;
    p.name = QStringLiteral("Node-%1").arg(index, 4, 10, QLatin1Char('0'));
    p.status = status;
    // Every card its own place to look up; addresses need no name resolution.
    p.ovpn = QStringLiteral("remote 10.%1.%2.1 1194\n").arg(index / 256).arg(index % 256);
    return p;
}

QList<Profile> numberedList(int count)
{
    QList<Profile> list;
    for (int i = 0; i < count; ++i)
        list.append(numbered(i));
    return list;
}

// Look-ups that answer only when the test lets them, noting each query and the most that
// were ever under way together.
struct HeldLookups
{
    QStringList asked;
    int running = 0;
    int mostAtOnce = 0;
    std::shared_ptr<Completion> gate = std::make_shared<Completion>();

    QCoro::Task<std::optional<GeoInfo>> lookup(QString query)
    {
        asked.append(query);
        mostAtOnce = std::max(mostAtOnce, ++running);
        const std::shared_ptr<Completion> waitFor = gate;
        co_await waitFor->wait(std::chrono::milliseconds(-1));
        --running;
        co_return std::nullopt;
    }
    void release()
    {
        const std::shared_ptr<Completion> open = gate;
        gate = std::make_shared<Completion>();
        open->complete();
    }
};

} // namespace

class TestProfilesList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cardsOnlyForWhatShows_data();
    void cardsOnlyForWhatShows();
    void placesOfShownCardsAFewAtATime();
    void reloadKeepsOrRedrawsTheCards();
    void pullingDownReloads();

private:
    bool show();
    QQuickItem *scroller() const;
    // The cards that exist, shown or waiting for reuse, and the names of those in view, top
    // to bottom.
    QList<QQuickItem *> cards() const;
    QStringList namesInView() const;

    StandInServer m_server;
    QTemporaryDir m_dir;
    ScriptedClock m_clock;
    QList<Profile> m_answer;
    int m_calls = 0;
    HeldLookups m_lookups;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestProfilesList::initTestCase()
{
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    PlatformServices::setSecureStore(std::make_shared<MemoryStore>());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFile page(m_dir.filePath(QStringLiteral("Stage.qml")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("import QtQuick\nimport Mirask\n"
               "Window { width: 420; height: 700; visible: true\n"
               "  ProfilesScreen { objectName: \"screen\"; anchors.fill: parent } }\n");
}

void TestProfilesList::init()
{
    m_calls = 0;
    m_lookups = HeldLookups{};
    ProfilesScreenState::setDefaultsForTests(&m_clock,
                                             [this]() -> QCoro::Task<QList<Profile>> {
                                                 ++m_calls;
                                                 // A copy: QCoro moves from an lvalue handed to
                                                 // co_return.
                                                 QList<Profile> answer = m_answer;
                                                 co_return answer;
                                             },
                                             {});
    GeoPlaceState::setDefaultLookupForTests(
        [this](QString query) { return m_lookups.lookup(std::move(query)); });
    EngineScript::instance()->install();
}

void TestProfilesList::cleanup()
{
    m_engine.reset();
    m_window = nullptr;
    // Every held look-up ends before the next test counts its own.
    m_lookups.release();
    QTRY_COMPARE(m_lookups.running, 0);
    LookupQueue::resetForTests();
    ProfilesScreenState::resetDefaultsForTests();
    GeoPlaceState::setDefaultLookupForTests(
        [](QString) -> QCoro::Task<std::optional<GeoInfo>> { co_return std::nullopt; });
}

bool TestProfilesList::show()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Stage.qml"))));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    return m_window && QTest::qWaitForWindowExposed(m_window)
        && QTest::qWaitFor([this] { return !namesInView().isEmpty(); });
}

QQuickItem *TestProfilesList::scroller() const
{
    return findItem(m_window->contentItem(), QStringLiteral("profilesScroll"));
}

QList<QQuickItem *> TestProfilesList::cards() const
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *under) {
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == QLatin1String("miniConnectCard"))
                found.append(child);
            else
                walk(child);
        }
    };
    walk(m_window->contentItem());
    return found;
}

QStringList TestProfilesList::namesInView() const
{
    QQuickItem *view = scroller();
    if (!view)
        return {};
    QList<QQuickItem *> inView;
    for (QQuickItem *card : cards()) {
        if (!card->isVisible() || !card->parentItem()->isVisible())
            continue;
        const QRectF box = card->mapRectToItem(view, QRectF(0, 0, card->width(), card->height()));
        if (box.bottom() > 0 && box.top() < view->height())
            inView.append(card);
    }
    std::sort(inView.begin(), inView.end(), [view](QQuickItem *a, QQuickItem *b) {
        return a->mapToItem(view, QPointF()).y() < b->mapToItem(view, QPointF()).y();
    });
    QStringList names;
    for (QQuickItem *card : inView)
        names << card->property("profile").value<Profile>().name;
    return names;
}

void TestProfilesList::cardsOnlyForWhatShows_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("3 profiles") << 3;
    QTest::newRow("100 profiles") << 100;
    QTest::newRow("1000 profiles") << 1000;
}

void TestProfilesList::cardsOnlyForWhatShows()
{
    QFETCH(int, count);
    m_answer = numberedList(count);
    QVERIFY(show());
    // About four cards fit a 700-px window; one more above and below may wait ready, and a
    // few more in the pool for reuse.
    const int bound = std::min(count, 12);
    // Cards ahead of the view are made in the background: give them the time.
    QTest::qWait(300);
    QVERIFY2(cards().size() <= bound, qPrintable(QString::number(cards().size())));
    QStringList expected;
    const QStringList shown = namesInView();
    for (int i = 0; i < shown.size() && i < m_answer.size(); ++i)
        expected << m_answer.at(i).name;
    QCOMPARE(shown, expected);

    // Down to the end and half way back: still a handful of cards, still in order.
    for (const qreal share : {1.0, 0.5}) {
        QMetaObject::invokeMethod(scroller(), "positionViewAtIndex",
                                  Q_ARG(int, int((count - 1) * share)), Q_ARG(int, 0));
        QTRY_VERIFY(!namesInView().isEmpty());
        QTest::qWait(300);
        QVERIFY2(cards().size() <= bound, qPrintable(QString::number(cards().size())));
        const QStringList names = namesInView();
        const auto at = std::find_if(m_answer.cbegin(), m_answer.cend(),
                                     [&](const Profile &p) { return p.name == names.first(); });
        QVERIFY(at != m_answer.cend());
        const int first = int(at - m_answer.cbegin());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(names.at(i), m_answer.at(first + i).name);
        if (share == 1.0)
            QCOMPARE(names.last(), m_answer.last().name);
    }
}

void TestProfilesList::placesOfShownCardsAFewAtATime()
{
    m_answer = numberedList(300);
    QVERIFY(show());
    QTRY_COMPARE(m_lookups.running, LookupQueue::defaultLimit);
    QCOMPARE(m_lookups.mostAtOnce, LookupQueue::defaultLimit);
    // Every card made has its turn, one batch after another, and no more than them.
    for (int round = 0; round < 5; ++round) {
        m_lookups.release();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(LookupQueue::waiting(), 0);
    QCOMPARE(m_lookups.mostAtOnce, LookupQueue::defaultLimit);
    QVERIFY2(m_lookups.asked.size() <= 9, qPrintable(m_lookups.asked.join(QLatin1Char(' '))));
    QVERIFY(m_lookups.asked.contains(QStringLiteral("10.0.0.1:1194")));
    QVERIFY(!m_lookups.asked.contains(QStringLiteral("10.0.150.1:1194")));

    // Scrolled far away: the places there are looked up, those in between never.
    QMetaObject::invokeMethod(scroller(), "positionViewAtIndex", Q_ARG(int, 200), Q_ARG(int, 0));
    QTRY_VERIFY(m_lookups.asked.contains(QStringLiteral("10.0.200.1:1194")));
    QVERIFY(!m_lookups.asked.contains(QStringLiteral("10.0.100.1:1194")));
    QVERIFY(m_lookups.mostAtOnce <= LookupQueue::defaultLimit);
}

void TestProfilesList::reloadKeepsOrRedrawsTheCards()
{
    m_answer = numberedList(3);
    QVERIFY(show());
    ProfilesScreenState *state = m_window->findChild<ProfilesScreenState *>();
    QVERIFY(state);
    QPointer<QQuickItem> first = cards().first();
    QCOMPARE(namesInView().first(), QStringLiteral("Node-0000"));

    // Only a name changed: the same signature, the very same cards with their old records.
    m_answer[0].name = QStringLiteral("Renamed");
    state->load(true);
    QTRY_COMPARE(m_calls, 2);
    QTest::qWait(50);
    QVERIFY(first);
    QCOMPARE(namesInView().first(), QStringLiteral("Node-0000"));

    // A status changed: the new list shows.
    m_answer[0].status = QStringLiteral("expired");
    state->load(true);
    QTRY_COMPARE(namesInView().first(), QStringLiteral("Renamed"));
    QCOMPARE(namesInView().size(), 3);
}

void TestProfilesList::pullingDownReloads()
{
    m_answer = numberedList(3);
    QVERIFY(show());
    QCOMPARE(m_calls, 1);
    QQuickItem *view = scroller();
    const QPoint from = view->mapToScene(QPointF(view->width() / 2, 60)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 20; ++step)
        QTest::mouseMove(m_window, from + QPoint(0, step * 12), 16);
    QVERIFY2(view->property("pulled").toReal() >= 64,
             qPrintable(view->property("pulled").toString()));
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, from + QPoint(0, 240), 16);
    QTRY_COMPARE(m_calls, 2);
    QCOMPARE(namesInView().first(), QStringLiteral("Node-0000"));
}

QTEST_MAIN(TestProfilesList)
#include "test_profiles_list.moc"
