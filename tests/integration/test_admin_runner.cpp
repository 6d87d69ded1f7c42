#include <QtTest>

#include <grp.h>
#include <unistd.h>

// The built runner, run as the app runs it. The command it runs as root only touches a
// temporary folder of the test.
class TestAdminRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runsTheCommand();
    void reportsFailure_data();
    void reportsFailure();
    void refusesMalformedScript_data();
    void refusesMalformedScript();
    void refusesWrongArguments_data();
    void refusesWrongArguments();
    void withoutRootNeedsElevation();

private:
    struct Result
    {
        bool started = false;
        int exitCode = -1;
        QByteArray standardError;
    };

    Result run(const QStringList &arguments, bool asNobody = false);
    QString marker() const;

    std::optional<QTemporaryDir> dir;
};

namespace {

// The script as the app builds it: backslashes doubled first, then quotes escaped.
QString scriptFor(QString command)
{
    command.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1String("do shell script \"") + command
        + QLatin1String("\" with administrator privileges");
}

// Also marks the command in the runner's messages, which must never quote it.
constexpr auto secret = "private-detail-5f1c";

} // namespace

void TestAdminRunner::init()
{
    dir.emplace();
    QVERIFY(dir->isValid());
}

TestAdminRunner::Result TestAdminRunner::run(const QStringList &arguments, bool asNobody)
{
    QProcess process;
    process.setProgram(QStringLiteral(ADMIN_RUNNER));
    process.setArguments(arguments);
    if (asNobody) {
        process.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(99);
        });
    }
    process.start();
    Result result;
    result.started = process.waitForStarted(10000);
    // QProcess kills the runner when it goes out of scope, also after a failed check.
    if (!result.started || !process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardError = process.readAllStandardError();
    return result;
}

QString TestAdminRunner::marker() const
{
    return dir->filePath(QStringLiteral("ran"));
}

void TestAdminRunner::runsTheCommand()
{
    if (geteuid() != 0)
        QSKIP("runs commands as root only when the test is root");
    // Quotes and backslashes survive the escaping; single quotes keep sh from reading them.
    const QString command = QStringLiteral("[ \"$(id -u)\" = 0 ] && printf '%s' 'q\"b\\s' > '%1'")
                                .arg(marker());
    const Result result = run({QStringLiteral("-e"), scriptFor(command)});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    QFile written(marker());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("q\"b\\s"));
}

void TestAdminRunner::reportsFailure_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reason");

    QTest::newRow("exit status") << QStringLiteral("exit 3") << "exit status 3";
    QTest::newRow("not found") << QStringLiteral("/nonexistent/tool") << "exit status 127";
    QTest::newRow("signal") << QStringLiteral("kill -TERM $$") << "signal 15";
}

void TestAdminRunner::reportsFailure()
{
    if (geteuid() != 0)
        QSKIP("runs commands as root only when the test is root");
    QFETCH(QString, command);
    QFETCH(QString, reason);
    const Result result =
        run({QStringLiteral("-e"), scriptFor(QStringLiteral(": %1; ").arg(secret) + command)});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 1);
    const QString error = QString::fromUtf8(result.standardError);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String(secret)), qPrintable(error));
}

void TestAdminRunner::refusesMalformedScript_data()
{
    QTest::addColumn<QString>("source");

    const QString touch = QStringLiteral("touch '%1'; : %2");
    QTest::newRow("trailing text") << scriptFor(touch) + QLatin1String(" and more");
    QTest::newRow("other wording")
        << QStringLiteral("do shell script \"%1\" with admin").arg(touch);
    QTest::newRow("unescaped quote")
        << QStringLiteral("do shell script \"touch \"%1\"; : %2\" with administrator privileges");
    QTest::newRow("lone backslash")
        << QStringLiteral("do shell script \"touch '%1'\\t; : %2\" with administrator privileges");
    QTest::newRow("empty command")
        << QStringLiteral("do shell script \"\" with administrator privileges");
}

void TestAdminRunner::refusesMalformedScript()
{
    QFETCH(QString, source);
    source.replace(QLatin1String("%1"), marker())
        .replace(QLatin1String("%2"), QLatin1String(secret));
    const Result result = run({QStringLiteral("-e"), source});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.standardError.contains("refused the script"), result.standardError.constData());
    QVERIFY2(!result.standardError.contains(secret), result.standardError.constData());
    QVERIFY(!QFile::exists(marker()));
}

void TestAdminRunner::refusesWrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");

    const QString script = scriptFor(QStringLiteral("touch '%1'"));
    QTest::newRow("none") << QStringList();
    QTest::newRow("only -e") << QStringList{QStringLiteral("-e")};
    QTest::newRow("script only") << QStringList{script};
    QTest::newRow("other option") << QStringList{QStringLiteral("-x"), script};
    QTest::newRow("extra argument") << QStringList{QStringLiteral("-e"), script, script};
}

void TestAdminRunner::refusesWrongArguments()
{
    QFETCH(QStringList, arguments);
    arguments.replaceInStrings(QLatin1String("%1"), marker());
    const Result result = run(arguments);
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.standardError.contains("usage:"), result.standardError.constData());
    QVERIFY(!QFile::exists(marker()));
}

void TestAdminRunner::withoutRootNeedsElevation()
{
    if (geteuid() != 0)
        QSKIP("needs root to drop to an unprivileged user");
    // No one can answer a prompt here: pkexec is missing, finds no agent or is refused.
    // Either way the command must not run and the answer is a plain failure.
    // Open to everyone, so that a command that did run as nobody would leave the file.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(dir->path(), everyone));
    const QString script = scriptFor(QStringLiteral("touch '%1'").arg(marker()));
    const Result result = run({QStringLiteral("-e"), script}, true);
    if (!result.started)
        QSKIP("the runner cannot be started as user nobody from this build folder");
    QCOMPARE(result.exitCode, 1);
    const QString error = QString::fromUtf8(result.standardError);
    QVERIFY2(error.contains(QLatin1String("(-128)"))
                 || error.contains(QLatin1String("could not start /usr/bin/pkexec")),
             qPrintable(error));
    QVERIFY(!QFile::exists(marker()));
}

QTEST_GUILESS_MAIN(TestAdminRunner)
#include "test_admin_runner.moc"
