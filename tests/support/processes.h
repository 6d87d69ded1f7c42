#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A process as /proc shows it.
struct RunningProcess
{
    qint64 pid = 0;
    qint64 parent = 0;
    QByteArray name;             // the kernel's short name (comm)
    QList<QByteArray> arguments; // the command line, word by word
};

// Every process still running (zombies excluded: a daemon that ended stays one until init
// reaps it).
QList<RunningProcess> runningProcesses();

// Those whose command line contains `text`, e.g. a test's temporary folder; only those called
// `name` when one is given (e.g. "openvpn", and not the root supervisor that stays with it).
QList<qint64> runningProcessesNaming(const QString &text, const QByteArray &name = {});

// Ends them at once; for the clean-up of a test that failed half-way.
void killProcessesNaming(const QString &text, const QByteArray &name = {});
