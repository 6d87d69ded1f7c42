#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

// A Mirask program started as a user would start it, with a home, XDG folders and a runtime
// folder of its own (so no other Mirask of the test run takes it for a second start) and the
// probe's socket in that runtime folder. Its output goes to
// <test output>/<logName>.log. Stopped, and its folders removed, when the object goes; it
// also ends should the test process die.
class MiraskProcess
{
public:
    MiraskProcess(QString program, QString logName);
    ~MiraskProcess();

    MiraskProcess(const MiraskProcess &) = delete;
    MiraskProcess &operator=(const MiraskProcess &) = delete;

    // `extra` is added to its environment (e.g. PATH with a browser of the test's own).
    bool start(const QStringList &arguments = {}, const QProcessEnvironment &extra = {});
    // Waits for the program to end by itself; true when it did, with exit code 0.
    bool waitForCleanExit(std::chrono::milliseconds limit);
    // Asks it to quit (SIGTERM, as the desktop does), then kills it after `limit`.
    void stop(std::chrono::milliseconds limit = std::chrono::seconds(15));

    bool isRunning() const;
    qint64 processId() const;
    QString socketPath() const;
    QString homePath() const;
    // What the program has printed so far, and why it could not start.
    QString output() const;
    QString errorString() const { return m_error; }

private:
    QString m_program;
    QString m_logPath;
    QTemporaryDir m_folders;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};
