/*
 * Resolves one tile's flag code once. locateOnce runs after componentComplete and on each change
 * of busy, and does nothing until the component is complete and the tile is not busy. Its first
 * real run sets m_located, then takes the code from the location's geo map or, when that is empty,
 * looks the ip up asynchronously.
 */
#include "trial_tile_state.h"

#include "core/geo.h"

#include <QPointer>

void TrialTileState::setLocation(const QVariantMap &location)
{
    if (m_location == location)
        return;
    m_location = location;
    emit locationChanged();
}

void TrialTileState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
    locateOnce();
}

void TrialTileState::componentComplete()
{
    m_complete = true;
    locateOnce();
}

void TrialTileState::locateOnce()
{
    // The flag shows only while the tile is not busy.
    if (!m_complete || m_busy || m_located)
        return;
    m_located = true;
    const QVariantMap geo = m_location.value(QStringLiteral("geo")).toMap();
    if (!geo.isEmpty()) {
        m_code = geo.value(QStringLiteral("code")).toString();
        emit codeChanged();
        return;
    }
    locate(m_location.value(QStringLiteral("ip")).toString());
}

QCoro::Task<> TrialTileState::locate(QString address)
{
    // self guards the write after the await, since the tile may be destroyed while the lookup
    // runs.
    const QPointer<TrialTileState> self(this);
    // Never fails; nothing for an empty address.
    const std::optional<GeoInfo> place = co_await Geo::lookup(address);
    if (self && place) {
        self->m_code = place->code;
        emit self->codeChanged();
    }
}
