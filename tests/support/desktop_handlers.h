#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

// A desktop of the test's own for xdg-open, in a temporary folder: no desktop environment,
// no browser, and handlers registered per scheme as desktop entries that run a shell script
// with the address as "$1". Every handler writes the address it got to a log and its
// process id to a list, so one that keeps running is ended with the desktop.
class DesktopHandlers
{
public:
    DesktopHandlers()
    {
        if (!m_dir.isValid())
            return;
        QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        QDir(m_dir.path()).mkpath(QStringLiteral("system"));
        set("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        set("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        set("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("system")));
        set("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("system")));
        // xdg-open's own choice of program when no handler is registered: none exists.
        set("BROWSER", QStringLiteral("mirask-test-no-browser"));
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID"})
            set(name, std::nullopt);
        m_valid = true;
    }

    ~DesktopHandlers()
    {
        endHandlers();
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

    bool isValid() const { return m_valid; }

    // Makes a script with `body` the handler of `scheme`.
    bool add(const QString &scheme, const QByteArray &body)
    {
        const QString name = QStringLiteral("mirask-test-") + scheme;
        QFile script(m_dir.filePath(name + QStringLiteral(".sh")));
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(log())
                     + "'\n"
                       "echo $$ >> '"
                     + QFile::encodeName(pids()) + "'\n" + body + "\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        QFile entry(m_dir.filePath(QStringLiteral("data/applications/") + name
                                   + QStringLiteral(".desktop")));
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8()
                    + "\nExec=" + QFile::encodeName(script.fileName()) + " %u\n");
        QFile defaults(m_dir.filePath(QStringLiteral("config/mimeapps.list")));
        const bool fresh = !defaults.exists();
        if (!defaults.open(QIODevice::Append))
            return false;
        if (fresh)
            defaults.write("[Default Applications]\n");
        defaults.write("x-scheme-handler/" + scheme.toUtf8() + '=' + name.toUtf8() + ".desktop\n");
        return true;
    }

    // The addresses the handlers were started with, in order.
    QStringList handled() const { return lines(log()); }

    // Ends every handler that is still running.
    void endHandlers()
    {
        for (const QString &pid : lines(pids()))
            ::kill(pid.toInt(), SIGKILL);
        QFile::remove(pids());
    }

private:
    QString log() const { return m_dir.filePath(QStringLiteral("handled.log")); }
    QString pids() const { return m_dir.filePath(QStringLiteral("handlers.pid")); }

    static QStringList lines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void set(const char *name, std::optional<QString> value)
    {
        m_saved.emplace_back(name,
                             qEnvironmentVariableIsSet(name)
                                 ? std::optional<QByteArray>(qgetenv(name))
                                 : std::nullopt);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    bool m_valid = false;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};
