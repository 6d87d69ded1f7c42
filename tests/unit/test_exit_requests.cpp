/*
 * Checks that ExitRequests::request calls the registered listeners in the order they were
 * registered, waits for each one, skips any listener removed before its turn, and goes on past a
 * listener that throws. Owner ties a listener's registration to an object's lifetime, so
 * destroying the object removes the listener. The registry is static, so the ids of the test's own
 * listeners go into m_ids and cleanup() removes them after each test function.
 */
#include "core/exit_requests.h"
#include "core/precise_sleep.h"
#include "support/await_task.h"

#include <QtTest>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// An object that answers the exit request while it lives, as the engine does.
class Owner
{
public:
    explicit Owner(QStringList &heard) : m_heard(heard)
    {
        // The id is kept so the destructor removes exactly this listener and no other.
        m_id = ExitRequests::listen([this] { return answer(); });
    }
    ~Owner() { ExitRequests::remove(m_id); }

private:
    QCoro::Task<> answer()
    {
        m_heard << QStringLiteral("owner");
        co_return;
    }

    QStringList &m_heard;
    int m_id = 0;
};

} // namespace

class TestExitRequests : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void listenerRemovedMeanwhileIsNotCalled();
    void ownerDestroyedDuringTheWaitIsNotCalled();
    void failingListenerDoesNotStopTheExit_data();
    void failingListenerDoesNotStopTheExit();

private:
    // Every id goes through here so that cleanup() can remove it; a listener left registered would
    // be called by the next test's request().
    int listen(ExitRequests::Listener listener)
    {
        const int id = ExitRequests::listen(std::move(listener));
        m_ids << id;
        return id;
    }

    QList<int> m_ids;
    QStringList m_heard;
};

void TestExitRequests::cleanup()
{
    for (const int id : std::as_const(m_ids))
        ExitRequests::remove(id);
    m_ids.clear();
    m_heard.clear();
}

void TestExitRequests::listenerRemovedMeanwhileIsNotCalled()
{
    int third = 0;
    listen([this]() -> QCoro::Task<> {
        m_heard << QStringLiteral("first");
        // The first listener suspends here, and the expected order shows that the second still
        // runs only after it.
        co_await preciseSleep(20ms);
        co_return;
    });
    listen([this, &third]() -> QCoro::Task<> {
        m_heard << QStringLiteral("second");
        // third is captured by reference, so by now it holds the id assigned below; removing it
        // mid-request drops "third" from the expected list, while "fourth" still runs.
        ExitRequests::remove(third);
        co_return;
    });
    third = listen([this]() -> QCoro::Task<> {
        m_heard << QStringLiteral("third");
        co_return;
    });
    listen([this]() -> QCoro::Task<> {
        m_heard << QStringLiteral("fourth");
        co_return;
    });
    awaitTask(ExitRequests::request(), 5s);
    QCOMPARE(m_heard, (QStringList{"first", "second", "fourth"}));
}

void TestExitRequests::ownerDestroyedDuringTheWaitIsNotCalled()
{
    auto owner = std::make_unique<Owner>(m_heard);
    // The owner listens before this one, so it must go first; a later owner goes meanwhile.
    auto later = std::unique_ptr<Owner>();
    listen([this, &later]() -> QCoro::Task<> {
        m_heard << QStringLiteral("waiting");
        co_await preciseSleep(20ms);
        // Destroying the later Owner removes its listener before the request reaches it, which is
        // why only one "owner" is heard.
        later.reset();
    });
    // Registered after the waiting listener, so it would have been called last.
    later = std::make_unique<Owner>(m_heard);
    awaitTask(ExitRequests::request(), 5s);
    QCOMPARE(m_heard, (QStringList{"owner", "waiting"}));
}

void TestExitRequests::failingListenerDoesNotStopTheExit_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("int thrown inside the task") << 0;
    QTest::newRow("int thrown before the task") << 1;
    QTest::newRow("standard exception") << 2;
    QTest::newRow("text thrown") << 3;
}

void TestExitRequests::failingListenerDoesNotStopTheExit()
{
    QFETCH(int, kind);
    listen([kind]() -> QCoro::Task<> {
        switch (kind) {
        case 0:
            // The task throws only after it has suspended, so the failure shows up while it is
            // awaited rather than when the lambda is called.
            return []() -> QCoro::Task<> {
                co_await preciseSleep(10ms);
                throw 42;
            }();
        // This throws from the lambda itself, before any task exists.
        case 1: throw 42;
        case 2: throw std::runtime_error("broken");
        default: throw "broken";
        }
    });
    listen([this]() -> QCoro::Task<> {
        m_heard << QStringLiteral("after");
        co_return;
    });
    // One warning starting with this text is expected for the failing listener.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^An exit-request listener failed")));
    awaitTask(ExitRequests::request(), 5s);
    QCOMPARE(m_heard, QStringList{"after"});
}

QTEST_GUILESS_MAIN(TestExitRequests)
#include "test_exit_requests.moc"
