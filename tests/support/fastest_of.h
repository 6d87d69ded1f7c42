#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <algorithm>
#include <limits>

// The shortest of a few runs of `f`, in nanoseconds: a busy machine only ever makes a run
// slower, so comparisons of costs measured this way hold under load.
template<typename F>
qint64 fastestOf(int runs, F f)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        f();
        best = std::min(best, clock.nsecsElapsed());
    }
    return best;
}
