// The Linux browser sign-in layer for real: the instance channel in a runtime folder of the
// test's own, the sheet in a QML engine, and the address handed in as a second start does.
#include "core/api.h"
#include "core/completion.h"
#include "core/endpoints.h"
#include "core/errors.h"
#include "core/platform_services.h"
#include "linux/instance_channel.h"
#include "linux/linux_browser_sign_in.h"
#include "standin/standin_server.h"
#include "standin/standin_social.h"
#include "support/await_task.h"
#include "support/desktop_handlers.h"
#include "support/find_item.h"
#include "support/scripted_opener.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What a flow ended with, once it has.
struct Ending
{
    bool done = false;
    QString address;
    QString failure; // "cancelled", "failure" or empty
};

// Awaits the flow and records how it ended in *ending, turning the two expected exception types
// into strings so tests compare plain values. Any other exception leaves done false. Each test
// keeps the Ending and the returned task as locals, so both outlive the flow.
QCoro::Task<> follow(QCoro::Task<QString> flow, Ending *ending)
{
    try {
        // Set only when the flow yields an address; after a cancel or failure it stays empty.
        ending->address = co_await flow;
    } catch (const BrowserSignInCancelled &) {
        // Caught before Failure, so a cancel is still recorded as "cancelled" should its type also
        // derive from Failure.
        ending->failure = QStringLiteral("cancelled");
    } catch (const Failure &) {
        ending->failure = QStringLiteral("failure");
    }
    // Set after whichever outcome was recorded, so a test that sees done can read address or
    // failure at once.
    ending->done = true;
}

// Answers only when the test says so, as a desktop that is slow to report the browser.
class HeldOpener : public AddressOpener
{
public:
    // What open reports once released; addressBeforeTheDesktopAnswers sets it to true or false per
    // row.
    bool answer = true;
    // Completed by the test to let a pending open call return its answer.
    Completion release;
    QCoro::Task<bool> open(QUrl) override
    {
        // Parks open until the test completes release, so an address can reach the layer while the
        // desktop has not yet answered.
        co_await release.wait(std::chrono::milliseconds(-1));
        co_return answer;
    }
    // There is no in-app browser here, so closing completes at once.
    QCoro::Task<> closeInAppBrowser() override { co_return; }
};

// Holds a memory store for the token: the keyring is not what this test is about.
class MemoryStore : public SecureStore
{
public:
    // An empty optional means no token, which differs from a stored empty string.
    std::optional<QString> token;
    // The key is ignored: one slot serves every key.
    QCoro::Task<std::optional<QString>> read(QString) override { co_return token; }
    QCoro::Task<> write(QString, QString value) override
    {
        token = value;
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        token.reset();
        co_return;
    }
};

} // namespace

// The QML engine and its root window are made once in initTestCase and shared. Each test gets a
// fresh opener and a fresh layer listening on the private socket path, and cleanup destroys that
// layer.
class TestLinuxBrowserSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void channelIsOwnerOnly();
    void handOverWithoutListenerFails();
    void secondListenerIsRefused();
    void startArgumentIsTheAddress_data();
    void startArgumentIsTheAddress();
    void matchingAddressCompletesTheFlow();
    void otherAddressesAreIgnored_data();
    void otherAddressesAreIgnored();
    void addressWithoutWaitingFlowIsIgnored();
    void sheetCancelGivesCancelled();
    void newFlowCancelsTheWaitingOne();
    void browserThatDoesNotOpenFails();
    void addressBeforeTheDesktopAnswers_data();
    void addressBeforeTheDesktopAnswers();
    void desktopBrowserAnswers_data();
    void desktopBrowserAnswers();
    void anotherUserCannotHandIn();
    void socialLoginCancelledIsFalse();

private:
    // Same file name as InstanceChannel::defaultPath ends with, but inside the test's own runtime
    // folder.
    QString socketPath() const { return m_runtime.filePath(QStringLiteral("mirask-instance")); }
    // The default address is what tests compare m_opener->opened against.
    QCoro::Task<QString> start(const QString &address = QStringLiteral("https://p.example/s"));

    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_runtime;
    // Its root window is the transient parent the sheet must get.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Some tests reset this early and build their own layer on the same path.
    std::unique_ptr<LinuxBrowserSignIn> m_layer;
    // Records each opened address; its fallback chooses what it answers.
    std::shared_ptr<ScriptedOpener> m_opener;
};

void TestLinuxBrowserSignIn::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Only this user may enter the folder before any socket is made there, so channelIsOwnerOnly
    // sees the socket's own mode.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Style is set before the engine loads any QML.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // A visible root window, the parent that matchingAddressCompletesTheFlow expects for the
    // sheet.
    m_engine->loadData("import QtQuick\nWindow { width: 420; height: 760; visible: true }");
    QVERIFY(!m_engine->rootObjects().isEmpty());
}

void TestLinuxBrowserSignIn::init()
{
    // A fresh opener per test, so opened lists and fallbacks never carry over.
    m_opener = std::make_shared<ScriptedOpener>();
    m_layer = std::make_unique<LinuxBrowserSignIn>(m_engine.get(), m_opener);
    // Listening succeeds only because cleanup destroyed the previous layer; a second listener on a
    // live path is refused.
    QVERIFY(m_layer->listen(socketPath()));
}

void TestLinuxBrowserSignIn::cleanup()
{
    // Destroying the layer stops its listener, which handOverWithoutListenerFails relies on.
    m_layer.reset();
}

QCoro::Task<QString> TestLinuxBrowserSignIn::start(const QString &address)
{
    return m_layer->authenticate(QUrl(address), QStringLiteral("mirask"), BrowserSignInOptions{});
}

void TestLinuxBrowserSignIn::channelIsOwnerOnly()
{
    struct stat info
    {
    };
    // stat follows the path to the socket file the layer created.
    QCOMPARE(::stat(QFile::encodeName(socketPath()).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    // No group or other permission bits: for example, permissions 0600 give 0600 & 077 = 0.
    QCOMPARE(info.st_mode & 077, 0u);
    QVERIFY(InstanceChannel::defaultPath().endsWith(QLatin1String("/mirask-instance")));
}

void TestLinuxBrowserSignIn::handOverWithoutListenerFails()
{
    m_layer.reset();
    // With nobody accepting, handOver reports false.
    QVERIFY(!InstanceChannel::handOver("mirask://login?code=1", socketPath()));
    // A socket an instance left behind is taken over by the next.
    InstanceChannel channel;
    // Listening on the stale path still succeeds.
    QVERIFY(channel.listen(socketPath()));
    QSignalSpy received(&channel, &InstanceChannel::received);
    QVERIFY(InstanceChannel::handOver("hello", socketPath()));
    // Delivery arrives through the event loop, hence the retrying compare.
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toString(), QStringLiteral("hello"));
}

void TestLinuxBrowserSignIn::secondListenerIsRefused()
{
    InstanceChannel second;
    // Refused while the first listener is alive, and the refusal must leave that listener
    // untouched.
    QVERIFY(!second.listen(socketPath()));
    QVERIFY(m_layer->channel().isListening());
}

void TestLinuxBrowserSignIn::startArgumentIsTheAddress_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");
    // The address is found after the program name.
    QTest::newRow("address") << QStringList{"Mirask", "mirask://login?code=1"}
                             << QByteArray("mirask://login?code=1");
    // Options and their values such as -platform xcb are skipped to reach the address.
    QTest::newRow("after options") << QStringList{"Mirask", "-platform", "xcb", "mirask://login"}
                                   << QByteArray("mirask://login");
    QTest::newRow("plain start") << QStringList{"Mirask"} << QByteArray();
    // Arguments without a scheme yield an empty result rather than the first argument.
    QTest::newRow("no scheme") << QStringList{"Mirask", "file.txt", "--x"} << QByteArray();
}

void TestLinuxBrowserSignIn::startArgumentIsTheAddress()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    // storage owns the bytes. argv is filled in a second pass, after storage stops growing, so
    // every pointer stays valid.
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    QCOMPARE(InstanceChannel::addressArgument(int(argv.size()), argv.data()), expected);
}

void TestLinuxBrowserSignIn::matchingAddressCompletesTheFlow()
{
    Ending ending;
    // The task is kept in a local so the flow lives until the test ends.
    auto flow = follow(start(), &ending);
    // Checked without waiting: by the time start returns, the address has been opened and the
    // layer is waiting.
    QCOMPARE(m_opener->opened, QList<QUrl>{QUrl(QStringLiteral("https://p.example/s"))});
    QVERIFY(m_layer->isWaiting());
    // The sheet appears later, hence the retrying check.
    QTRY_VERIFY(m_layer->sheet() && m_layer->sheet()->isVisible());
    QQuickWindow *sheet = m_layer->sheet();
    QCOMPARE(sheet->transientParent(), m_engine->rootObjects().first());

    // The upper-case scheme is accepted. The address comes back unchanged, with %2B still escaped.
    QVERIFY(InstanceChannel::handOver("MIRASK://login?code=a%2Bb", socketPath()));
    QTRY_VERIFY(ending.done);
    QCOMPARE(ending.failure, QString());
    QCOMPARE(ending.address, QStringLiteral("MIRASK://login?code=a%2Bb"));
    // After completion the layer is idle and the sheet has been removed.
    QVERIFY(!m_layer->isWaiting());
    QVERIFY(!m_layer->sheet());
}

void TestLinuxBrowserSignIn::otherAddressesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("another scheme") << QByteArray("https://p.example/done?code=1");
    QTest::newRow("scheme as a prefix") << QByteArray("miraskx://login?code=1");
    QTest::newRow("no scheme") << QByteArray("login?code=1");
    // An empty message, as a second start without an address sends.
    QTest::newRow("plain start") << QByteArray();
}

void TestLinuxBrowserSignIn::otherAddressesAreIgnored()
{
    QFETCH(QByteArray, message);
    QSignalSpy received(&m_layer->channel(), &InstanceChannel::received);
    Ending ending;
    auto flow = follow(start(), &ending);
    QVERIFY(InstanceChannel::handOver(message, socketPath()));
    QTRY_COMPARE(received.count(), 1);
    // Gives a wrongly accepted message time to complete the flow before checking that it did not.
    QTest::qWait(50);
    QVERIFY(!ending.done);
    QVERIFY(m_layer->isWaiting());
    // The flow still takes its own address.
    QVERIFY(InstanceChannel::handOver("mirask://login?code=2", socketPath()));
    QTRY_VERIFY(ending.done);
    QCOMPARE(ending.address, QStringLiteral("mirask://login?code=2"));
}

void TestLinuxBrowserSignIn::addressWithoutWaitingFlowIsIgnored()
{
    QSignalSpy received(&m_layer->channel(), &InstanceChannel::received);
    QVERIFY(InstanceChannel::handOver("mirask://login?code=early", socketPath()));
    QTRY_COMPARE(received.count(), 1);
    // With no flow waiting, deliver refuses the address and keeps nothing for later.
    QVERIFY(!m_layer->deliver(QStringLiteral("mirask://login?code=early")));

    Ending ending;
    auto flow = follow(start(), &ending);
    // A wrongly kept address would have completed the flow within this wait.
    QTest::qWait(100);
    QVERIFY2(!ending.done, "a flow started later does not take an earlier address");
    // Ends the flow so the test leaves nothing waiting.
    m_layer->cancel();
    QTRY_VERIFY(ending.done);
}

void TestLinuxBrowserSignIn::sheetCancelGivesCancelled()
{
    Ending ending;
    auto flow = follow(start(), &ending);
    // Exposed, not just visible, so the mouse click lands on a window that is on screen.
    QTRY_VERIFY(m_layer->sheet() && m_layer->sheet()->isExposed());
    QQuickWindow *sheet = m_layer->sheet();
    QQuickItem *cancel = findItem(sheet->contentItem(), QStringLiteral("signInSheetCancel"));
    QVERIFY(cancel);
    // Waits for layout so the button has a size to aim at.
    QTRY_VERIFY(cancel->width() > 0);
    // Clicks the button's centre, mapped from item to scene coordinates.
    QTest::mouseClick(
        sheet, Qt::LeftButton, {},
        cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
    QTRY_VERIFY(ending.done);
    QCOMPARE(ending.failure, QStringLiteral("cancelled"));
    QVERIFY(!m_layer->isWaiting());
    // An address that comes after the cancel finds nothing waiting.
    QVERIFY(!m_layer->deliver(QStringLiteral("mirask://login?code=late")));
}

void TestLinuxBrowserSignIn::newFlowCancelsTheWaitingOne()
{
    Ending first, second;
    auto one = follow(start(), &first);
    // Starting a second flow ends the first with a cancel.
    auto two = follow(start(QStringLiteral("https://q.example/s")), &second);
    QTRY_VERIFY(first.done);
    QCOMPARE(first.failure, QStringLiteral("cancelled"));
    // deliver reports true when a waiting flow takes the address.
    QVERIFY(m_layer->deliver(QStringLiteral("mirask://login?code=2")));
    QTRY_VERIFY(second.done);
    QCOMPARE(second.address, QStringLiteral("mirask://login?code=2"));
}

void TestLinuxBrowserSignIn::browserThatDoesNotOpenFails()
{
    // The opener reports that no browser opened, so the flow fails outright with Failure, and no
    // sheet stays behind.
    m_opener->fallback = ScriptedOpener::Answer::NotOpened;
    Ending ending;
    auto flow = follow(start(), &ending);
    QTRY_VERIFY(ending.done);
    QCOMPARE(ending.failure, QStringLiteral("failure"));
    QVERIFY(!m_layer->isWaiting());
    QVERIFY(!m_layer->sheet());
}

// The browser reaches the return address before the desktop reports it opened (it may even
// report failure): the address still completes the flow, and no sheet is left behind.
void TestLinuxBrowserSignIn::addressBeforeTheDesktopAnswers_data()
{
    QTest::addColumn<bool>("opened");
    QTest::newRow("desktop reports opened") << true;
    QTest::newRow("desktop reports failure") << false;
}

void TestLinuxBrowserSignIn::addressBeforeTheDesktopAnswers()
{
    QFETCH(bool, opened);
    auto opener = std::make_shared<HeldOpener>();
    opener->answer = opened;
    // The old layer is destroyed first so its listener frees the socket path.
    m_layer.reset();
    m_layer = std::make_unique<LinuxBrowserSignIn>(m_engine.get(), opener);
    QVERIFY(m_layer->listen(socketPath()));
    QSignalSpy received(&m_layer->channel(), &InstanceChannel::received);
    Ending ending;
    auto flow = follow(start(), &ending);
    QVERIFY(InstanceChannel::handOver("mirask://login?code=fast", socketPath()));
    QTRY_COMPARE(received.count(), 1);
    // The address was taken while open is still parked, so nothing is left waiting.
    QVERIFY(!m_layer->isWaiting());

    // The desktop's late answer, even false, does not change the outcome.
    opener->release.complete();
    QTRY_VERIFY(ending.done);
    QCOMPARE(ending.failure, QString());
    QCOMPARE(ending.address, QStringLiteral("mirask://login?code=fast"));
    QVERIFY(!m_layer->sheet());
}

// The layer's own opener, the desktop's, with a browser of the test's own desktop.
void TestLinuxBrowserSignIn::desktopBrowserAnswers_data()
{
    QTest::addColumn<QByteArray>("browser"); // empty: none
    QTest::addColumn<bool>("waits");
    QTest::newRow("browser fails") << QByteArray("exit 2") << false;
    QTest::newRow("no browser") << QByteArray() << false;
    // A handler that keeps running counts as opened, so the layer waits with a sheet.
    QTest::newRow("browser keeps running") << QByteArray("exec sleep 30") << true;
}

void TestLinuxBrowserSignIn::desktopBrowserAnswers()
{
    QFETCH(QByteArray, browser);
    QFETCH(bool, waits);
    DesktopHandlers desktop;
    QVERIFY(desktop.isValid());
    if (!browser.isEmpty())
        QVERIFY(desktop.add(QStringLiteral("https"), browser));
    m_layer.reset();
    // Without an opener argument the layer uses the desktop's own, per the comment above; it never
    // listens.
    LinuxBrowserSignIn layer(m_engine.get());
    Ending ending;
    auto flow = follow(layer.authenticate(QUrl(QStringLiteral("https://p.example/s")),
                                          QStringLiteral("mirask"), BrowserSignInOptions{}),
                       &ending);
    if (waits) {
        // A longer limit than the default, as a handler process has to be launched.
        QTRY_VERIFY_WITH_TIMEOUT(layer.sheet(), 10000);
        QVERIFY(layer.isWaiting());
        QCOMPARE(desktop.handled(), QStringList{QStringLiteral("https://p.example/s")});
        // Ends the waiting flow before the layer goes out of scope.
        layer.cancel();
        QTRY_VERIFY(ending.done);
        QCOMPARE(ending.failure, QStringLiteral("cancelled"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(ending.done, 10000);
        QCOMPARE(ending.failure, QStringLiteral("failure"));
        QVERIFY(!layer.isWaiting());
        QVERIFY(!layer.sheet());
    }
}

// The socket is owner-only, so another user cannot even reach it; opened up here (in a
// folder every user can pass through), the peer check alone must keep that user's address
// out.
void TestLinuxBrowserSignIn::anotherUserCannotHandIn()
{
    // Switching to another user needs root.
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    QTemporaryDir open(QStringLiteral("/tmp/mirask-peer-XXXXXX"));
    QVERIFY(open.isValid());
    // The flags 0x7777 are every read, write and execute bit for owner, user, group and other, so
    // anyone can enter.
    QFile::setPermissions(open.path(), QFile::Permissions(0x7777));
    const QString path = open.filePath(QStringLiteral("mirask-instance"));
    // A separate layer on the open path, while m_layer still listens on the private one.
    LinuxBrowserSignIn layer(m_engine.get(), std::make_shared<ScriptedOpener>());
    QVERIFY(layer.listen(path));
    // The socket is opened to all too, leaving only the peer check.
    QFile::setPermissions(path, QFile::Permissions(0x7777));
    QSignalSpy received(&layer.channel(), &InstanceChannel::received);
    Ending ending;
    auto flow = follow(layer.authenticate(QUrl(QStringLiteral("https://p.example/s")),
                                          QStringLiteral("mirask"), BrowserSignInOptions{}),
                       &ending);

    // The child reports how far it got through a pipe: it may be reaped by someone else.
    int report[2];
    QCOMPARE(::pipe2(report, O_CLOEXEC), 0);
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // Raw system calls only between fork and _exit.
        char outcome = '0';
        // The socket is made before privileges are dropped.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The terminating zero comes from address being zero-initialised.
        std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
        const char line[] = "mirask://login?code=stolen\n";
        // Group is dropped before user, since without root the group could no longer change. Each
        // letter names the step that failed.
        if (::syscall(SYS_setgid, 65534) != 0 || ::syscall(SYS_setuid, 65534) != 0)
            outcome = 'u';
        else if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            outcome = 'c';
        else if (::send(fd, line, sizeof(line) - 1, MSG_NOSIGNAL) < 0)
            outcome = 's';
        // Reports the one-byte outcome to the parent.
        [[maybe_unused]] const auto written = ::write(report[1], &outcome, 1);
        ::_exit(0);
    }
    QVERIFY(child > 0);
    ::close(report[1]);
    char outcome = 0;
    // read returns 0 if the child exited without writing, because the parent closed its write end;
    // the compare then fails instead of hanging.
    QCOMPARE(::read(report[0], &outcome, 1), ssize_t(1));
    ::close(report[0]);
    QCOMPARE(outcome, '0'); // connected and sent as user 65534
    // Gives the child's address time to arrive before checking that it never did.
    QTest::qWait(200);
    // Not even received fires: the peer is refused before any message is emitted.
    QCOMPARE(received.count(), 0);
    QVERIFY(!ending.done);
    // The same address from this user is taken.
    QVERIFY(InstanceChannel::handOver("mirask://login?code=mine", path));
    QTRY_VERIFY(ending.done);
    QCOMPARE(ending.address, QStringLiteral("mirask://login?code=mine"));
}

void TestLinuxBrowserSignIn::socialLoginCancelledIsFalse()
{
    auto store = std::make_shared<MemoryStore>();
    // A stored token shows that a cancelled sign-in leaves it in place.
    store->token = QStringLiteral("kept");
    PlatformServices::setSecureStore(store);
    // The layer is shared with the platform services here; the test keeps its own handle.
    LinuxBrowserSignIn *layer = m_layer.get();
    // m_layer is left empty, so cleanup has nothing to reset. layer stays valid while
    // PlatformServices holds the object.
    PlatformServices::setBrowserSignIn(std::shared_ptr<BrowserSignIn>(std::move(m_layer)));
    StandInServer server;
    QVERIFY(server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));

    std::optional<bool> result;
    // The lambda captures nothing and gets the result pointer as a parameter, so the coroutine
    // frame holds all it needs after the temporary lambda is gone.
    auto login = [](std::optional<bool> *answer) -> QCoro::Task<> {
        *answer = co_await Api::socialLogin(SocialProvider{QStringLiteral("google"),
                                                           QStringLiteral("Google"),
                                                           QStringLiteral("https://p.example/s")});
    }(&result);
    QTRY_VERIFY(layer->isWaiting());
    QCOMPARE(m_opener->opened.size(), 1);
    // The provider address gains app_return with the scheme and login path, fully percent-encoded.
    QCOMPARE(m_opener->opened.first().toString(QUrl::FullyEncoded),
             QStringLiteral("https://p.example/s?app_return=mirask%3A%2F%2Flogin"));
    layer->cancel();
    QTRY_VERIFY(result.has_value());
    // A cancel comes back as false rather than as an exception.
    QCOMPARE(*result, false);
    QCOMPARE(store->token, QStringLiteral("kept"));
    // No request was sent to the server.
    QVERIFY(server.requests().isEmpty());
    // Releases the layer held by PlatformServices before the test ends.
    PlatformServices::setBrowserSignIn(nullptr);
}

// The full application main is used, since the tests need a QML engine and windows.
QTEST_MAIN(TestLinuxBrowserSignIn)
#include "test_linux_browser_sign_in.moc"
