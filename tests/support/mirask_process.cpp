#include "mirask_process.h"

#include "ends_with_test.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

// The temporary folder is made here, so start only has to check isValid; the log lands in
// MIRASK_TEST_OUTPUT_DIR whatever the working directory.
MiraskProcess::MiraskProcess(QString program, QString logName)
    : m_program(std::move(program))
    , m_logPath(QStringLiteral(MIRASK_TEST_OUTPUT_DIR "/") + logName + QStringLiteral(".log"))
    , m_folders(QDir::tempPath() + QStringLiteral("/mirask-app-XXXXXX"))
{
}

MiraskProcess::~MiraskProcess()
{
    // m_process is declared after m_folders and so is destroyed first: the program has ended
    // before its folders are removed.
    stop();
}

bool MiraskProcess::start(const QStringList &arguments, const QProcessEnvironment &extra)
{
    if (!m_folders.isValid()) {
        m_error = QStringLiteral("cannot make its folders: ") + m_folders.errorString();
        return false;
    }
    QDir().mkpath(QStringLiteral(MIRASK_TEST_OUTPUT_DIR));
    const QString root = m_folders.path();
    const QString runtime = root + QStringLiteral("/runtime");
    // runtime is among these folders; its permissions are narrowed to the owner right after, as
    // the XDG base directory specification requires of XDG_RUNTIME_DIR.
    for (const char *folder : {"/home/.config", "/home/.local/share", "/home/.cache", "/runtime"})
        QDir().mkpath(root + QLatin1String(folder));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), homePath());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       homePath() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), homePath() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("MIRASK_PROBE_SOCKET"), socketPath());
    // Inserted last, so a variable in `extra` overrides anything set above, HOME and the XDG paths
    // included.
    environment.insert(extra);

    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Truncate makes each start begin a fresh log, so output shows only the current run.
    m_process->setStandardOutputFile(m_logPath, QIODevice::Truncate);
    endWithTest(*m_process);
    m_process->start(m_program, arguments);
    if (!m_process->waitForStarted(10'000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(m_program, m_process->errorString());
        // Dropping the process makes isRunning false, processId 0 and waitForCleanExit false after
        // a failed start.
        m_process.reset();
        return false;
    }
    return true;
}

bool MiraskProcess::waitForCleanExit(std::chrono::milliseconds limit)
{
    if (!m_process)
        return false;
    // The event loop runs meanwhile: the app may still be talking to stand-ins of the test.
    if (!QTest::qWaitFor([this] { return m_process->state() == QProcess::NotRunning; },
                         int(limit.count())))
        return false;
    // A crash or any nonzero exit code counts as unclean.
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

void MiraskProcess::stop(std::chrono::milliseconds limit)
{
    if (!m_process)
        return;
    // terminate sends SIGTERM and waits up to `limit`; only then does kill follow, with a bounded
    // 5 s wait. m_process is kept, so its exit status stays readable afterwards.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!QTest::qWaitFor([this] { return m_process->state() == QProcess::NotRunning; },
                             int(limit.count()))) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

bool MiraskProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 MiraskProcess::processId() const
{
    // 0 when the program was never started or failed to start.
    return m_process ? m_process->processId() : 0;
}

QString MiraskProcess::socketPath() const
{
    return m_folders.path() + QStringLiteral("/runtime/probe");
}

QString MiraskProcess::homePath() const
{
    return m_folders.path() + QStringLiteral("/home");
}

QString MiraskProcess::output() const
{
    // A missing log gives empty text, and m_error is still appended.
    QFile log(m_logPath);
    QString text =
        log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    if (!m_error.isEmpty())
        text += QStringLiteral("\n[MiraskProcess] ") + m_error;
    return text;
}
