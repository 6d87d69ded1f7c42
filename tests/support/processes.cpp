/*
 * Lists processes from the Linux /proc tree: each numeric directory is a pid whose stat file gives
 * the short name, state and parent, and whose cmdline gives the arguments. The two helpers filter
 * that list by command-line text and an optional name, and the last one sends SIGKILL to each
 * match.
 */
#include "processes.h"

#include <QDir>
#include <QFile>
#include <csignal>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QList<RunningProcess> runningProcesses()
{
    QList<RunningProcess> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // "pid (name) state ppid ...": the name may itself hold spaces and ')'.
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // Example: for "12 (a b) S 1 …", the last ')' ends the name "a b", and mid(close + 2)
        // gives "S 1 …", so field 0 is the state and field 1 the parent.
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue; // gone meanwhile
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.value(0) == "Z")
            continue;
        QByteArray cmdline = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Dropping the final NUL keeps split from adding an empty last word; an empty cmdline
        // gives no arguments.
        if (cmdline.endsWith('\0'))
            cmdline.chop(1);
        found.append({pid, fields.value(1).toLongLong(), stat.mid(open + 1, close - open - 1),
                      cmdline.isEmpty() ? QList<QByteArray>() : cmdline.split('\0')});
    }
    return found;
}

QList<qint64> runningProcessesNaming(const QString &text, const QByteArray &name)
{
    QList<qint64> pids;
    for (const RunningProcess &process : runningProcesses()) {
        // A substring test over the NUL-joined command line; an empty text matches every process.
        if ((name.isEmpty() || process.name == name)
            && process.arguments.join('\0').contains(text.toUtf8()))
            pids << process.pid;
    }
    return pids;
}

void killProcessesNaming(const QString &text, const QByteArray &name)
{
    // The result of kill is not checked, so a process that has already ended is passed over.
    for (const qint64 pid : runningProcessesNaming(text, name))
        ::kill(pid_t(pid), SIGKILL);
}
