/*
 * Turns one profile and the shared Connector's stage, traffic and addresses into properties for a
 * view. The constructor forwards Connector's signals to this object's own. setProfile and onStage
 * re-emit the groups that depend on the profile or the stage, then start a server look-up.
 * Look-ups run as coroutines, and only the newest one may set pevIp. The subclass decides the tap
 * action through powerAction, and tapPower only carries it out.
 */
#include "connection_view_state.h"

#include "core/connector.h"
#include "stats_screen_state.h"

#include <QPointer>
#include <functional>

namespace {

const QString connectedStage = QStringLiteral("connected");
const QString disconnectedStage = QStringLiteral("disconnected");

// Connector.connect reports no engine failure; anything else it throws ends here.
QCoro::Task<> connectQuietly(Profile profile)
{
    // The profile is taken by value, so the coroutine holds its own across the suspension; an
    // exception is only logged, so a tap never throws into the caller.
    try {
        co_await Connector::connect(std::move(profile));
    } catch (const std::exception &error) {
        qWarning("Connecting failed: %s", error.what());
    } catch (...) {
        qWarning("Connecting failed");
    }
}

// `done` runs only while `owner` still exists, so a callback that captures the owner's this is
// never called once the owner is destroyed.
QCoro::Task<> awaitServerIp(QPointer<QObject> owner, QString configuration,
                            std::function<void(const QString &)> done)
{
    const QString address = co_await Connector::serverIp(configuration);
    if (owner)
        done(address);
}

} // namespace

ConnectionViewState::ConnectionViewState(QObject *parent) : QObject(parent)
{
    Connector *connector = Connector::instance();
    connect(connector, &Connector::stageChanged, this, &ConnectionViewState::onStage);
    connect(connector, &Connector::statsChanged, this, &ConnectionViewState::sampleChanged);
    connect(connector, &Connector::downHistoryChanged, this,
            &ConnectionViewState::downHistoryChanged);
    connect(connector, &Connector::upHistoryChanged, this, &ConnectionViewState::upHistoryChanged);
    connect(connector, &Connector::realIpChanged, this, &ConnectionViewState::realIpChanged);
}

ConnectionViewState::Flags ConnectionViewState::flags(bool active, const QString &stage)
{
    Flags f;
    f.active = active;
    // Example: active with stage "connecting" gives busy only; an inactive profile gives all three
    // false whatever the stage.
    f.connected = active && stage == connectedStage;
    f.busy = active && stage != connectedStage && stage != disconnectedStage;
    return f;
}

ConnectionViewState::Flags ConnectionViewState::flags() const
{
    const Connector *connector = Connector::instance();
    return flags(Connector::isActive(m_profile), connector->stage());
}

void ConnectionViewState::setProfile(const Profile &profile)
{
    // An equal profile returns before anything notifies or a new look-up starts.
    if (profile == m_profile)
        return;
    m_profile = profile;
    m_server = Connector::parseServer(profile.ovpn);
    // pevIp shows the host taken from the configuration until a look-up replaces it.
    m_pevIp = Connector::serverHost(profile.ovpn);
    emit profileChanged();
    emit stageChanged();
    emit sampleChanged();
    emit downHistoryChanged();
    emit upHistoryChanged();
    emit pevIpChanged();
    lookUpServer();
}

void ConnectionViewState::onStage()
{
    emit stageChanged();
    emit sampleChanged();
    emit downHistoryChanged();
    emit upHistoryChanged();
    lookUpServer();
}

void ConnectionViewState::lookUpServer()
{
    // Each call takes a new number, so an earlier look-up that finishes later no longer matches
    // m_lookups and is dropped.
    const int lookup = ++m_lookups;
    awaitServerIp(this, m_profile.ovpn, [this, lookup](const QString &address) {
        // Only the latest look-up decides (the profile may have been replaced since).
        if (lookup == m_lookups)
            setPevIp(address.isEmpty() ? QStringLiteral("-") : address);
    });
}

void ConnectionViewState::setPevIp(const QString &address)
{
    if (address == m_pevIp)
        return;
    m_pevIp = address;
    emit pevIpChanged();
}

QString ConnectionViewState::powerName() const
{
    switch (powerAction()) {
    case PowerAction::Connect: return QStringLiteral("Connect");
    case PowerAction::Disconnect: return QStringLiteral("Disconnect");
    case PowerAction::Renew: return QStringLiteral("Renew");
    case PowerAction::None: break;
    }
    return QString();
}

const Stats &ConnectionViewState::sample() const
{
    // Connector's sample is shown only for the profile it is active for; any other profile reads
    // the zero sample.
    if (Connector::isActive(m_profile))
        return *Connector::instance()->statsSample();
    return *Stats::zero();
}

QList<double> ConnectionViewState::downHistory() const
{
    return Connector::isActive(m_profile) ? Connector::instance()->downHistory() : QList<double>();
}

QList<double> ConnectionViewState::upHistory() const
{
    return Connector::isActive(m_profile) ? Connector::instance()->upHistory() : QList<double>();
}

QString ConnectionViewState::downTotal() const
{
    return StatsScreenState::fmtTotal(sample().bytesIn);
}

QString ConnectionViewState::upTotal() const
{
    return StatsScreenState::fmtTotal(sample().bytesOut);
}

QString ConnectionViewState::realIp() const
{
    return Connector::instance()->realIp();
}

void ConnectionViewState::tapPower()
{
    // The subclass's powerAction decides; None does nothing here.
    switch (powerAction()) {
    case PowerAction::Connect: connectQuietly(m_profile); break;
    case PowerAction::Disconnect: Connector::disconnect(); break;
    case PowerAction::Renew: renew(); break;
    case PowerAction::None: break;
    }
}
