/*
 * Unit tests for MacEngine, which starts a VPN program through an administrator runner and drives
 * it over a local management connection. Recorder captures the stage, byte-count and log
 * callbacks. FakeManagement is a loopback server that stands in for the management interface, and
 * attach() marks the engine running and connects it there, so most tests feed in management lines
 * and watch the callbacks with no real process. init() installs short timings and a fresh engine;
 * cleanup() disconnects it and checks that no working folder is left under the test's own TMPDIR.
 * Other groups cover the command and quoting helpers, log tailing, the order of disconnect and
 * exit-request events, connection attempts, and start failures through scripted runners.
 */
#include "core/errors.h"
#include "core/exit_requests.h"
#include "core/mac_engine.h"
#include "support/await_task.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

// What the engine reported through its callbacks.
struct Recorder
{
    QStringList stages;
    QStringList logs;
    // Each entry is one byte report (in, out, time); a report without a time is stored as "-".
    QList<std::tuple<qint64, qint64, QString>> bytes;

    // The callbacks capture this Recorder, so it must outlive the engine. init() resets it by
    // assigning into the same member, which keeps the captured pointer valid.
    std::unique_ptr<MacEngine> makeEngine()
    {
        return std::make_unique<MacEngine>(
            [this](const QString &stage) { stages << stage; },
            [this](qint64 in, qint64 out, const std::optional<QString> &time) {
                bytes.append({in, out, time.value_or(QStringLiteral("-"))});
            },
            [this](const QString &line) { logs << line; });
    }
};

// A management interface stand-in: accepts one connection and records what it receives.
struct FakeManagement
{
    QTcpServer server;
    // peer stays null until the engine connects, and send() and close() need it set, so callers
    // wait for it first, as attach() does.
    QTcpSocket *peer = nullptr;
    QByteArray received;
    bool ended = false; // the engine's side closed the connection

    FakeManagement()
    {
        // No port is given, so the system picks a free loopback port, which port() reads back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Only one connection is expected; a second one would replace peer.
            peer = server.nextPendingConnection();
            // received collects everything the engine wrote, in order, so tests compare whole
            // command sequences.
            QObject::connect(peer, &QIODevice::readyRead, [this] { received += peer->readAll(); });
            QObject::connect(peer, &QAbstractSocket::disconnected, [this] { ended = true; });
        });
    }
    quint16 port() const { return server.serverPort(); }
    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }
    void close() { peer->disconnectFromHost(); }
};

void settle(std::chrono::milliseconds time = 100ms)
{
    // qWait keeps the event loop running, so socket and timer events are handled while the test
    // waits.
    QTest::qWait(int(time.count()));
}

QString writeScript(const QString &folder, const QString &name, const QString &body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // An empty body gives a script that does nothing and exits with status 0; it is used where
    // only an existing executable path is needed.
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    // Owner-only read, write and execute permissions make the file executable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QStringList workFolders()
{
    // initTestCase points TMPDIR into scratch, so this lists only the mirask* folders this test
    // created.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("mirask*")}, QDir::Dirs);
}

const QString validProfile = QStringLiteral("client\ndev null\nremote 127.0.0.1 1\n");

MacEngine::Timing fastTiming()
{
    MacEngine::Timing fast;
    // These short limits let the timing tests finish quickly, and several tests depend on them:
    // disconnectLimit is 600 ms and the pause between attempts is 50 ms.
    fast.disconnectLimit = 600ms;
    fast.managementAttempts = 3;
    fast.attemptLimit = 200ms;
    fast.attemptPause = 50ms;
    fast.logPoll = 50ms;
    fast.statsTick = 100ms;
    return fast;
}

// A loopback port that nothing listens on.
quint16 closedPort()
{
    // Binding a listener and then closing it gives a loopback port that refuses connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestMacEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatsConnectedTime_data();
    void formatsConnectedTime();
    void quotesForShellAndAppleScript_data();
    void quotesForShellAndAppleScript();
    void commandLineHasThirteenQuotedWords();
    void resourceProgramGetsQuarantinePrefix();
    void passwordIsTwelveBase36Characters();
    void findsFirstExistingProgram();
    void runnerBesideTheProgram();

    void logTail_data();
    void logTail();
    void logLinesSetLastError_data();
    void logLinesSetLastError();

    void managementOpeningAndHold();
    void managementLines_data();
    void managementLines();
    void connectedTicksAndRestarts();
    void streamEndWithoutDisconnectIsUnexpected();
    void fatalTextSurvivesStreamEnd();
    void disconnectSendsSignalAndWaitsForEnd();
    void twoDisconnectsShareOneEnd();
    void disconnectWhileIdleDoesNothing();
    void disconnectLimitThenLateEnd();
    void managementAttemptsGiveUp();
    void refusedAttemptsDoNotWaitOutTheirLimit();
    void lineWithoutEndStaysBounded();
    void peerClosesMidLine_data();
    void peerClosesMidLine();
    void lateConnectionClosesOnceWritten_data();
    void lateConnectionClosesOnceWritten();
    void destroyingRunningEngineIsSilent();
    void exitRequestDisconnects();

    void startFailures_data();
    void startFailures();
    void notFoundReportsOnlyDisconnected();
    void startsThroughRunnerThenFindsNoManagement();
    void stopWhileRunnerWaits_data();
    void stopWhileRunnerWaits();

private:
    // An engine that is "running" with its management connection on a fake interface.
    void attach(MacEngine &engine, FakeManagement &fake);

    QTemporaryDir scratch;
    Recorder recorder;
    // init() rebuilds the engine for each test, and cleanup() disconnects it.
    std::unique_ptr<MacEngine> engine;
};

void TestMacEngine::initTestCase()
{
    QVERIFY(scratch.isValid());
    // Every working folder of this test lands here and goes with it.
    qputenv("TMPDIR", (scratch.path() + QStringLiteral("/tmp")).toUtf8());
    // The folder must exist before any working folder is created inside it.
    QDir().mkpath(scratch.path() + QStringLiteral("/tmp"));
}

void TestMacEngine::init()
{
    // The timing override is static and shared by every engine. It is set again for each test
    // because refusedAttemptsDoNotWaitOutTheirLimit installs slower values.
    MacEngine::overrideTimingForTests(fastTiming());
    recorder = Recorder();
    engine = recorder.makeEngine();
}

void TestMacEngine::cleanup()
{
    // The engine is disconnected first, so no engine timer or socket outlives the test. Then the
    // program overrides are cleared, and any leftover mirask folder fails the test.
    if (engine)
        awaitTask(engine->disconnect());
    engine.reset();
    MacEngine::overrideProgramsForTests(std::nullopt, std::nullopt);
    QCOMPARE(workFolders(), QStringList());
}

void TestMacEngine::formatsConnectedTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // Milliseconds are cut to whole seconds (999 ms shows as 00:00:00), and hours are not limited
    // to two digits: 100 h shows as 100:00:05.
    QTest::newRow("nothing") << qint64(0) << "00:00:00";
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("59 s") << qint64(59'000) << "00:00:59";
    QTest::newRow("3 h 7 min 5 s") << qint64((3 * 3600 + 7 * 60 + 5) * 1000) << "03:07:05";
    QTest::newRow("100 h 5 s") << qint64((100 * 3600 + 5) * 1000) << "100:00:05";
}

void TestMacEngine::formatsConnectedTime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(MacEngine::_fmt(std::chrono::milliseconds(ms)), text);
}

void TestMacEngine::quotesForShellAndAppleScript_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("apple");
    // The shell column wraps each word in single quotes and writes an inner single quote as '\''.
    // The AppleScript column leaves single quotes alone and puts a backslash before each backslash
    // and double quote.
    QTest::newRow("plain") << "/tmp/x"
                           << "'/tmp/x'"
                           << "/tmp/x";
    QTest::newRow("single quote") << "/tmp/it's"
                                  << "'/tmp/it'\\''s'"
                                  << "/tmp/it's";
    QTest::newRow("double quote") << "a\"b"
                                  << "'a\"b'"
                                  << "a\\\"b";
    QTest::newRow("backslash") << "a\\b"
                               << "'a\\b'"
                               << "a\\\\b";
    QTest::newRow("backslash before quote") << "\\\""
                                            << "'\\\"'"
                                            << "\\\\\\\"";
    // A line end passes through unchanged in both forms.
    QTest::newRow("line end stays") << "a\nb"
                                    << "'a\nb'"
                                    << "a\nb";
}

void TestMacEngine::quotesForShellAndAppleScript()
{
    QFETCH(QString, word);
    QFETCH(QString, shell);
    QFETCH(QString, apple);
    QCOMPARE(MacEngine::_sh(word), shell);
    QCOMPARE(MacEngine::_as(word), apple);
}

void TestMacEngine::commandLineHasThirteenQuotedWords()
{
    // The single quote in the folder path checks that every word built from the folder is escaped
    // the same way. The command has thirteen quoted words, ending with --daemon.
    const QString command = MacEngine::shellCommand(QStringLiteral("/opt/homebrew/sbin/openvpn"),
                                                    QStringLiteral("/tmp/miraskAb'c"), 40123);
    QCOMPARE(
        command,
        QStringLiteral("'/opt/homebrew/sbin/openvpn' '--config' '/tmp/miraskAb'\\''c/session.ovpn' "
                       "'--cd' '/tmp/miraskAb'\\''c' '--management' '127.0.0.1' '40123' "
                       "'/tmp/miraskAb'\\''c/mgmt.pw' '--management-hold' '--log' "
                       "'/tmp/miraskAb'\\''c/openvpn.log' '--daemon'"));
    // The whole shell command is placed inside an AppleScript string, so its double quotes and
    // backslashes get escaped: a"b\c becomes a\"b\\c inside the do shell script text.
    QCOMPARE(MacEngine::adminScript(QStringLiteral("'a\"b\\c'")),
             QStringLiteral("do shell script \"'a\\\"b\\\\c'\" with administrator privileges"));
}

void TestMacEngine::resourceProgramGetsQuarantinePrefix()
{
    const QString bundled = MacEngine::resourceOpenVpn();
    QVERIFY(bundled.endsWith(QLatin1String("/Resources/openvpn/openvpn")));
    const QString command = MacEngine::shellCommand(bundled, QStringLiteral("/w"), 1);
    // The command first removes the quarantine attribute with xattr, discarding its errors.
    // Because the steps are joined with ";", the program starts even if xattr fails.
    QVERIFY2(command.startsWith(QStringLiteral("/usr/bin/xattr -d com.apple.quarantine ")
                                + MacEngine::_sh(bundled) + QStringLiteral(" 2>/dev/null; ")
                                + MacEngine::_sh(bundled) + QStringLiteral(" '--config'")),
             qPrintable(command));
    // The bundled copy is the first path searched.
    QCOMPARE(MacEngine::searchPaths().first(), bundled);
}

void TestMacEngine::passwordIsTwelveBase36Characters()
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-z]{12}$"));
    QSet<QString> seen;
    // Fifty calls must give fifty distinct strings, each 12 lowercase base-36 characters; a repeat
    // would fail the size check on the set.
    for (int i = 0; i < 50; ++i) {
        const QString password = MacEngine::makePassword();
        QVERIFY2(form.match(password).hasMatch(), qPrintable(password));
        seen << password;
    }
    QCOMPARE(seen.size(), 50);
}

void TestMacEngine::findsFirstExistingProgram()
{
    const QString first = writeScript(scratch.path(), QStringLiteral("a"), QString());
    const QString second = writeScript(scratch.path(), QStringLiteral("b"), QString());
    const QString missing = scratch.path() + QStringLiteral("/missing");
    // The list order decides, not the order the files were written: the missing path is skipped,
    // and second, listed before first, is returned.
    MacEngine::overrideProgramsForTests(QStringList{missing, second, first}, std::nullopt);
    QCOMPARE(MacEngine::findOpenVpn(), second);
    MacEngine::overrideProgramsForTests(QStringList{missing}, std::nullopt);
    // When no listed path exists the result is std::nullopt.
    QCOMPARE(MacEngine::findOpenVpn(), std::nullopt);
}

void TestMacEngine::runnerBesideTheProgram()
{
#ifdef Q_OS_MACOS
    // On macOS the runner is the system's osascript.
    QCOMPARE(MacEngine::adminRunner(), QStringLiteral("/usr/bin/osascript"));
#else
    // Test programs sit where Mirask does, one folder below the build's root; the runner
    // lies in libexec beside them as it does once installed.
    const QString runner = MacEngine::adminRunner();
    QCOMPARE(QFileInfo(runner).fileName(), QStringLiteral("mirask-admin-runner"));
    QVERIFY2(QFileInfo(runner).isExecutable(), qPrintable(runner));
    // The path must be normalized, with no /../ left in it, and must lie under the parent of the
    // test program's folder.
    QVERIFY2(!runner.contains(QLatin1String("/../")), qPrintable(runner));
    QVERIFY2(runner.startsWith(QFileInfo(QCoreApplication::applicationDirPath()).absolutePath()
                               + QLatin1Char('/')),
             qPrintable(runner));
#endif
}

void TestMacEngine::logTail_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks"); // appended one poll apart
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("position");

    // position is the byte offset _logPos reaches. Only bytes up to the last line end count as
    // read, so an unfinished line is read again at the next poll.
    QTest::newRow("no line end consumes nothing")
        << QList<QByteArray>{"half a li"} << QStringList() << qint64(0);
    // "half a line\n" is 12 bytes, so the position stops before "next", which has no line end yet.
    QTest::newRow("unfinished line read again with its rest")
        << QList<QByteArray>{"half a li", "ne\nnext"} << QStringList{"half a line"} << qint64(12);
    // "one\r\n\r\ntwo\r\n" is 12 bytes, and the empty line between the two words is not reported.
    QTest::newRow("empty line dropped, CRLF")
        << QList<QByteArray>{"one\r\n\r\ntwo\r\n"} << QStringList{"one", "two"} << qint64(12);
    QTest::newRow("lines trimmed")
        << QList<QByteArray>{"  padded \t\n"} << QStringList{"padded"} << qint64(11);
    // Z, two bytes for ü, "rich" and the LF make 8 bytes; the three bytes after them have no line
    // end and stay unread.
    QTest::newRow("UTF-8 counted in bytes") << QList<QByteArray>{"Z\xC3\xBCrich\n\xE2\x9C\x93"}
                                            << QStringList{"Z\u00FCrich"} << qint64(8);
    // An invalid byte becomes U+FFFD in the text but still counts as one byte: 11 bytes for the
    // first line plus 10 for "next line\n" gives 21.
    QTest::newRow("malformed bytes keep positions")
        << QList<QByteArray>{"bad \xE9 byte\nnext ", "line\n"}
        << QStringList{"bad \uFFFD byte", "next line"} << qint64(21);
    // A lone CR also ends a line here; "a\rb\n" is 4 bytes.
    QTest::newRow("lone CR splits")
        << QList<QByteArray>{"a\rb\n"} << QStringList{"a", "b"} << qint64(4);
}

void TestMacEngine::logTail()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lines);
    QFETCH(qint64, position);

    const QString path = scratch.path() + QStringLiteral("/openvpn.log");
    QFile::remove(path);
    // The engine's log fields are set directly and _readLog is called once per chunk, so each
    // chunk counts as one poll without any timer.
    engine->_logFile = path;
    engine->_logPos = 0;
    for (const QByteArray &chunk : chunks) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(chunk);
        file.close();
        engine->_readLog();
    }
    QCOMPARE(recorder.logs, lines);
    QCOMPARE(engine->_logPos, position);
    engine->_logFile.reset();
}

void TestMacEngine::logLinesSetLastError_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("lastError");
    // Matching is on substrings and is case-sensitive. AUTH_FAILED maps to a fixed sentence, the
    // other patterns keep the whole line, and the latest matching line wins.
    QTest::newRow("auth failed") << QStringList{"x AUTH_FAILED y"} << "Authentication failed.";
    QTest::newRow("auth then options: latest wins")
        << QStringList{"AUTH_FAILED", "Options error: bad"} << "Options error: bad";
    QTest::newRow("options then auth")
        << QStringList{"Options error: bad", "AUTH_FAILED"} << "Authentication failed.";
    QTest::newRow("fatal") << QStringList{"Exiting due to fatal error"}
                           << "Exiting due to fatal error";
    QTest::newRow("tun") << QStringList{"ERROR: Cannot open TUN/TAP dev"}
                         << "ERROR: Cannot open TUN/TAP dev";
    QTest::newRow("tun allocate") << QStringList{"Cannot allocate TUN/TAP dev dynamically"}
                                  << "Cannot allocate TUN/TAP dev dynamically";
    // Lower-case variants match nothing, so lastError stays empty.
    QTest::newRow("case matters") << QStringList{"options error", "auth_failed"} << "";
    QTest::newRow("harmless") << QStringList{"Initialization Sequence Completed"} << "";
}

void TestMacEngine::logLinesSetLastError()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, lastError);
    for (const QString &line : lines)
        engine->_onLogLine(line);
    QCOMPARE(engine->lastError(), lastError);
    // Every line reaches the log callback, whether or not it sets an error.
    QCOMPARE(recorder.logs, lines);
}

void TestMacEngine::attach(MacEngine &target, FakeManagement &fake)
{
    // attach() sets the state a real start would leave, then runs only the management step against
    // the fake's port with password pw123.
    target._running = true;
    target._exited = std::make_shared<Completion>();
    QVERIFY(awaitTask(target._connectManagement(fake.port(), QStringLiteral("pw123"))));
    // The connect task can finish before the fake's newConnection handler runs, so the test waits
    // for peer.
    QTRY_VERIFY(fake.peer != nullptr);
}

void TestMacEngine::managementOpeningAndHold()
{
    FakeManagement fake;
    attach(*engine, fake);
    // On connecting, the engine writes the password, then "state on", then "bytecount 1", in that
    // order.
    QTRY_COMPARE(fake.received, QByteArray("pw123\nstate on\nbytecount 1\n"));
    fake.received.clear();

    // Each HOLD notice gets one "hold release", whatever its number. The password prompt and its
    // reply, sent together on one line, are not logged.
    fake.send("ENTER PASSWORD:SUCCESS: password is correct\r\n"
              ">HOLD:Waiting for hold release:0\r\n");
    QTRY_COMPARE(fake.received, QByteArray("hold release\n"));
    fake.send(">HOLD:Waiting for hold release:10\r\n");
    QTRY_COMPARE(fake.received, QByteArray("hold release\nhold release\n"));
    QCOMPARE(recorder.logs,
             (QStringList{"MGMT >HOLD:Waiting for hold release:0",
                          "MGMT >HOLD:Waiting for hold release:10"}));
    // The password must not appear in any logged line.
    QVERIFY(!recorder.logs.join(QString()).contains(QLatin1String("pw123")));
}

void TestMacEngine::managementLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("out");
    QTest::addColumn<QStringList>("stages");
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<QString>("lastError");

    const QStringList none;
    // A valid BYTECOUNT sets both counters without logging. A line with three fields changes
    // nothing, and a bad first field keeps the old in value while out still updates, giving 10 and
    // 30.
    QTest::newRow("byte count") << QList<QByteArray>{">BYTECOUNT:10,20\r\n"} << qint64(10)
                                << qint64(20) << none << none << "";
    QTest::newRow("three fields change nothing")
        << QList<QByteArray>{">BYTECOUNT:10,20\r\n>BYTECOUNT:1,2,3\r\n"} << qint64(10) << qint64(20)
        << none << none << "";
    QTest::newRow("bad first field keeps in")
        << QList<QByteArray>{">BYTECOUNT:10,20\r\n>BYTECOUNT:x,30\r\n"} << qint64(10) << qint64(30)
        << none << none << "";
    QTest::newRow("line split over chunks") << QList<QByteArray>{">BYTECO", "UNT:5,6\r", "\n"}
                                            << qint64(5) << qint64(6) << none << none << "";
    // Only CONNECTED in upper case as the second field reports the connected stage; other states,
    // lower case and a single field are only logged.
    QTest::newRow("connected")
        << QList<QByteArray>{">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,127.0.0.1\r\n"}
        << qint64(0) << qint64(0) << QStringList{"connected"}
        << QStringList{"MGMT >STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,127.0.0.1"} << "";
    QTest::newRow("other state") << QList<QByteArray>{">STATE:1,RECONNECTING,ping-restart\r\n"}
                                 << qint64(0) << qint64(0) << none
                                 << QStringList{"MGMT >STATE:1,RECONNECTING,ping-restart"} << "";
    QTest::newRow("lower case state")
        << QList<QByteArray>{">STATE:1,connected\n"} << qint64(0) << qint64(0) << none
        << QStringList{"MGMT >STATE:1,connected"} << "";
    QTest::newRow("single field") << QList<QByteArray>{">STATE:CONNECTED\n"} << qint64(0)
                                  << qint64(0) << none << QStringList{"MGMT >STATE:CONNECTED"}
                                  << "";
    // The text after FATAL: becomes lastError.
    QTest::newRow("fatal") << QList<QByteArray>{">FATAL:cannot go on\r\n"} << qint64(0) << qint64(0)
                           << none << QStringList{"MGMT >FATAL:cannot go on"} << "cannot go on";
    // Command replies, which have no leading >, are not logged.
    QTest::newRow("replies not logged")
        << QList<QByteArray>{"SUCCESS: bytecount interval changed\r\n", "END\r\n"} << qint64(0)
        << qint64(0) << none << none << "";
    // A line whose bytes are not valid UTF-8 is skipped whole, and the next line is still handled.
    QTest::newRow("malformed line skipped")
        << QList<QByteArray>{">INFO:\xFF\r\n>INFO:ok\r\n"} << qint64(0) << qint64(0) << none
        << QStringList{"MGMT >INFO:ok"} << "";
    QTest::newRow("bare CR ends a line")
        << QList<QByteArray>{">INFO:a\r>INFO:b\n"} << qint64(0) << qint64(0) << none
        << QStringList{"MGMT >INFO:a", "MGMT >INFO:b"} << "";
}

void TestMacEngine::managementLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    QFETCH(QStringList, stages);
    QFETCH(QStringList, logs);
    QFETCH(QString, lastError);

    FakeManagement fake;
    attach(*engine, fake);
    for (const QByteArray &chunk : chunks) {
        fake.send(chunk);
        // The pause gives each chunk a chance to arrive as its own read, so lines split across
        // chunks really get split.
        settle(50ms);
    }
    fake.send(">INFO:end\r\n"); // every chunk before it has been handled once this arrives
    QTRY_VERIFY(recorder.logs.endsWith(QStringLiteral("MGMT >INFO:end")));
    // The end marker is removed before the logs are compared with the row's list.
    recorder.logs.removeLast();
    QCOMPARE(engine->_bytesIn, in);
    QCOMPARE(engine->_bytesOut, out);
    QCOMPARE(recorder.stages, stages);
    QCOMPARE(recorder.logs, logs);
    QCOMPARE(engine->lastError(), lastError);
}

void TestMacEngine::connectedTicksAndRestarts()
{
    FakeManagement fake;
    attach(*engine, fake);
    fake.send(">BYTECOUNT:100,50\r\n");
    // 250 ms spans more than two 100 ms stats ticks, yet nothing is reported while the tunnel is
    // not connected.
    settle(250ms);
    QVERIFY(recorder.bytes.isEmpty()); // no ticks before the tunnel is up
    fake.send(">STATE:1,CONNECTED,SUCCESS\r\n");
    // The first tick after CONNECTED carries the counts received before it and a time of zero.
    QTRY_VERIFY(recorder.bytes.size() >= 2);
    QCOMPARE(recorder.bytes.first(),
             std::make_tuple(qint64(100), qint64(50), QStringLiteral("00:00:00")));

    // After another 1.1 s the time reads one second.
    settle(1100ms);
    QCOMPARE(std::get<2>(recorder.bytes.last()), QStringLiteral("00:00:01"));
    // A second CONNECTED restarts the clock at 00:00:00, and the next tick carries the new counts.
    fake.send(">STATE:2,CONNECTED,SUCCESS\r\n>BYTECOUNT:300,70\r\n");
    QTRY_COMPARE(recorder.stages, (QStringList{"connected", "connected"}));
    const qsizetype before = recorder.bytes.size();
    QTRY_VERIFY(recorder.bytes.size() > before);
    QCOMPARE(recorder.bytes.last(),
             std::make_tuple(qint64(300), qint64(70), QStringLiteral("00:00:00")));
}

void TestMacEngine::streamEndWithoutDisconnectIsUnexpected()
{
    FakeManagement fake;
    attach(*engine, fake);
    fake.send(">STATE:1,CONNECTED,SUCCESS\r\n");
    // The stream closes with no disconnect asked for: the engine reports disconnected, sets a
    // fixed error, and clears its running flag and management connection.
    fake.close();
    QTRY_COMPARE(recorder.stages, (QStringList{"connected", "disconnected"}));
    QCOMPARE(engine->lastError(), QStringLiteral("VPN engine stopped unexpectedly."));
    QVERIFY(!engine->_running);
    QVERIFY(!engine->_mgmt);
}

void TestMacEngine::fatalTextSurvivesStreamEnd()
{
    FakeManagement fake;
    attach(*engine, fake);
    fake.send(">FATAL:no route\r\n");
    // The FATAL text set before the close is kept instead of the generic message. No connected
    // stage was reported, so only disconnected appears.
    fake.close();
    QTRY_COMPARE(recorder.stages, QStringList{"disconnected"});
    QCOMPARE(engine->lastError(), QStringLiteral("no route"));
}

void TestMacEngine::disconnectSendsSignalAndWaitsForEnd()
{
    FakeManagement fake;
    attach(*engine, fake);
    QTRY_VERIFY(!fake.received.isEmpty());
    fake.received.clear();

    bool ended = false;
    QStringList heardBeforeResuming;
    // A named lambda: the coroutine reads its captures after the first suspension.
    auto stop = [&]() -> QCoro::Task<> {
        co_await engine->disconnect();
        heardBeforeResuming = recorder.stages;
        ended = true;
    };
    // disconnecting is reported before the coroutine first suspends, so it is already recorded on
    // the next line.
    auto stopping = stop();
    QCOMPARE(recorder.stages, QStringList{"disconnecting"});
    QTRY_COMPARE(fake.received, QByteArray("signal SIGTERM\n"));
    // The waiter stays suspended after SIGTERM is sent, until the stream actually ends.
    settle();
    QVERIFY(!ended);
    fake.send(">STATE:3,EXITING,SIGTERM\r\n");
    fake.close();
    QTRY_VERIFY(ended);
    // The waiter resumes only after "disconnected" was reported.
    QCOMPARE(heardBeforeResuming, (QStringList{"disconnecting", "disconnected"}));
    QCOMPARE(recorder.stages, (QStringList{"disconnecting", "disconnected"}));
    QCOMPARE(engine->lastError(), QString()); // a stop that was asked for is no failure
}

void TestMacEngine::twoDisconnectsShareOneEnd()
{
    FakeManagement fake;
    attach(*engine, fake);
    QTRY_VERIFY(!fake.received.isEmpty());
    fake.received.clear();

    int ended = 0;
    auto stop = [&]() -> QCoro::Task<> {
        co_await engine->disconnect();
        ++ended;
    };
    // Each call reports disconnecting and sends its own SIGTERM, but one stream end resumes both
    // waiters and disconnected is reported once.
    auto first = stop();
    auto second = stop();
    QCOMPARE(recorder.stages, (QStringList{"disconnecting", "disconnecting"}));
    QTRY_COMPARE(fake.received, QByteArray("signal SIGTERM\nsignal SIGTERM\n"));
    fake.close();
    QTRY_COMPARE(ended, 2);
    QCOMPARE(recorder.stages, (QStringList{"disconnecting", "disconnecting", "disconnected"}));
}

void TestMacEngine::disconnectWhileIdleDoesNothing()
{
    // With no process running, disconnect reports no stage.
    awaitTask(engine->disconnect(), 50ms);
    QCOMPARE(recorder.stages, QStringList());
}

void TestMacEngine::disconnectLimitThenLateEnd()
{
    FakeManagement fake;
    attach(*engine, fake);
    QElapsedTimer clock;
    clock.start();
    awaitTask(engine->disconnect()); // the fake never ends the stream
    // disconnectLimit is 600 ms in fastTiming, and 550 leaves room for timer slack. Once the limit
    // passes, the engine reports disconnected with no error.
    QVERIFY(clock.elapsed() >= 550);
    QCOMPARE(recorder.stages, (QStringList{"disconnecting", "disconnected"}));
    QCOMPARE(engine->lastError(), QString());
    fake.close(); // the late end of the stream changes nothing
    settle();
    QCOMPARE(recorder.stages, (QStringList{"disconnecting", "disconnected"}));
}

void TestMacEngine::managementAttemptsGiveUp()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Once the listener is closed, its port refuses connections.
    closed.close();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!awaitTask(engine->_connectManagement(port, QStringLiteral("pw"))));
    // Three attempts, each followed by a 50 ms pause, take at least 150 ms.
    QVERIFY2(clock.elapsed() >= 3 * 50, "pauses after every failed attempt");

    // A stop with a root side that can end OpenVPN: no more attempts.
    engine->_stopping = true;
    engine->m_rootDir = scratch.path();
    clock.restart();
    QVERIFY(!awaitTask(engine->_connectManagement(port, QStringLiteral("pw"))));
    // This attempt must return before a single 50 ms pause would end.
    QVERIFY(clock.elapsed() < 50);

    // Without one the management interface is the only way to deliver the stop.
    engine->m_rootDir.reset();
    clock.restart();
    QVERIFY(!awaitTask(engine->_connectManagement(port, QStringLiteral("pw"))));
    QVERIFY2(clock.elapsed() >= 3 * 50, "the attempts went on");
    // _stopping is reset so that cleanup's disconnect starts from the normal state.
    engine->_stopping = false;
}

void TestMacEngine::refusedAttemptsDoNotWaitOutTheirLimit()
{
    MacEngine::Timing slow = fastTiming();
    slow.managementAttempts = 4;
    slow.attemptLimit = 2s;
    slow.attemptPause = 50ms;
    // Each attempt may wait up to 2 s, but the connections are refused. An attempt must end at the
    // refusal, so four attempts take about four pauses.
    MacEngine::overrideTimingForTests(slow);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!awaitTask(engine->_connectManagement(closedPort(), QStringLiteral("pw"))));
    // Four pauses and four refusals: far less than a single attempt's limit.
    QVERIFY2(clock.elapsed() >= 4 * 50, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestMacEngine::lineWithoutEndStaysBounded()
{
    FakeManagement fake;
    attach(*engine, fake);
    qsizetype held = 0; // the most the engine kept of an unfinished line
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { held = std::max(held, engine->m_mgmtLines.pending()); });
    sampler.start(0);

    QElapsedTimer clock;
    clock.start();
    // 32 MiB without a line end must be dropped rather than logged, and the line after it must
    // still arrive within 3 s.
    fake.send(QByteArray(32 * 1024 * 1024, 'x'));
    fake.send("\r\n>INFO:after\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.logs.isEmpty(), 30000);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(recorder.logs, QStringList{"MGMT >INFO:after"});
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    QVERIFY2(held <= LineSplitter::defaultMaxLine, qPrintable(QString::number(held)));
}

void TestMacEngine::peerClosesMidLine_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the last ones the peer sends before it closes
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<QString>("lastError");

    const QString unexpected = QStringLiteral("VPN engine stopped unexpectedly.");
    // A cut notification is handled as far as it goes: its text is logged, but CONNEC is not
    // CONNECTED, so the error is the generic one.
    QTest::newRow("inside a notification")
        << QByteArray(">INFO:ok\r\n>STATE:1,CONNEC")
        << QStringList{"MGMT >INFO:ok", "MGMT >STATE:1,CONNEC"} << unexpected;
    // A cut multibyte character leaves invalid text, so that partial line is not logged.
    QTest::newRow("inside a character")
        << QByteArray(">INFO:ok\r\n>INFO:\xE2\x9C") << QStringList{"MGMT >INFO:ok"} << unexpected;
    // The held CR is released as the end of "a" when the stream ends.
    QTest::newRow("between CR and LF")
        << QByteArray(">INFO:a\r") << QStringList{"MGMT >INFO:a"} << unexpected;
    // A cut FATAL line still sets lastError from the text that arrived.
    QTest::newRow("inside a fatal text")
        << QByteArray(">FATAL:cannot op") << QStringList{"MGMT >FATAL:cannot op"} << "cannot op";
}

void TestMacEngine::peerClosesMidLine()
{
    // What came before the cut is handled as far as it is whole text; then the connection
    // ends, and the engine can start the next one afresh.
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, logs);
    QFETCH(QString, lastError);

    FakeManagement fake;
    attach(*engine, fake);
    fake.send(bytes);
    fake.close();
    QTRY_COMPARE(recorder.stages, QStringList{"disconnected"});
    QCOMPARE(recorder.logs, logs);
    QCOMPARE(engine->lastError(), lastError);
    QVERIFY(!engine->_running);
    QVERIFY(!engine->_mgmt);
    // No bytes of the cut line stay in the splitter for the next connection.
    QCOMPARE(engine->m_mgmtLines.pending(), 0);

    FakeManagement next;
    recorder.logs.clear();
    // A second attach on the same engine must work and log only the new line.
    attach(*engine, next);
    next.send(">INFO:next\r\n");
    QTRY_COMPARE(recorder.logs, QStringList{"MGMT >INFO:next"});
}

void TestMacEngine::lateConnectionClosesOnceWritten_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("engine stopped before") << false;
    QTest::newRow("engine destroyed meanwhile") << true;
}

void TestMacEngine::lateConnectionClosesOnceWritten()
{
    // The connection stands only after the engine stopped: the daemon still hears the signal,
    // and the socket goes although the peer never closes its side.
    QFETCH(bool, destroyed);
    FakeManagement fake;
    // Without attach() the engine is not running. When the connection stands, the attempt reports
    // failure, yet still sends the opening commands and SIGTERM before closing.
    auto attempt = engine->_connectManagement(fake.port(), QStringLiteral("pw123"));
    if (destroyed) {
        // The engine is destroyed while the attempt is still pending; the socket must still finish
        // its writes and close.
        QVERIFY(!attempt.isReady());
        engine.reset();
    } else {
        QVERIFY(!awaitTask(std::move(attempt)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(fake.ended, 1000);
    QCOMPARE(fake.received, QByteArray("pw123\nstate on\nbytecount 1\nsignal SIGTERM\n"));
    // Neither case reports any stage.
    QCOMPARE(recorder.stages, QStringList());
}

void TestMacEngine::destroyingRunningEngineIsSilent()
{
    FakeManagement fake;
    attach(*engine, fake);
    // A real mirask* folder under the test's TMPDIR, with auto-removal off, so only the engine's
    // destruction can remove it.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/miraskXXXXXX"));
    folder.setAutoRemove(false);
    engine->_workDir = folder.path();
    engine->_logFile = folder.path() + QStringLiteral("/openvpn.log");
    fake.send(">STATE:1,CONNECTED,SUCCESS\r\n>BYTECOUNT:1,2\r\n");
    QTRY_VERIFY(!recorder.bytes.isEmpty());
    // Waiting for the opening bytecount command means the clear below starts after every opening
    // command.
    QTRY_VERIFY(fake.received.endsWith("bytecount 1\n"));
    fake.received.clear();

    // Destroying the engine sends SIGTERM, closes the socket and removes the folder, with no stage
    // callback and no further byte ticks.
    engine.reset();
    const auto ticks = recorder.bytes.size();
    QTRY_VERIFY_WITH_TIMEOUT(fake.ended, 1000);
    settle(300ms); // several ticks of a timer that would have outlived the engine
    QCOMPARE(recorder.stages, QStringList{"connected"});
    QCOMPARE(recorder.bytes.size(), ticks);
    QCOMPARE(fake.received, QByteArray("signal SIGTERM\n"));
    QVERIFY(!QFileInfo::exists(folder.path()));
}

void TestMacEngine::exitRequestDisconnects()
{
    FakeManagement fake;
    attach(*engine, fake);
    // The listener turns an exit request into a disconnect; the request's awaiter resumes only
    // once the stream has ended.
    engine->_exitListener = ExitRequests::listen([this] { return engine->disconnect(); });
    bool answered = false;
    auto quit = [&]() -> QCoro::Task<> {
        co_await ExitRequests::request();
        answered = true;
    };
    auto quitting = quit();
    QTRY_VERIFY(fake.received.endsWith("signal SIGTERM\n"));
    QVERIFY(!answered);
    fake.close();
    QTRY_VERIFY(answered);
    QCOMPARE(recorder.stages, (QStringList{"disconnecting", "disconnected"}));
}

void TestMacEngine::startFailures_data()
{
    QTest::addColumn<QString>("runner"); // script body; empty: no runner at all
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("lastError");

    // A missing runner gives only the prefix, and the check uses startsWith, so any text may
    // follow the colon.
    QTest::newRow("runner missing")
        << QString() << validProfile << "Could not start the VPN engine: ";
    // This stderr line from the runner maps to its own sentence. Other stderr text is trimmed and
    // added after the prefix, as the next row shows.
    QTest::newRow("prompt cancelled")
        << "echo '0:21: execution error: User canceled. (-128)' >&2; exit 1" << validProfile
        << "Administrator password was not given.";
    QTest::newRow("runner failed") << "echo '  it broke  ' >&2; exit 1" << validProfile
                                   << "Could not start the VPN engine: it broke";
    // A runner killed by a signal is checked only for the prefix.
    QTest::newRow("runner killed")
        << "kill -9 $$" << validProfile << "Could not start the VPN engine: ";
    // A refused directive stops the start before the runner is used; if the runner had run, it
    // would have created the MARK file.
    QTest::newRow("refused directive")
        << "touch \"$MARK\"" << validProfile + "up /bin/evil\n"
        << "The VPN profile contains a directive that is not allowed: up";
}

void TestMacEngine::startFailures()
{
    QFETCH(QString, runner);
    QFETCH(QString, profile);
    QFETCH(QString, lastError);

    const QString mark = scratch.path() + QStringLiteral("/runner-ran");
    // MARK tells the refused-directive runner script which file to create.
    qputenv("MARK", mark.toUtf8());
    const QString program = writeScript(scratch.path(), QStringLiteral("openvpn"), QString());
    const QString runnerPath = runner.isEmpty()
        ? scratch.path() + QStringLiteral("/no-such-runner")
        : writeScript(scratch.path(), QStringLiteral("runner"), runner);
    MacEngine::overrideProgramsForTests(QStringList{program}, runnerPath);

    QString failure;
    try {
        awaitTask(engine->connect(profile));
    } catch (const EngineError &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The EngineError text must start with the row's text and equal lastError().
    QVERIFY2(failure.startsWith(lastError), qPrintable(failure));
    QCOMPARE(engine->lastError(), failure);
    // Every failure reports connecting, then disconnected, and leaves no working folder.
    QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnected"}));
    QCOMPARE(workFolders(), QStringList());
    // Only the refused-directive row uses a different profile, and there the runner must not have
    // run.
    if (profile != validProfile)
        QVERIFY(!QFile::exists(mark));
    QFile::remove(mark);
}

void TestMacEngine::notFoundReportsOnlyDisconnected()
{
    MacEngine::overrideProgramsForTests(QStringList{scratch.path() + QStringLiteral("/none")},
                                        std::nullopt);
    // The program is not found, so the error comes before connecting is reported: only
    // disconnected appears, and no exit listener is installed.
    QVERIFY_THROWS_EXCEPTION(EngineError, awaitTask(engine->connect(validProfile)));
    QCOMPARE(
        engine->lastError(),
        QStringLiteral(
            "VPN engine not found. Reinstall MIRASK, or install it with: brew install openvpn"));
    QCOMPARE(recorder.stages, QStringList{"disconnected"});
    QVERIFY(!engine->_exitListener.has_value());
}

void TestMacEngine::startsThroughRunnerThenFindsNoManagement()
{
    // The runner copies the working folder aside so the test can look at what was written.
    const QString seen = scratch.path() + QStringLiteral("/seen");
    const QString program = writeScript(scratch.path(), QStringLiteral("openvpn"), QString());
    // The runner's second argument holds the script text. The runner saves it, copies the working
    // folder's files and records the folder's ls line under seen.
    const QString runner = writeScript(
        scratch.path(), QStringLiteral("runner"),
        QStringLiteral(
            "rm -rf '%1'; mkdir -p '%1'; printf '%s' \"$2\" > '%1/script'; "
            "cp -p \"$TMPDIR\"/mirask*/* '%1/'; ls -ld \"$TMPDIR\"/mirask* > '%1/folder'")
            .arg(seen));
    MacEngine::overrideProgramsForTests(QStringList{program}, runner);

    // Two rounds check that a second connect after a failure behaves the same as the first.
    for (int round = 0; round < 2; ++round) {
        recorder.stages.clear();
        QVERIFY_THROWS_EXCEPTION(EngineError, awaitTask(engine->connect(validProfile)));
        // The fake program does nothing, so every management attempt fails.
        QCOMPARE(engine->lastError(), QStringLiteral("Could not reach the VPN engine."));
        QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnected"}));
        QCOMPARE(workFolders(), QStringList());

        QFile script(seen + QStringLiteral("/script"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(script.readAll());
        QVERIFY2(source.startsWith(QStringLiteral("do shell script \"'") + program
                                   + QStringLiteral("' '--config' '")),
                 qPrintable(source));
        QVERIFY(source.endsWith(QStringLiteral("'--daemon'\" with administrator privileges")));

        QFile folder(seen + QStringLiteral("/folder"));
        QVERIFY(folder.open(QIODevice::ReadOnly));
        // drwx------ means only the owner can use the folder.
        QVERIFY2(folder.readAll().startsWith("drwx------"), "working folder is private");

        QFile password(seen + QStringLiteral("/mgmt.pw"));
        QVERIFY(password.open(QIODevice::ReadOnly));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-z]{12}$"))
                    .match(QString::fromLatin1(password.readAll()))
                    .hasMatch());
        namespace fs = std::filesystem;
        // The password file must be readable and writable by its owner only.
        QCOMPARE(fs::status(password.fileName().toStdString()).permissions(),
                 fs::perms::owner_read | fs::perms::owner_write);
        QFile config(seen + QStringLiteral("/session.ovpn"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(config.readAll()), validProfile);
        // The log file exists at start but is empty.
        QCOMPARE(QFileInfo(seen + QStringLiteral("/openvpn.log")).size(), 0);
    }
    // The exit-request listener is made once.
    QVERIFY(engine->_exitListener.has_value());
}

void TestMacEngine::stopWhileRunnerWaits_data()
{
    QTest::addColumn<bool>("quit"); // else a plain disconnect (a sign-out)

    QTest::newRow("quit") << true;
    QTest::newRow("disconnect") << false;
}

// The administrator prompt is still open when the user quits: the runner is ended (and with
// it the prompt), nothing starts, the folder goes, and the quit does not wait for the user.
void TestMacEngine::stopWhileRunnerWaits()
{
    QFETCH(bool, quit);
    const QString pidFile = scratch.path() + QStringLiteral("/runner-pid");
    const QString program = writeScript(scratch.path(), QStringLiteral("openvpn"), QString());
    const QString runner =
        writeScript(scratch.path(), QStringLiteral("runner"),
                    QStringLiteral("echo $$ > '%1'; exec sleep 600").arg(pidFile));
    MacEngine::overrideProgramsForTests(QStringList{program}, runner);

    bool failed = false;
    auto connecting = [&]() -> QCoro::Task<> {
        try {
            co_await engine->connect(validProfile);
        } catch (const EngineError &) {
            failed = true;
        }
    }();
    // The test waits until the runner has written its PID.
    QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    // /proc/<pid> exists while the process lives, so its absence afterwards shows the runner was
    // ended.
    const QString prompt = QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll().trimmed());

    QElapsedTimer clock;
    clock.start();
    if (quit) {
        engine->_exitListener = ExitRequests::listen([this] { return engine->disconnect(); });
        awaitTask(ExitRequests::request());
    } else {
        awaitTask(engine->disconnect());
    }
    // The stop must take under 3 s although the runner would sleep for 600 s.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // The pending connect must fail with EngineError.
    QVERIFY(failed);
    QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnecting", "disconnected"}));
    QVERIFY(!QFileInfo::exists(prompt));
    QCOMPARE(workFolders(), QStringList());
    QFile::remove(pidFile);
}

QTEST_GUILESS_MAIN(TestMacEngine)
#include "test_mac_engine.moc"
