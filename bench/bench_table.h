#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

// What every benchmark prints: one table row per figure (runs, min, median, 90th percentile,
// max, the ratio of its median to its floor's, and the machine's 1-minute load average while
// it ran). bench/run.sh prints the table's head once and every program's rows under it.
namespace Bench {

// The machine's 1-minute load average, from /proc/loadavg.
double loadAverage();

// The samples of one figure, in one unit, and the load seen while they were taken.
class Series
{
public:
    Series(QString figure, QString unit) : m_figure(std::move(figure)), m_unit(std::move(unit)) { }

    void add(double value);
    // The time `run` takes, in this series' unit ("s", "ms" or "µs").
    void time(const std::function<void()> &run);

    const QString &figure() const { return m_figure; }
    double median() const;
    // A row of the table; with a floor, the ratio of the two medians too. `note` goes in the
    // ratio's column (after the ratio, in brackets, when there is a floor).
    QString row(const Series *floor = nullptr, const QString &note = {}) const;

private:
    double percentile(double p) const;
    QString format(double value) const;

    QString m_figure;
    QString m_unit;
    QList<double> m_samples;
    double m_lowestLoad = 1e9;
    double m_highestLoad = 0;
};

// A row for a figure that could not be measured here, with the reason.
QString missing(const QString &figure, const QString &why);

// Prints rows to standard output at once.
void print(const QString &row);

} // namespace Bench
