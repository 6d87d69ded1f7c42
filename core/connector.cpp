/*
 * Runs the VPN engine as a process-wide singleton and publishes its state to QML: stage, rate
 * stats, rate histories, the real address and the public address seen from outside. init creates
 * the engine once and starts its preparation, after which connect and disconnect forward to it.
 * Stage and byte reports, handled by _handleStage and _handleBytes, reset stats and start
 * public-address checks. _refreshIp tells whether the tunnel carries traffic by comparing the
 * echoed address with the stored real one, and a round counter lets only the newest check write.
 * Server names are resolved once per host, with concurrent callers sharing the result, and a
 * static Seams replaces engine, clock, timing and sleep in tests.
 */
#include "connector.h"

#include "endpoints.h"
#include "http_client.h"
#include "name_resolver.h"
#include "platform_services.h"
#include "reply_decoder.h"

#include "precise_sleep.h"
#include <QJSEngine>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Compared with the engine's stage reports; only these two stages trigger resets and address
// checks.
const QString disconnected = QStringLiteral("disconnected");
const QString connected = QStringLiteral("connected");
const QString realIpKey = QStringLiteral("real_ip");
// _push keeps at most this many samples per history, dropping the oldest.
constexpr qsizetype historyLength = 60;

// Empty members mean the real behaviour: createEngine, the steady timer, preciseSleep; the timing
// is always read from here.
struct Seams
{
    Connector::EngineFactory engineFactory;
    std::function<qint64()> clock;
    Connector::Timing timing;
    Connector::Sleep sleep;
};

Seams &seams()
{
    static Seams current;
    return current;
}

// Every wait in this file goes through here, so a test sleep replaces them all.
QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    if (seams().sleep)
        co_await seams().sleep(duration);
    else
        co_await preciseSleep(duration);
}

} // namespace

Connector *Connector::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

Connector *Connector::instance()
{
    static Connector *connector = new Connector;
    return connector;
}

qint64 Connector::now()
{
    // A test clock wins; otherwise milliseconds since the first call to now.
    if (seams().clock)
        return seams().clock();
    // Rates need elapsed time, not the wall clock, which may jump.
    static QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return steady.elapsed();
}

// ---- observable values -----------------------------------------------------------------

void Connector::setStage(const QString &stage)
{
    // Each setter notifies only on a real change, so listeners get no repeated notifications for
    // the same value.
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit stageChanged(m_stage);
}

void Connector::setStats(std::shared_ptr<const Stats> stats)
{
    // Compares pointers, not contents; _handleBytes always builds a new sample, so every report
    // notifies even when the numbers repeat.
    if (stats == m_stats)
        return;
    m_stats = std::move(stats);
    emit statsChanged();
}

void Connector::setHistories(History down, History up)
{
    // History is a shared pointer, so this compares identity; _push always returns a new list, so
    // both signals fire on every byte report.
    if (down != m_downHistory) {
        m_downHistory = std::move(down);
        emit downHistoryChanged();
    }
    if (up != m_upHistory) {
        m_upHistory = std::move(up);
        emit upHistoryChanged();
    }
}

void Connector::setRealIp(const QString &address)
{
    if (address == m_realIp)
        return;
    m_realIp = address;
    emit realIpChanged(m_realIp);
}

void Connector::setPublicIp(const QString &address)
{
    if (address == m_publicIp)
        return;
    m_publicIp = address;
    emit publicIpChanged(m_publicIp);
}

// ---- connecting ------------------------------------------------------------------------

void Connector::init()
{
    Connector &d = *instance();
    // Later calls, including the one in every connect, return here, so the engine is created only
    // once.
    if (d._ready)
        return;
    // Not awaited: it runs until its first suspension and finishes on its own, possibly after the
    // first address check has started.
    _loadRealIp();
    // The application keeps no log of its own.
    const VpnEngine::LogCallback ignore = [](const QString &) {};
    // A test factory receives the two report handlers directly; the real engine gets only the log
    // callback here.
    d._engine = seams().engineFactory
        ? seams().engineFactory(&Connector::_handleStage, &Connector::_handleBytes, ignore)
        : createEngine(ignore);
    d._ready = true;
    // Not awaited, so init returns while the engine prepares.
    prepareThenCheck();
}

QCoro::Task<> Connector::prepareThenCheck()
{
    try {
        // A failed preparation is ignored; the address check runs either way.
        co_await instance()->_engine->prepare();
    } catch (...) {
    }
    _refreshIp();
}

QCoro::Task<> Connector::connect(Profile profile)
{
    Connector &d = *instance();
    // A second connect while one is in progress is dropped without error.
    if (d._busy)
        co_return;
    d._busy = true;
    try {
        init();
        // Switching to a different profile first disconnects and waits switchPause; reconnecting
        // the same profile name skips that.
        if (d._active && *d._active != profile.name)
            co_await _disconnectAndWait();
    } catch (...) {
        // Clearing the flag before rethrowing keeps a failed init or disconnect from blocking
        // every later connect.
        d._busy = false;
        throw;
    }
    // Set before the engine starts, so isActive already holds during the attempt.
    d._active = profile.name;
    _resetStats();
    try {
        co_await d._engine->connect(profile.ovpn);
    } catch (...) {
        // The engine keeps its own message; the stage shows the failed start.
        d._active.reset();
    }
    d._busy = false;
}

QCoro::Task<> Connector::_disconnectAndWait()
{
    co_await instance()->_engine->disconnect();
    // The pause gives the engine time after the disconnect before the next connect begins.
    co_await pause(seams().timing.switchPause);
}

void Connector::disconnect()
{
    Connector &d = *instance();
    if (d._ready)
        d._engine->disconnect(); // runs on by itself
}

bool Connector::isActive(const Profile &profile)
{
    // Matches by name, so two profiles sharing a name both count as active.
    return instance()->_active == profile.name;
}

// ---- engine reports --------------------------------------------------------------------

void Connector::_handleStage(const QString &stage)
{
    Connector &d = *instance();
    // Captured before setStage so that only the transition into "connected" resets stats; a
    // repeated "connected" report does not restart the address check.
    const QString previous = d.m_stage;
    d.setStage(stage);
    if (stage == connected && previous != connected) {
        _resetStats();
        _refreshIp();
    } else if (stage == disconnected) {
        // Any other stage only updates the stage; "disconnected" also forgets the active profile.
        d._active.reset();
        _resetStats();
        _refreshIp();
    }
}

void Connector::_handleBytes(qint64 bytesIn, qint64 bytesOut, const std::optional<QString> &time)
{
    Connector &d = *instance();
    // The last connection time reported is kept and reused by reports that carry none.
    if (time)
        d._lastTime = time;
    const qint64 at = now();
    double down = 0;
    double up = 0;
    // The first report after a reset only sets the baseline, so its rates are 0. With a later one,
    // 1,048,576 more bytes over 2 s gives 1048576 / 1024 / 2 = 512 KiB/s. Intervals of 0.2 s or
    // less give 0 but still move the baseline, and falling counters clamp to 0.
    if (d._lastAt) {
        const double interval = double(at - *d._lastAt) / 1000.0;
        if (interval > 0.2) {
            down = std::max(0.0, double(bytesIn - d._lastIn) / 1024.0 / interval);
            up = std::max(0.0, double(bytesOut - d._lastOut) / 1024.0 / interval);
        }
    }
    d._lastIn = bytesIn;
    d._lastOut = bytesOut;
    d._lastAt = at;
    auto sample = std::make_shared<Stats>();
    sample->down = down;
    sample->up = up;
    sample->bytesIn = bytesIn;
    sample->bytesOut = bytesOut;
    sample->time = d._lastTime.value_or(QString());
    d.setStats(std::move(sample));
    d.setHistories(_push(d.m_downHistory, down), _push(d.m_upHistory, up));
}

Connector::History Connector::_push(const History &list, double rate)
{
    // Builds a new list, so a reader holding the previous pointer keeps an unchanged list; at 61
    // entries the oldest one is removed.
    QList<double> next = *list;
    next.append(rate);
    if (next.size() > historyLength)
        next.remove(0, next.size() - historyLength);
    return std::make_shared<const QList<double>>(std::move(next));
}

void Connector::_resetStats()
{
    Connector &d = *instance();
    d._lastIn = 0;
    d._lastOut = 0;
    d._lastAt.reset();
    d.setStats(Stats::zero());
    d.setHistories(std::make_shared<const QList<double>>(),
                   std::make_shared<const QList<double>>());
}

// ---- public addresses ------------------------------------------------------------------

QCoro::Task<> Connector::_refreshIp()
{
    Connector &d = *instance();
    // Any later call bumps the round, and superseded then makes this check stop without writing
    // anything.
    const int round = ++d._ipRound;
    const Connector::Timing timing = seams().timing;
    auto superseded = [&d, round] { return d._ipRound != round || d.m_stage != connected; };

    if (d.m_stage == connected) {
        d.setPublicIp(QStringLiteral("Checking..."));
        // Up to tunnelChecks fetches: the first after firstTunnelCheck, then nextTunnelCheck
        // apart, with supersession checked after every await.
        for (int attempt = 0; attempt < timing.tunnelChecks; ++attempt) {
            co_await pause(attempt == 0 ? timing.firstTunnelCheck : timing.nextTunnelCheck);
            if (superseded())
                co_return;
            const std::optional<QString> address = co_await _fetchIp();
            if (superseded())
                co_return;
            // The tunnel is up once the world sees an address other than our own.
            if (address && *address != d.m_realIp) {
                d.setPublicIp(*address);
                co_return;
            }
        }
        // No attempt saw an address other than the real one.
        d.setPublicIp(QStringLiteral("Unknown"));
        co_return;
    }

    // Outside a tunnel the echoed address is the real one; it is stored for later comparisons.
    const std::optional<QString> address = co_await _fetchIp();
    // Dropped if a newer round started or the tunnel came up during the fetch.
    if (d._ipRound != round || d.m_stage == connected)
        co_return;
    if (!address) {
        // A failed fetch shows the last known real address.
        d.setPublicIp(d.m_realIp);
        co_return;
    }
    d.setRealIp(*address);
    d.setPublicIp(*address);
    try {
        // A failed store write only loses the address for the next start.
        co_await PlatformServices::secureStore().write(realIpKey, *address);
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> Connector::_fetchIp()
{
    try {
        const QUrl url(Endpoints::current().addressEcho + QStringLiteral("?format=json"));
        // Bounded by echoLimit; every failure, including a missing or non-string "ip", ends as
        // none.
        const HttpReply reply = co_await HttpClient::get(url, {}, seams().timing.echoLimit);
        if (reply.status != 200)
            co_return std::nullopt;
        const Json data = ReplyDecoder::json(reply.contentType, reply.body);
        const Json *ip = JsonRules::member(data, "ip");
        if (ip && ip->is_string())
            co_return QString::fromStdString(ip->get<std::string>());
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<> Connector::_loadRealIp()
{
    try {
        const std::optional<QString> stored =
            co_await PlatformServices::secureStore().read(realIpKey);
        // An empty stored value is ignored.
        if (stored && !stored->isEmpty())
            instance()->setRealIp(*stored);
    } catch (...) {
    }
}

// ---- servers ---------------------------------------------------------------------------

QString Connector::parseServer(const QString &configuration)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // The first "remote" line wins: "remote host 1194 udp" gives "host:1194", "remote host" gives
    // "host", and no such line gives "-".
    for (const QString &raw : configuration.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("remote ")))
            continue;
        const QStringList words = line.split(whiteSpace);
        if (words.size() >= 3)
            return words[1] + QLatin1Char(':') + words[2];
        return words.value(1);
    }
    return QStringLiteral("-");
}

QString Connector::serverHost(const QString &configuration)
{
    const QString server = parseServer(configuration);
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    if (server.count(QLatin1Char(':')) == 1 && colon > 0)
        return server.left(colon);
    return server;
}

QCoro::Task<QString> Connector::serverIp(QString configuration)
{
    Connector &d = *instance();
    const QString host = serverHost(configuration);
    // Emplaced before resolveServer starts, because it reads this entry; later callers for the
    // host await the same pending result.
    auto found = d._serverIps.find(host);
    std::shared_ptr<SharedResult<QString>> pending;
    if (found != d._serverIps.end()) {
        pending = found->second;
    } else {
        pending = std::make_shared<SharedResult<QString>>();
        d._serverIps.emplace(host, pending);
        resolveServer(host);
    }
    co_return co_await pending->get();
}

QCoro::Task<> Connector::resolveServer(QString host)
{
    Connector &d = *instance();
    const std::shared_ptr<SharedResult<QString>> pending = d._serverIps.at(host);
    std::optional<QString> address;
    // "-" and literal addresses skip the lookup.
    if (host == QLatin1String("-") || NameResolver::isAddress(host))
        address = host;
    else
        address = co_await NameResolver::firstAddress(host, seams().timing.resolveLimit);
    if (!address) {
        // Forget the failure so that the next caller tries again; this one sees the name.
        const auto current = d._serverIps.find(host);
        // Erased only if the entry is still this one, since a reset may have cleared or replaced
        // it meanwhile.
        if (current != d._serverIps.end() && current->second == pending)
            d._serverIps.erase(current);
    }
    // Every waiter gets the address, or the host name itself when resolving failed.
    pending->set(address.value_or(host));
}

// ---- tests -----------------------------------------------------------------------------

void Connector::overrideForTests(EngineFactory factory, std::function<qint64()> clock,
                                 const Timing &timing, Sleep sleep)
{
    // All four seams are replaced together; the engine factory matters only before init creates
    // the engine.
    seams() = Seams{std::move(factory), std::move(clock), timing, std::move(sleep)};
}

void Connector::resetForTests()
{
    Connector &d = *instance();
    ++d._ipRound; // stops any check under way
    d._engine.reset();
    d._ready = false;
    d._busy = false;
    d._active.reset();
    d._lastIn = 0;
    d._lastOut = 0;
    d._lastAt.reset();
    d._lastTime.reset();
    d._serverIps.clear();
    d.setStage(disconnected);
    d.setStats(Stats::zero());
    d.setHistories(std::make_shared<const QList<double>>(),
                   std::make_shared<const QList<double>>());
    d.setRealIp(QStringLiteral("..."));
    d.setPublicIp(QStringLiteral("..."));
}
