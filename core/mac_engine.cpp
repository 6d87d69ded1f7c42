#include "mac_engine.h"

#include "errors.h"
#include "exit_requests.h"
#include "log_tail.h"
#include "profile_guard.h"

#include <QCoreApplication>
#include "precise_sleep.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <filesystem>

namespace {

const QString stageConnecting = QStringLiteral("connecting");
const QString stageConnected = QStringLiteral("connected");
const QString stageDisconnecting = QStringLiteral("disconnecting");
const QString stageDisconnected = QStringLiteral("disconnected");

#ifdef Q_OS_MACOS
QString builtInRunner()
{
    return QStringLiteral("/usr/bin/osascript");
}
#else
// Our own stand-in for osascript, at the same place relative to the program in the build
// folder and once installed (libexec beside bin), so that an installed Mirask never runs a
// runner of the build that made it.
QString builtInRunner()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(MIRASK_ADMIN_RUNNER));
}
#endif

MacEngine::Timing &timing()
{
    static MacEngine::Timing current;
    return current;
}

std::optional<QStringList> &searchPathsOverride()
{
    static std::optional<QStringList> paths;
    return paths;
}

std::optional<QString> &runnerOverride()
{
    static std::optional<QString> runner;
    return runner;
}

// Stops a timer now and deletes it once control is back in the event loop: it may be the
// timer whose signal is running.
void dropTimer(std::unique_ptr<QTimer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    timer.release()->deleteLater();
}

std::unique_ptr<QTimer> startTimer(QObject *context, std::chrono::milliseconds interval,
                                   bool singleShot, std::function<void()> onTimeout)
{
    auto timer = std::make_unique<QTimer>();
    // Coarse timers may fire early, and the first tick must read a whole second.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    QObject::connect(timer.get(), &QTimer::timeout, context, std::move(onTimeout));
    timer->start();
    return timer;
}

// Sends the last bytes on a management connection we no longer read, then closes it as soon
// as they are out (not when the peer closes its side); the socket deletes itself then.
void sendAndClose(std::unique_ptr<QTcpSocket> socket, const QByteArray &bytes)
{
    QTcpSocket *last = socket.release();
    QObject::connect(last, &QAbstractSocket::disconnected, last, &QObject::deleteLater);
    last->write(bytes); // a write error is ignored
    last->disconnectFromHost();
    if (last->state() == QAbstractSocket::UnconnectedState)
        last->deleteLater(); // it was closed already: no disconnected() to come
}

// Writes a private file (mode 600 from the start) in one go.
void writePrivateFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(content) != content.size() || !file.flush())
        throw Failure("cannot write " + path.toStdString() + ": "
                      + file.errorString().toStdString());
}

// Runs a program to its end; false when it could not be started at all.
QCoro::Task<bool> runToEnd(QProcess &process, const QString &program, const QStringList &args)
{
    Completion ended;
    QObject::connect(&process, &QProcess::finished, &ended, [&ended] { ended.complete(); });
    QObject::connect(&process, &QProcess::errorOccurred, &ended,
                     [&ended](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             ended.complete();
                     });
    process.start(program, args);
    // A program that cannot be found fails inside start() already.
    if (process.state() != QProcess::NotRunning)
        co_await ended.wait(std::chrono::milliseconds(-1));
    co_return process.error() != QProcess::FailedToStart;
}

} // namespace

MacEngine::MacEngine(StageCallback stage, BytesCallback bytes, LogCallback log)
    : VpnEngine(std::move(stage), std::move(bytes), std::move(log))
{
}

MacEngine::~MacEngine()
{
    if (_exitListener)
        ExitRequests::remove(*_exitListener);
    // Quietly: no callback runs from here on. The socket must not report its own end into
    // members that are already gone, and a daemon still on the line is told to stop.
    if (_mgmt) {
        QObject::disconnect(_mgmt.get(), nullptr, &m_context, nullptr);
        sendAndClose(std::move(_mgmt), "signal SIGTERM\n");
    }
    _cleanup();
}

QCoro::Task<> MacEngine::prepare()
{
    co_return;
}

// ---- programs and command line ---------------------------------------------------------

QString MacEngine::resourceOpenVpn()
{
    const QString executable =
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString folder = QFileInfo(executable).absolutePath();
    return QFileInfo(folder).absolutePath() + QStringLiteral("/Resources/openvpn/openvpn");
}

QStringList MacEngine::searchPaths()
{
    if (searchPathsOverride())
        return *searchPathsOverride();
    QStringList paths{
        resourceOpenVpn(),
        QStringLiteral("/opt/homebrew/sbin/openvpn"),
        QStringLiteral("/opt/homebrew/opt/openvpn/sbin/openvpn"),
        QStringLiteral("/usr/local/sbin/openvpn"),
        QStringLiteral("/usr/local/opt/openvpn/sbin/openvpn"),
    };
#ifndef Q_OS_MACOS
    paths << QStringLiteral("/usr/sbin/openvpn"); // the distribution's package
#endif
    return paths;
}

std::optional<QString> MacEngine::findOpenVpn()
{
    for (const QString &path : searchPaths()) {
        std::error_code error;
        const bool exists = std::filesystem::exists(path.toStdString(), error);
        if (error && error != std::errc::no_such_file_or_directory)
            throw Failure("Cannot check existence of file: " + path.toStdString());
        if (exists)
            return path;
    }
    return std::nullopt;
}

QString MacEngine::adminRunner()
{
    return runnerOverride() ? *runnerOverride() : builtInRunner();
}

QString MacEngine::_sh(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString MacEngine::_as(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return escaped;
}

QStringList MacEngine::commandWords(const QString &program, const QString &workDir, quint16 port)
{
    return {
        program,
        QStringLiteral("--config"),
        workDir + QStringLiteral("/session.ovpn"),
        QStringLiteral("--cd"),
        workDir,
        QStringLiteral("--management"),
        QStringLiteral("127.0.0.1"),
        QString::number(port),
        workDir + QStringLiteral("/mgmt.pw"),
        QStringLiteral("--management-hold"),
        QStringLiteral("--log"),
        workDir + QStringLiteral("/openvpn.log"),
        QStringLiteral("--daemon"),
    };
}

QString MacEngine::shellCommand(const QString &program, const QString &workDir, quint16 port)
{
    const QStringList words = commandWords(program, workDir, port);
    QStringList quoted;
    for (const QString &word : words)
        quoted << _sh(word);
    QString command = quoted.join(QLatin1Char(' '));
    // A program shipped with the app may carry the download quarantine attribute.
    if (program == resourceOpenVpn())
        command = QStringLiteral("/usr/bin/xattr -d com.apple.quarantine ") + _sh(program)
            + QStringLiteral(" 2>/dev/null; ") + command;
    return command;
}

QString MacEngine::adminScript(const QString &shellCommand)
{
    return QStringLiteral("do shell script \"") + _as(shellCommand)
        + QStringLiteral("\" with administrator privileges");
}

QString MacEngine::_fmt(std::chrono::milliseconds elapsed)
{
    const qint64 seconds = std::max<qint64>(0, elapsed.count() / 1000);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':')
        + two(seconds % 60);
}

QString MacEngine::makePassword()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Reject the top of the range so that every digit is exactly as likely.
    constexpr quint32 limit = quint32(0x100000000ULL / 36 * 36);
    QString password;
    while (password.size() < 12) {
        const quint32 value = QRandomGenerator::system()->generate();
        if (value < limit)
            password += QLatin1Char(digits[value % 36]);
    }
    return password;
}

void MacEngine::overrideTimingForTests(const Timing &value)
{
    timing() = value;
}

void MacEngine::overrideProgramsForTests(std::optional<QStringList> searchPaths,
                                         std::optional<QString> adminRunner)
{
    searchPathsOverride() = std::move(searchPaths);
    runnerOverride() = std::move(adminRunner);
}

QCoro::Task<quint16> MacEngine::_freePort()
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw Failure("no free port: " + listener.errorString().toStdString());
    const quint16 port = listener.serverPort();
    listener.close();
    co_return port;
}

// ---- connect ---------------------------------------------------------------------------

void MacEngine::failStart(const QString &message)
{
    m_lastError = message;
    endStartPhase();
    onStage(stageDisconnected);
    throw EngineError(message.toStdString());
}

void MacEngine::endStartPhase()
{
    m_starting = false;
    m_runner = nullptr;
    if (const std::shared_ptr<Completion> ended = std::exchange(m_startEnded, nullptr))
        ended->complete();
}

QCoro::Task<> MacEngine::connect(QString configuration)
{
    if (_running)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;

    std::optional<QString> program;
    try {
        program = findOpenVpn();
    } catch (const Failure &e) {
        failStart(QStringLiteral("Could not start the VPN engine: ") + QString::fromUtf8(e.what()));
    }
    if (!program)
        failStart(QStringLiteral(
            "VPN engine not found. Reinstall MIRASK, or install it with: brew install openvpn"));

    _stopping = false;
    m_lastError.clear();
    _bytesIn = 0;
    _bytesOut = 0;
    m_starting = true;
    m_startEnded = std::make_shared<Completion>();
    onStage(stageConnecting);
    if (!_exitListener)
        _exitListener = ExitRequests::listen([this] { return disconnect(); });

    // The guard judges exactly the bytes that OpenVPN will read.
    const QByteArray profile = configuration.toUtf8();
    if (const auto refused = ProfileGuard::refusal(profile))
        failStart(*refused);

    QString password;
    quint16 port = 0;
    try {
        // mkdtemp: a new folder only we can enter, before any file is written.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/miraskXXXXXX"));
        if (!folder.isValid())
            throw Failure("cannot create a working folder: " + folder.errorString().toStdString());
        folder.setAutoRemove(false);
        _workDir = folder.path();

        writePrivateFile(*_workDir + QStringLiteral("/session.ovpn"), profile);
        password = makePassword();
        const QString passwordFile = *_workDir + QStringLiteral("/mgmt.pw");
        writePrivateFile(passwordFile, password.toLatin1());
        QProcess chmod;
        const QStringList chmodArgs{QStringLiteral("600"), passwordFile};
        co_await runToEnd(chmod, QStringLiteral("/bin/chmod"), chmodArgs);
        if (alive.expired())
            co_return;

        _logFile = *_workDir + QStringLiteral("/openvpn.log");
        writePrivateFile(*_logFile, {});
        _logPos = 0;
        port = co_await _freePort();
    } catch (const Failure &e) {
        _cleanup();
        failStart(QStringLiteral("Could not start the VPN engine: ") + QString::fromUtf8(e.what()));
    }

    // A stop asked while the folder was made: nothing has been started.
    if (_stopping) {
        _cleanup();
        failStart(QStringLiteral("Could not reach the VPN engine."));
    }

    // The runner's standard input stays open while it runs: closing it asks for the stop
    // also once it has become root, where our signal no longer reaches it.
    QProcess runner;
    m_runner = &runner;
    const QStringList runnerArgs{QStringLiteral("-e"),
                                 adminScript(shellCommand(*program, *_workDir, port))};
    const bool started = co_await runToEnd(runner, adminRunner(), runnerArgs);
    if (alive.expired())
        co_return;
    m_runner = nullptr;
    if (!started) {
        _cleanup();
        failStart(QStringLiteral("Could not start the VPN engine: ") + runner.errorString());
    }
    if (runner.exitStatus() != QProcess::NormalExit || runner.exitCode() != 0) {
        _cleanup();
        const QString reason = QString::fromUtf8(runner.readAllStandardError()).trimmed();
        failStart(reason.contains(QLatin1String("-128"))
                      ? QStringLiteral("Administrator password was not given.")
                      : QStringLiteral("Could not start the VPN engine: ") + reason);
    }
    // Our runner names the folder that root OpenVPN uses; the system's says nothing.
    const QString answer = QString::fromUtf8(runner.readAllStandardOutput()).trimmed();
    if (QDir::isAbsolutePath(answer) && !answer.contains(QLatin1Char('\n'))
        && QFileInfo(answer).isDir()) {
        m_rootDir = answer;
        _logFile = answer + QStringLiteral("/openvpn.log");
    }

    // OpenVPN runs as a root daemon from here on.
    _running = true;
    _exited = std::make_shared<Completion>();
    _logTimer = startTimer(&m_context, timing().logPoll, false, [this] { _readLog(); });
    _connectTimer =
        startTimer(&m_context, timing().connectTimeout, true, [this] { onConnectTimeout(); });
    endStartPhase();

    const bool reached = co_await _connectManagement(port, password);
    if (alive.expired() || reached)
        co_return;
    // Not reached, or a stop was asked first: the OpenVPN of this start must not stay in
    // its hold.
    co_await waitForRootSide(true);
    if (alive.expired())
        co_return;
    _readLog();
    if (m_lastError.isEmpty())
        m_lastError = QStringLiteral("Could not reach the VPN engine.");
    _onExit();
    throw EngineError(m_lastError.toStdString());
}

void MacEngine::tellRootSide(const char *word) const
{
    if (!m_rootDir)
        return;
    QFile control(*m_rootDir + QStringLiteral("/control"));
    if (control.open(QIODevice::WriteOnly | QIODevice::Append))
        control.write(QByteArray(word) + '\n'); // a failure leaves only the supervisor's limit
}

QCoro::Task<> MacEngine::waitForRootSide(bool askToStop)
{
    if (!m_rootDir)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    const QString folder = *m_rootDir;
    if (askToStop)
        tellRootSide("stop");
    QElapsedTimer waited;
    waited.start();
    const QString running = folder + QStringLiteral("/running");
    while (QFileInfo::exists(running) && waited.elapsed() < timing().disconnectLimit.count()) {
        co_await preciseSleep(std::chrono::milliseconds(50));
        if (alive.expired())
            co_return;
    }
}

void MacEngine::onConnectTimeout()
{
    if (_uptime)
        return;
    if (m_lastError.isEmpty())
        m_lastError = QStringLiteral("Timed out connecting to the VPN server.");
    disconnect(); // runs on by itself; it never fails
}

// ---- management interface --------------------------------------------------------------

QCoro::Task<bool> MacEngine::_connectManagement(quint16 port, QString password)
{
    const std::weak_ptr<bool> alive = m_alive;
    const Timing limits = timing();
    for (int attempt = 0; attempt < limits.managementAttempts; ++attempt) {
        // A stop with a root side: it ends OpenVPN. Without one the management interface is
        // the only way to reach OpenVPN, so the attempts go on to deliver the stop.
        if (_stopping && m_rootDir)
            co_return false;
        auto socket = std::make_unique<QTcpSocket>();
        // Whichever comes first: a refused port is reported at once, not at the limit.
        Completion settled;
        QObject::connect(socket.get(), &QAbstractSocket::connected, &settled,
                         [&settled] { settled.complete(); });
        QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &settled,
                         [&settled] { settled.complete(); });
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        co_await settled.wait(limits.attemptLimit);
        const bool connected = socket->state() == QAbstractSocket::ConnectedState;
        if (connected) {
            const QByteArray opening = password.toUtf8() + "\nstate on\nbytecount 1\n";
            if (alive.expired() || !_running) {
                // The connection ended on our side meanwhile, or the engine is gone: the root
                // daemon still has to stop.
                sendAndClose(std::move(socket), opening + "signal SIGTERM\n");
                co_return false;
            }
            _mgmt = std::move(socket);
            m_mgmtLines = LineSplitter();
            QObject::connect(_mgmt.get(), &QIODevice::readyRead, &m_context,
                             [this] { onManagementBytes(); });
            QObject::connect(_mgmt.get(), &QAbstractSocket::disconnected, &m_context,
                             [this] { onManagementEnd(); });
            _mgmt->write(opening);
            tellRootSide("managed");
            // A disconnect asked while this attempt ran: the daemon has no other way to hear it.
            if (_stopping)
                _mgmt->write("signal SIGTERM\n");
            co_return true;
        }
        socket->abort();
        if (alive.expired())
            co_return false;
        co_await preciseSleep(limits.attemptPause);
        if (alive.expired())
            co_return false;
    }
    co_return false;
}

void MacEngine::onManagementBytes()
{
    if (_mgmt)
        onManagementData(_mgmt->readAll());
}

void MacEngine::onManagementData(QByteArrayView bytes)
{
    const QList<QByteArray> lines = m_mgmtLines.feed(bytes);
    for (const QByteArray &line : lines) {
        if (!_mgmt)
            return;
        onManagementLine(line);
    }
}

void MacEngine::onManagementEnd()
{
    onManagementBytes();
    if (_mgmt) {
        if (const std::optional<QByteArray> last = m_mgmtLines.finish())
            onManagementLine(*last);
    }
    if (!m_rootDir) {
        _onExit();
        return;
    }
    // OpenVPN closes the connection as it ends: "disconnected" follows once it has ended.
    QObject::disconnect(_mgmt.get(), nullptr, &m_context, nullptr);
    [](MacEngine *self, std::weak_ptr<bool> alive) -> QCoro::Task<> {
        co_await self->waitForRootSide(false);
        if (!alive.expired())
            self->_onExit();
    }(this, m_alive);
}

void MacEngine::onManagementLine(const QByteArray &line)
{
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = strict.decode(line);
    if (!strict.hasError()) // a malformed line is an error on the stream: skipped
        _onMgmt(text);
}

void MacEngine::_onMgmt(const QString &line)
{
    if (line.startsWith(QLatin1Char('>')) && !line.startsWith(QLatin1String(">BYTECOUNT:")))
        onLog(QStringLiteral("MGMT ") + line);

    if (line.startsWith(QLatin1String(">HOLD:"))) {
        if (_mgmt)
            _mgmt->write("hold release\n");
    } else if (line.startsWith(QLatin1String(">BYTECOUNT:"))) {
        const QStringList fields = line.mid(11).split(QLatin1Char(','));
        if (fields.size() == 2) {
            bool ok = false;
            if (const qint64 in = fields[0].toLongLong(&ok); ok)
                _bytesIn = in;
            if (const qint64 out = fields[1].toLongLong(&ok); ok)
                _bytesOut = out;
        }
    } else if (line.startsWith(QLatin1String(">STATE:"))) {
        const QStringList fields = line.mid(7).split(QLatin1Char(','));
        if (fields.size() >= 2 && fields[1] == QLatin1String("CONNECTED"))
            _onConnected();
    } else if (line.startsWith(QLatin1String(">FATAL:"))) {
        m_lastError = line.mid(7);
    }
}

void MacEngine::_onConnected()
{
    if (_connectTimer)
        _connectTimer->stop();
    _uptime.emplace();
    _uptime->start();
    dropTimer(_statsTimer);
    _statsTimer = startTimer(&m_context, timing().statsTick, false, [this] {
        if (_uptime)
            onBytes(_bytesIn, _bytesOut, _fmt(std::chrono::milliseconds(_uptime->elapsed())));
    });
    onStage(stageConnected);
}

// ---- log tail --------------------------------------------------------------------------

void MacEngine::_readLog()
{
    if (!_logFile)
        return;
    QFile file(*_logFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 length = file.size();
    if (length <= _logPos || !file.seek(_logPos))
        return;
    const LogTail::Chunk chunk = LogTail::take(file.read(length - _logPos));
    _logPos += chunk.consumed; // before the lines are handled
    for (const QString &line : chunk.lines)
        _onLogLine(line);
}

void MacEngine::_onLogLine(const QString &line)
{
    if (line.isEmpty())
        return;
    onLog(line);
    if (const std::optional<QString> failure = LogTail::failure(line))
        m_lastError = *failure;
}

// ---- stop ------------------------------------------------------------------------------

QCoro::Task<> MacEngine::disconnect()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_starting) {
        // Remembered: the start ends the runner, or the OpenVPN it started, and fails.
        _stopping = true;
        onStage(stageDisconnecting);
        if (m_runner) {
            m_runner->closeWriteChannel();
            m_runner->terminate();
        }
        const std::shared_ptr<Completion> started = m_startEnded;
        co_await started->wait(timing().disconnectLimit);
        if (alive.expired() || !_running)
            co_return;
    } else {
        if (!_running)
            co_return;
        _stopping = true;
        onStage(stageDisconnecting);
        if (_mgmt)
            _mgmt->write("signal SIGTERM\n");
    }
    const std::shared_ptr<Completion> exited = _exited;
    if (co_await exited->wait(timing().disconnectLimit) || alive.expired())
        co_return;
    // OpenVPN did not end on our word: its root side ends it, then the connection is over.
    co_await waitForRootSide(true);
    if (!alive.expired())
        _onExit();
}

void MacEngine::_onExit()
{
    if (!_running)
        return;
    _running = false;
    _readLog();
    dropTimer(_logTimer);
    dropTimer(_connectTimer);
    dropTimer(_statsTimer);
    _uptime.reset();
    if (_mgmt) {
        QObject::disconnect(_mgmt.get(), nullptr, &m_context, nullptr);
        _mgmt->abort();
        _mgmt.release()->deleteLater(); // we may be inside one of its signals
    }
    m_mgmtLines = LineSplitter();
    _cleanup();
    if (!_stopping && m_lastError.isEmpty())
        m_lastError = QStringLiteral("VPN engine stopped unexpectedly.");
    _stopping = false;
    if (const std::shared_ptr<Completion> exited = std::exchange(_exited, nullptr))
        exited->complete();
    onStage(stageDisconnected);
}

void MacEngine::_cleanup()
{
    if (_workDir)
        QDir(*_workDir).removeRecursively();
    _workDir.reset();
    _logFile.reset();
    tellRootSide("done"); // the log is read: root's supervisor removes its folder
    m_rootDir.reset();
}
