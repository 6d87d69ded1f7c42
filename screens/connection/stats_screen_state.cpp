/*
 * Maps the shared flags to the statistics screen's colour, status text and power action, and
 * formats rates and byte totals for it. Unlike the card, look ignores the profile's status, so a
 * stopped profile still offers Connect here.
 */
#include "stats_screen_state.h"

#include "core/connector.h"

namespace {

const QColor green(0x00, 0xFF, 0x9C);
const QColor purple(0xA8, 0x55, 0xF7);
const QColor cyan(0x00, 0xF0, 0xFF);
constexpr double kilo = 1024;

} // namespace

StatsScreenState::Look StatsScreenState::look(const Flags &flags, const QString &stage)
{
    if (flags.connected)
        return {green, QStringLiteral("CONNECTED"), PowerAction::Disconnect};
    if (flags.busy)
        return {purple, stage.toUpper(), PowerAction::None};
    return {cyan, QStringLiteral("TAP TO CONNECT"), PowerAction::Connect};
}

StatsScreenState::Look StatsScreenState::currentLook() const
{
    return look(flags(), Connector::instance()->stage());
}

ConnectionViewState::PowerAction StatsScreenState::powerAction() const
{
    return currentLook().power;
}

QColor StatsScreenState::statusColor() const
{
    return currentLook().colour;
}

QString StatsScreenState::statusText() const
{
    return currentLook().text;
}

QString StatsScreenState::timeText() const
{
    // The time line stays empty unless connected, even while a busy stage still shows a sample.
    return connected() ? sample().time : QString();
}

QString StatsScreenState::downRate() const
{
    return fmtKb(sample().down);
}

QString StatsScreenState::upRate() const
{
    return fmtKb(sample().up);
}

QString StatsScreenState::fmtKb(double rate)
{
    // Example: 1536 KB/s gives "1.50 MB/s", and 512 gives "512.0 KB/s".
    if (rate >= kilo)
        return fixed(rate / kilo, 2) + QStringLiteral(" MB/s");
    return fixed(rate, 1) + QStringLiteral(" KB/s");
}

QString StatsScreenState::fmtTotal(qint64 bytes)
{
    // Bytes become KB first: 512 bytes give "0.5 KB", and 1048576 bytes give "1.00 MB".
    const double k = double(bytes) / kilo;
    if (k >= kilo)
        return fixed(k / kilo, 2) + QStringLiteral(" MB");
    return fixed(k, 1) + QStringLiteral(" KB");
}

QString StatsScreenState::fixed(double value, int decimals)
{
    // Qt rounds the exact binary value, a true half away from zero, and never groups digits.
    return QString::number(value, 'f', decimals);
}
