#include "processes.h"

#include <QDir>
#include <QFile>
#include <csignal>

QList<qint64> runningProcessesNaming(const QString &text)
{
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        // The name in brackets may itself hold ')': the state follows the last one.
        const QByteArray line = stat.readAll();
        const QByteArray state = line.mid(line.lastIndexOf(')') + 1).trimmed().left(1);
        if (state != "Z" && cmdline.readAll().contains(text.toUtf8()))
            pids << pid;
    }
    return pids;
}

void killProcessesNaming(const QString &text)
{
    for (const qint64 pid : runningProcessesNaming(text))
        ::kill(pid_t(pid), SIGKILL);
}
