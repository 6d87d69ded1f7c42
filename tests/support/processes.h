#pragma once

#include <QList>
#include <QString>

// Processes still running (zombies excluded: a daemon that ended stays one until init reaps
// it) whose command line contains `text`, e.g. a test's temporary folder.
QList<qint64> runningProcessesNaming(const QString &text);

// Ends them at once; for the clean-up of a test that failed half-way.
void killProcessesNaming(const QString &text);
