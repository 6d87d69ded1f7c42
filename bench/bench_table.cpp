/*
 * Collects benchmark samples into series and prints each as one Markdown table row. A Series
 * records every sample with the system load average at that moment, either from a direct add or
 * from timing a callable in its unit. row then reports the count, lowest, median, 90th percentile
 * and highest, the median's ratio to a floor series, and the range of load seen.
 */
#include "bench_table.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Bench {

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Takes the first field of /proc/loadavg; -1 when the file cannot be opened.
    return file.readAll().split(' ').value(0).toDouble();
}

void Series::add(double value)
{
    m_samples << value;
    const double load = loadAverage();
    m_lowestLoad = std::min(m_lowestLoad, load);
    m_highestLoad = std::max(m_highestLoad, load);
}

void Series::time(const std::function<void()> &run)
{
    QElapsedTimer clock;
    clock.start();
    run();
    const double ns = double(clock.nsecsElapsed());
    // "s" and "ms" scale the nanoseconds; any other unit is treated as microseconds.
    add(m_unit == QLatin1String("s")        ? ns / 1e9
            : m_unit == QLatin1String("ms") ? ns / 1e6
                                            : ns / 1e3);
}

// Nearest rank: the smallest sample that at least p of all samples do not exceed.
double Series::percentile(double p) const
{
    if (m_samples.isEmpty())
        return std::nan("");
    QList<double> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    // With 10 samples and p = 0.9 the rank is 9, giving sorted[8]; the clamp keeps p = 0 at index
    // 0.
    const qsizetype rank = qsizetype(std::ceil(p * double(sorted.size())));
    return sorted[std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1)];
}

double Series::median() const
{
    if (m_samples.isEmpty())
        return std::nan("");
    QList<double> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    // For 4 samples this is the mean of sorted[1] and sorted[2].
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

QString Series::format(double value) const
{
    // 12.345 in "ms" prints as "12.3 ms", and 0.5 prints as "0.500 ms".
    const int digits = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    return QString::number(value, 'f', digits) + QLatin1Char(' ') + m_unit;
}

QString Series::row(const Series *floor, const QString &note) const
{
    const auto [lowest, highest] = std::minmax_element(m_samples.begin(), m_samples.end());
    // Without a floor, the row marks itself "(floor)" unless a note replaces that.
    QString ratio = floor ? QString::number(median() / floor->median(), 'f', 2)
        : note.isEmpty()  ? QStringLiteral("(floor)")
                          : note;
    if (floor && !note.isEmpty())
        ratio += QStringLiteral(" (%1)").arg(note);
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 to %9 |")
        .arg(m_figure)
        .arg(m_samples.size())
        .arg(format(*lowest), format(median()), format(percentile(0.9)), format(*highest), ratio)
        .arg(m_lowestLoad, 0, 'f', 2)
        .arg(m_highestLoad, 0, 'f', 2);
}

QString missing(const QString &figure, const QString &why)
{
    return QStringLiteral("| %1 | 0 | - | - | - | - | not measured: %2 | - |").arg(figure, why);
}

void print(const QString &row)
{
    std::printf("%s\n", row.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace Bench
