#pragma once

#include "completion.h"
#include "line_splitter.h"
#include "vpn_engine.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

// Runs OpenVPN as a root daemon through the administrator-command runner and drives it over
// its management interface on loopback; tails its log for the lines that mean failure.
class MacEngine : public VpnEngine
{
public:
    // Every time limit of the engine. Tests may shorten them; the product uses the defaults.
    struct Timing
    {
        std::chrono::milliseconds connectTimeout{45'000};
        std::chrono::milliseconds disconnectLimit{6'000};
        int managementAttempts = 20;
        std::chrono::milliseconds attemptLimit{1'000};
        std::chrono::milliseconds attemptPause{500};
        std::chrono::milliseconds logPoll{500};
        std::chrono::milliseconds statsTick{1'000};
    };

    MacEngine(StageCallback stage, BytesCallback bytes, LogCallback log);
    ~MacEngine() override;

    QCoro::Task<> prepare() override;
    QCoro::Task<> connect(QString configuration) override;
    QCoro::Task<> disconnect() override;

    // The first OpenVPN program found on the search list, or none.
    static std::optional<QString> findOpenVpn();
    // The OpenVPN program kept in the application's resources.
    static QString resourceOpenVpn();
    static QStringList searchPaths();
    // The program that runs a shell command with administrator privileges.
    static QString adminRunner();

    // The 13 words of OpenVPN's start line, unquoted.
    static QStringList commandWords(const QString &program, const QString &workDir, quint16 port);
    // The shell command that starts OpenVPN (quoted words, optional quarantine prefix).
    static QString shellCommand(const QString &program, const QString &workDir, quint16 port);
    // The AppleScript source the runner is given.
    static QString adminScript(const QString &shellCommand);
    // A word quoted for a POSIX shell.
    static QString _sh(const QString &word);
    // Text escaped for the inside of an AppleScript string literal.
    static QString _as(const QString &text);
    // Connected time as "hh:mm:ss" (hours not capped).
    static QString _fmt(std::chrono::milliseconds elapsed);
    // 12 base-36 characters from the system's secure random source.
    static QString makePassword();

    // Test-only seams: shorter limits, another search list, another runner.
    static void overrideTimingForTests(const Timing &timing);
    static void overrideProgramsForTests(std::optional<QStringList> searchPaths,
                                         std::optional<QString> adminRunner);

private:
    friend class TestMacEngine;
    friend struct WhiteBox; // fuzz harnesses and benchmarks

    static QCoro::Task<quint16> _freePort();

    // Fails the start: records the text, reports "disconnected", throws it.
    [[noreturn]] void failStart(const QString &message);
    QCoro::Task<bool> _connectManagement(quint16 port, QString password);
    void onManagementBytes();
    // One piece of the stream, cut anywhere.
    void onManagementData(QByteArrayView bytes);
    void onManagementEnd();
    void onManagementLine(const QByteArray &line);
    void _onMgmt(const QString &line);
    void _onConnected();
    void _readLog();
    void _onLogLine(const QString &line);
    void _onExit();
    void _cleanup();
    void onConnectTimeout();
    // The start is over: OpenVPN runs, or it failed.
    void endStartPhase();
    // Waits, within the disconnect limit, until the root side has seen OpenVPN end; first
    // asks it to end OpenVPN when `askToStop`. Nothing to wait for without a root side.
    QCoro::Task<> waitForRootSide(bool askToStop);
    // Appends a word for the root side's supervisor ("managed", "stop", "done").
    void tellRootSide(const char *word) const;

    QObject m_context; // owner of timers and signal connections
    // Cleared when the engine goes: a step resumed after that stops at once.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<QTcpSocket> _mgmt;
    LineSplitter m_mgmtLines;
    std::unique_ptr<QTimer> _statsTimer;
    std::optional<QElapsedTimer> _uptime;
    qint64 _bytesIn = 0;
    qint64 _bytesOut = 0;
    bool _running = false;
    bool _stopping = false;
    std::shared_ptr<Completion> _exited;
    std::optional<QString> _workDir;
    std::optional<QString> _logFile;
    qint64 _logPos = 0;
    std::unique_ptr<QTimer> _logTimer;
    std::unique_ptr<QTimer> _connectTimer;
    std::optional<int> _exitListener;
    // From "connecting" until OpenVPN runs or the start failed; a disconnect meanwhile is
    // remembered in _stopping and ends the runner.
    bool m_starting = false;
    std::shared_ptr<Completion> m_startEnded;
    QProcess *m_runner = nullptr;
    // The folder our runner made as root for OpenVPN (log, control file), when it made one.
    std::optional<QString> m_rootDir;
};
