#pragma once

#include "profile.h"
#include "shared_result.h"
#include "stats.h"
#include "vpn_engine.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

class QJSEngine;
class QQmlEngine;
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The application-wide connection state: owns the one VPN engine, decides which profile is
// active, and publishes stage, traffic and addresses as observable values. Process-wide:
// the operations are static; the one instance carries the values and their signals.
class Connector : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString stage READ stage NOTIFY stageChanged FINAL)
    Q_PROPERTY(Stats stats READ stats NOTIFY statsChanged FINAL)
    Q_PROPERTY(QList<double> downHistory READ downHistory NOTIFY downHistoryChanged FINAL)
    Q_PROPERTY(QList<double> upHistory READ upHistory NOTIFY upHistoryChanged FINAL)
    Q_PROPERTY(QString realIp READ realIp NOTIFY realIpChanged FINAL)
    Q_PROPERTY(QString publicIp READ publicIp NOTIFY publicIpChanged FINAL)

public:
    using History = std::shared_ptr<const QList<double>>;
    using EngineFactory = std::function<std::unique_ptr<VpnEngine>(
        VpnEngine::StageCallback, VpnEngine::BytesCallback, VpnEngine::LogCallback)>;
    // A wait of the holder: the switch pause, the pauses between tunnel checks.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // Every wait of the holder. Tests may shorten them; the product uses the defaults.
    struct Timing
    {
        std::chrono::milliseconds switchPause{1'000}; // after disconnecting another profile
        std::chrono::milliseconds firstTunnelCheck{2'000};
        std::chrono::milliseconds nextTunnelCheck{3'000};
        int tunnelChecks = 8;
        std::chrono::milliseconds echoLimit{8'000};
        std::chrono::milliseconds resolveLimit{6'000};
    };

    static Connector *instance();
    // The QML singleton is the one instance; QML never owns it.
    static Connector *create(QQmlEngine *, QJSEngine *);

    // Makes the engine once; later calls return at once.
    static void init();
    // Connects a profile, switching from another active one; a second connect while one is
    // under way is ignored. A failed engine start is not passed on.
    static QCoro::Task<> connect(Profile profile);
    // Asks the engine to disconnect without waiting.
    static void disconnect();
    // Profiles are told apart by name.
    static bool isActive(const Profile &profile);

    // "host:port", the host alone, or "-" from the first "remote " line.
    static QString parseServer(const QString &configuration);
    static QString serverHost(const QString &configuration);
    // The server's address; one shared resolution per host; never fails.
    static QCoro::Task<QString> serverIp(QString configuration);

    // A new list: the values, then the rate, keeping the latest 60.
    static History _push(const History &list, double rate);

    QString stage() const { return m_stage; }
    Stats stats() const { return *m_stats; }
    std::shared_ptr<const Stats> statsSample() const { return m_stats; }
    QList<double> downHistory() const { return *m_downHistory; }
    QList<double> upHistory() const { return *m_upHistory; }
    History downHistorySample() const { return m_downHistory; }
    History upHistorySample() const { return m_upHistory; }
    QString realIp() const { return m_realIp; }
    QString publicIp() const { return m_publicIp; }

    // Test-only seams: a scripted engine, a clock in milliseconds, shorter waits (or waits
    // the test ends by hand), and a fresh state (any check still running stops at its next
    // test).
    static void overrideForTests(EngineFactory factory, std::function<qint64()> clock,
                                 const Timing &timing, Sleep sleep = {});
    static void resetForTests();

signals:
    void stageChanged(const QString &stage);
    void statsChanged();
    void downHistoryChanged();
    void upHistoryChanged();
    void realIpChanged(const QString &realIp);
    void publicIpChanged(const QString &publicIp);

private:
    friend std::unique_ptr<VpnEngine> createEngine(VpnEngine::LogCallback onLog);
    friend class TestConnector;

    Connector() = default;

    static void _handleStage(const QString &stage);
    static void _handleBytes(qint64 bytesIn, qint64 bytesOut, const std::optional<QString> &time);
    static void _resetStats();
    static QCoro::Task<> _refreshIp();
    static QCoro::Task<std::optional<QString>> _fetchIp();
    static QCoro::Task<> _loadRealIp();
    static QCoro::Task<> _disconnectAndWait();
    static QCoro::Task<> prepareThenCheck();
    static QCoro::Task<> resolveServer(QString host);
    static qint64 now();

    void setStage(const QString &stage);
    void setStats(std::shared_ptr<const Stats> stats);
    void setHistories(History down, History up);
    void setRealIp(const QString &address);
    void setPublicIp(const QString &address);

    QString m_stage = QStringLiteral("disconnected");
    std::shared_ptr<const Stats> m_stats = Stats::zero();
    History m_downHistory = std::make_shared<const QList<double>>();
    History m_upHistory = std::make_shared<const QList<double>>();
    QString m_realIp = QStringLiteral("...");
    QString m_publicIp = QStringLiteral("...");

    std::unique_ptr<VpnEngine> _engine;
    bool _ready = false;
    bool _busy = false;
    std::optional<QString> _active;
    int _ipRound = 0;
    qint64 _lastIn = 0;
    qint64 _lastOut = 0;
    std::optional<qint64> _lastAt; // milliseconds of the steady clock
    std::optional<QString> _lastTime;
    // One resolution per host that every caller shares.
    std::map<QString, std::shared_ptr<SharedResult<QString>>> _serverIps;
};
