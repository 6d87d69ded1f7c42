#include "core/mac_engine.h"
#include "support/processes.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// The built runner, run as the app runs it: as root it starts the real OpenVPN in a folder of
// its own; as a user it asks a stand-in pkexec (first on its search path) to run it as root.
class TestAdminRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsOpenVpnInRootsOwnFolder();
    void refusesOtherCommands_data();
    void refusesOtherCommands();
    void refusesCallersFiles_data();
    void refusesCallersFiles();
    void refusesMalformedScript_data();
    void refusesMalformedScript();
    void refusesWrongArguments_data();
    void refusesWrongArguments();
    void pkexecAnswers_data();
    void pkexecAnswers();
    void stopEndsPkexecAndItsPrompt_data();
    void stopEndsPkexecAndItsPrompt();

private:
    // What run reports. started is false and exitCode stays -1 when the runner did not start;
    // exitCode also stays -1 when the runner did not finish within 30 s or did not exit normally.
    struct Result
    {
        bool started = false;
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    // Skips the test unless the effective user is root and the OpenVPN at program can be run.
    void needRoot();
    // A working folder as the engine makes it, owned by `owner`, with a profile and password.
    QString makeWorkDir(uid_t owner);
    // Words quoted as the app quotes them (for start lines the app would not send).
    QString startCommand(const QStringList &words) const;
    void startProcess(QProcess &process, const QStringList &arguments, bool asNobody);
    Result run(const QStringList &arguments, bool asNobody = false);
    // A file that only a command the runner should have refused would create. Each refusal test
    // checks that it is absent.
    QString marker() const { return dir->filePath(QStringLiteral("ran")); }
    // Passed to the runner as TMPDIR. Root's folders therefore appear here, where rootFolders
    // finds them and cleanup removes them.
    QString rootBase() const { return dir->filePath(QStringLiteral("tmp")); }
    QStringList rootFolders() const
    {
        return QDir(rootBase()).entryList({QStringLiteral("openvpn-mirask-*")}, QDir::Dirs);
    }
    void writeStandInPkexec(const QString &body);

    // Optional, so that init can make a new folder for each test and cleanup can delete it with
    // reset.
    std::optional<QTemporaryDir> dir;
    // The OpenVPN named in each start command. needRoot skips the test when this path cannot be
    // run.
    QString program = QStringLiteral("/usr/sbin/openvpn");
    // OpenVPN's management port for the current test. It is chosen in init and connected to by
    // startsOpenVpnInRootsOwnFolder.
    quint16 port = 0;
};

namespace {

// The other user's uid. It is also used as that user's gid, both for chown and in the child's
// setgid.
constexpr uid_t nobody = 65534;

// Also marks the command in the runner's messages, which must never quote it.
constexpr auto secret = "private-detail-5f1c";

// True only if the file opened, every byte was written and the mode was set. Opening WriteOnly
// empties a file that already exists.
bool writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
        && file.setPermissions(mode);
}

// Listening on any port of localhost lets the system pick an unused one. The listener closes when
// the function returns, and its number is handed back.
quint16 freeTcpPort()
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    return listener.serverPort();
}

} // namespace

void TestAdminRunner::init()
{
    // In /tmp itself: the test session's own temporary folder is closed to other users.
    dir.emplace(QStringLiteral("/tmp/runner-test-XXXXXX"));
    QVERIFY(dir->isValid());
    // Others may pass through (not list) to reach their folder below, as in /tmp.
    QVERIFY(QFile::setPermissions(dir->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    QVERIFY(QDir().mkpath(rootBase()));
    // Each test gets its own port, so a management socket left over from an earlier test is not
    // reached by mistake.
    port = freeTcpPort();
}

void TestAdminRunner::cleanup()
{
    // Whatever a failed test left: no OpenVPN, supervisor or stand-in of ours stays.
    killProcessesNaming(dir->path());
    // Waits up to 5 s for killed processes to go. Only then is the folder deleted, so nothing of
    // ours still runs inside it.
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(dir->path()), QList<qint64>(), 5000);
    dir.reset();
}

void TestAdminRunner::needRoot()
{
    if (geteuid() != 0)
        QSKIP("starts OpenVPN and plays other users: run the tests as root");
    if (!QFileInfo(program).isExecutable())
        QSKIP("needs Debian's openvpn at /usr/sbin/openvpn");
}

// mkdtemp writes the real name into path's own bytes and makes the folder with mode 0700. Any
// failure returns an empty string, which each caller checks.
QString TestAdminRunner::makeWorkDir(uid_t owner)
{
    QByteArray path = dir->filePath(QStringLiteral("miraskXXXXXX")).toUtf8();
    if (!mkdtemp(path.data()))
        return {};
    const QString folder = QString::fromUtf8(path);
    const auto mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A peer that never answers: OpenVPN stays in its management hold.
    const QByteArray profile = "dev null\nproto udp4\nremote 127.0.0.1 9\nnobind\n";
    if (!writeFile(folder + QStringLiteral("/session.ovpn"), profile, mine)
        || !writeFile(folder + QStringLiteral("/mgmt.pw"), "abcdefghij12", mine)
        || !writeFile(folder + QStringLiteral("/openvpn.log"), {}, mine))
        return {};
    // The empty name stands for the folder itself. Each of the four paths gets the owner, with
    // group 0 for root and nobody's gid otherwise.
    for (const QString &name : {QString(), QStringLiteral("/session.ovpn"),
                                QStringLiteral("/mgmt.pw"), QStringLiteral("/openvpn.log")}) {
        if (chown(QFile::encodeName(folder + name).constData(), owner,
                  gid_t(owner == 0 ? 0 : nobody))
            != 0)
            return {};
    }
    return folder;
}

// Each word is quoted by MacEngine::_sh and joined with single spaces. The "unquoted" and "two
// spaces" rows edit this exact text, so they depend on that form.
QString TestAdminRunner::startCommand(const QStringList &words) const
{
    QStringList quotedWords;
    for (const QString &word : words)
        quotedWords << MacEngine::_sh(word);
    return quotedWords.join(QLatin1Char(' '));
}

void TestAdminRunner::startProcess(QProcess &process, const QStringList &arguments, bool asNobody)
{
    // TMPDIR is always set, so even a run as root makes its folders under rootBase.
    process.setProgram(QStringLiteral(ADMIN_RUNNER));
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), rootBase());
    if (asNobody) {
        // The stand-in pkexec first; pkexec must get none of the rest.
        environment.insert(QStringLiteral("PATH"),
                           dir->filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/opt/odd/shell"));
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // Runs in the child before the runner starts. Groups and gid must be dropped before the
        // uid, because a process that is no longer root cannot change them. Any failure ends the
        // child with 99, so the runner never runs with root's rights in a test meant for the other
        // user.
        process.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(99);
        });
    }
    process.setProcessEnvironment(environment);
    process.start();
}

TestAdminRunner::Result TestAdminRunner::run(const QStringList &arguments, bool asNobody)
{
    QProcess process;
    startProcess(process, arguments, asNobody);
    Result result;
    result.started = process.waitForStarted(10000);
    // QProcess kills the runner when it goes out of scope, also after a failed check.
    if (!result.started || !process.waitForFinished(30000))
        return result;
    // A crash yields -1, so it can never match an expected exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

// The full path as root: the runner copies the caller's files into a root-owned folder, starts
// OpenVPN there and waits for the app's words in the control file.
void TestAdminRunner::startsOpenVpnInRootsOwnFolder()
{
    needRoot();
    const QString work = makeWorkDir(0);
    QVERIFY(!work.isEmpty());
    const Result result =
        run({QStringLiteral("-e"),
             MacEngine::adminScript(MacEngine::shellCommand(program, work, port))});
    QVERIFY(result.started);
    QVERIFY2(result.exitCode == 0, result.standardError.constData());

    // Root's folder is named on standard output, and only root can change what is in it.
    const QString folder = QString::fromUtf8(result.standardOutput).trimmed();
    // Exactly one folder must exist, and the name printed must be that folder under rootBase.
    QCOMPARE(rootFolders().size(), 1);
    QCOMPARE(folder, rootBase() + QLatin1Char('/') + rootFolders().constFirst());
    struct stat info = {};
    QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(info.st_uid, uid_t(0));
    // Owned by root with mode 0711, so only root can change what is inside; others may only pass
    // through.
    QCOMPARE(info.st_mode & 07777, mode_t(0711));
    QFile copy(folder + QStringLiteral("/session.ovpn"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy holds the same bytes makeWorkDir wrote into the caller's profile.
    QCOMPARE(copy.readAll(), QByteArray("dev null\nproto udp4\nremote 127.0.0.1 9\nnobind\n"));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/openvpn.log")));

    // OpenVPN runs there, held for its management client.
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(folder, "openvpn").size(), 1, 5000);
    // A connection shows that OpenVPN is listening on its management port. abort drops the
    // connection without sending anything.
    QTcpSocket management;
    management.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(management.waitForConnected(5000));
    management.abort();

    // The app's word ends it; the folder goes once the app has read the log.
    QFile control(folder + QStringLiteral("/control"));
    QVERIFY(control.open(QIODevice::WriteOnly | QIODevice::Append));
    control.write("stop\n");
    control.flush();
    // "stop" ends OpenVPN, and the running file then disappears. The folder itself must stay until
    // "done" is written, so that the app can still read the log.
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(folder, "openvpn"), QList<qint64>(), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder + QStringLiteral("/running")), 3000);
    QVERIFY(QFileInfo::exists(folder));
    control.write("done\n");
    control.flush();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 3000);
    // After "done" nothing that names our folder runs any more, the runner included.
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(dir->path()), QList<qint64>(), 3000);
}

void TestAdminRunner::refusesOtherCommands_data()
{
    QTest::addColumn<QString>("shape"); // what is changed in the valid start

    QTest::newRow("another program") << "program";
    QTest::newRow("a program beside the app") << "program beside";
    QTest::newRow("an extra word") << "extra word";
    QTest::newRow("a word missing") << "missing word";
    QTest::newRow("a shell metacharacter") << "metacharacter";
    QTest::newRow("a word outside quotes") << "unquoted";
    QTest::newRow("two spaces") << "two spaces";
    QTest::newRow("the quarantine prefix") << "quarantine";
    QTest::newRow("port 0") << "port 0";
    QTest::newRow("port 65536") << "port 65536";
    QTest::newRow("port with a sign") << "port +80";
    QTest::newRow("another option") << "option";
    QTest::newRow("a file of another folder") << "other file";
    QTest::newRow("a relative folder") << "relative";
    QTest::newRow("a folder through ..") << "dot dot";
    QTest::newRow("not a Mirask folder") << "not mirask";
    QTest::newRow("a folder of another user") << "other user";
    QTest::newRow("a link to the folder") << "link";
    QTest::newRow("a folder others may write") << "group writable";
}

// Each row alters one part of a valid start. The runner must refuse it with exit code 2, print
// nothing on standard output, make no folder and start nothing.
void TestAdminRunner::refusesOtherCommands()
{
    needRoot();
    QFETCH(QString, shape);
    // Only the "other user" row gets a folder owned by nobody; the rest are root's, so they fail
    // only on their one change.
    QString work = makeWorkDir(shape == QLatin1String("other user") ? nobody : 0);
    QVERIFY(!work.isEmpty());
    QStringList words = MacEngine::commandWords(program, work, port);
    QString command;
    if (shape == QLatin1String("program")) {
        words[0] = QStringLiteral("/bin/sh");
    } else if (shape == QLatin1String("program beside")) {
        words[0] = dir->filePath(QStringLiteral("openvpn"));
        // A real copy of OpenVPN, so the row fails on the program's place rather than on what the
        // program is.
        QVERIFY(QFile::copy(program, words[0]));
    } else if (shape == QLatin1String("extra word")) {
        words << QStringLiteral("--writepid") << marker();
    } else if (shape == QLatin1String("missing word")) {
        words.removeLast();
    } else if (shape.startsWith(QLatin1String("port "))) {
        // The fixed indexes 2, 7 and 9 follow the word order of MacEngine::commandWords. A change
        // to that order must be carried over here.
        words[7] = shape.mid(5);
    } else if (shape == QLatin1String("option")) {
        words[9] = QStringLiteral("--management-query-passwords");
    } else if (shape == QLatin1String("other file")) {
        words[2] = dir->filePath(QStringLiteral("session.ovpn"));
    } else if (shape == QLatin1String("relative")) {
        const QString name = QFileInfo(work).fileName();
        // The runner inherits this process's current folder, so the relative name leads to the
        // real folder and only its being relative is wrong.
        QDir::setCurrent(dir->path());
        words.replaceInStrings(work, name);
    } else if (shape == QLatin1String("dot dot")) {
        // The path runs up through the test folder's parent and back down, so it still leads to
        // the same work folder.
        words.replaceInStrings(work,
                               dir->path() + QStringLiteral("/../")
                                   + QFileInfo(dir->path()).fileName() + QLatin1Char('/')
                                   + QFileInfo(work).fileName());
    } else if (shape == QLatin1String("not mirask")) {
        const QString renamed = dir->filePath(QStringLiteral("work"));
        QVERIFY(QDir().rename(work, renamed));
        words.replaceInStrings(work, renamed);
    } else if (shape == QLatin1String("link")) {
        const QString link = dir->filePath(QStringLiteral("miraskLink"));
        QVERIFY(QFile::link(work, link));
        words.replaceInStrings(work, link);
    } else if (shape == QLatin1String("group writable")) {
        QVERIFY(
            QFile::setPermissions(work, QFileInfo(work).permissions() | QFileDevice::WriteGroup));
    }
    command = startCommand(words);
    // A second command after ";" would create the marker if the runner passed the text to a shell.
    if (shape == QLatin1String("metacharacter"))
        command += QStringLiteral("; touch '%1'").arg(marker());
    else if (shape == QLatin1String("unquoted"))
        command.replace(QLatin1String("'--daemon'"), QLatin1String("--daemon"));
    else if (shape == QLatin1String("two spaces"))
        command.replace(QLatin1String("' '--cd'"), QLatin1String("'  '--cd'"));
    else if (shape == QLatin1String("quarantine"))
        command = QStringLiteral("/usr/bin/xattr -d com.apple.quarantine %1 2>/dev/null; ")
                      .arg(MacEngine::_sh(program))
            + command;

    // Exit code 2 is a refused command, as opposed to 1 for a failure after the command was
    // accepted.
    const Result result = run({QStringLiteral("-e"), MacEngine::adminScript(command)});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.standardError.contains("refused"), result.standardError.constData());
    QCOMPARE(result.standardOutput, QByteArray());
    QVERIFY(!QFile::exists(marker()));
    QCOMPARE(rootFolders(), QStringList());
    QCOMPARE(runningProcessesNaming(dir->path()), QList<qint64>());
}

void TestAdminRunner::refusesCallersFiles_data()
{
    // change says how the caller's files are altered before the start; reason is the text expected
    // in the runner's standard error.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");

    QTest::newRow("profile is a link") << "link"
                                       << "session.ovpn is not a plain file";
    QTest::newRow("password with a second name") << "hard link"
                                                 << "mgmt.pw is not a plain file";
    QTest::newRow("profile the guard refuses")
        << "refused"
        << "The VPN profile contains a directive that is not allowed: script-security";
    QTest::newRow("profile missing") << "missing"
                                     << "cannot open session.ovpn";
}

// Root reads the caller's files as they are, never through a link, and judges what it read.
void TestAdminRunner::refusesCallersFiles()
{
    needRoot();
    QFETCH(QString, change);
    QFETCH(QString, reason);
    const QString work = makeWorkDir(0);
    QVERIFY(!work.isEmpty());
    const QString profile = work + QStringLiteral("/session.ovpn");
    const QString harmless = dir->filePath(QStringLiteral("harmless.ovpn"));
    QVERIFY(QFile::copy(profile, harmless));
    if (change == QLatin1String("link")) {
        QVERIFY(QFile::remove(profile));
        QVERIFY(QFile::link(harmless, profile));
    } else if (change == QLatin1String("hard link")) {
        // A second name raises the link count of mgmt.pw to 2, which the runner treats as not
        // being a plain file.
        QCOMPARE(link(QFile::encodeName(work + QStringLiteral("/mgmt.pw")).constData(),
                      QFile::encodeName(dir->filePath(QStringLiteral("pw"))).constData()),
                 0);
    } else if (change == QLatin1String("refused")) {
        // A profile that would create the marker if OpenVPN ran its up command.
        QVERIFY(
            writeFile(profile,
                      QStringLiteral("dev null\nscript-security 2\nup \"/bin/sh -c 'touch %1'\"\n")
                          .arg(marker())
                          .toUtf8(),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (change == QLatin1String("missing")) {
        QVERIFY(QFile::remove(profile));
    }

    const Result result =
        run({QStringLiteral("-e"),
             MacEngine::adminScript(MacEngine::shellCommand(program, work, port))});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.standardError.contains(reason.toUtf8()), result.standardError.constData());
    QVERIFY(!QFile::exists(marker()));
    // No root folder remains and no OpenVPN runs, even though each row fails only after the runner
    // has read the files.
    QCOMPARE(rootFolders(), QStringList());
    QCOMPARE(runningProcessesNaming(dir->path(), "openvpn"), QList<qint64>());
}

void TestAdminRunner::refusesMalformedScript_data()
{
    QTest::addColumn<QString>("source");

    // The text after ":" is a no-op, so it carries secret inside the command without running
    // anything. %1 and %2 are filled in by refusesMalformedScript.
    const QString touch = QStringLiteral("touch '%1'; : %2");
    QTest::newRow("trailing text") << MacEngine::adminScript(touch) + QLatin1String(" and more");
    QTest::newRow("other wording")
        << QStringLiteral("do shell script \"%1\" with admin").arg(touch);
    QTest::newRow("unescaped quote")
        << QStringLiteral("do shell script \"touch \"%1\"; : %2\" with administrator privileges");
    QTest::newRow("lone backslash")
        << QStringLiteral("do shell script \"touch '%1'\\t; : %2\" with administrator privileges");
    QTest::newRow("empty command")
        << QStringLiteral("do shell script \"\" with administrator privileges");
    // Well-formed script text around a command that is not an OpenVPN start.
    QTest::newRow("any other command") << MacEngine::adminScript(touch);
}

// Needs no root, because the runner refuses the script before anything starts. The message must
// not quote the command, which the secret inside it checks.
void TestAdminRunner::refusesMalformedScript()
{
    QFETCH(QString, source);
    source.replace(QLatin1String("%1"), marker())
        .replace(QLatin1String("%2"), QLatin1String(secret));
    const Result result = run({QStringLiteral("-e"), source});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.standardError.contains("refused the"), result.standardError.constData());
    QVERIFY2(!result.standardError.contains(secret), result.standardError.constData());
    QVERIFY(!QFile::exists(marker()));
}

void TestAdminRunner::refusesWrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");

    const QString script = MacEngine::adminScript(QStringLiteral("touch '%1'"));
    QTest::newRow("none") << QStringList();
    QTest::newRow("only -e") << QStringList{QStringLiteral("-e")};
    QTest::newRow("script only") << QStringList{script};
    QTest::newRow("other option") << QStringList{QStringLiteral("-x"), script};
    QTest::newRow("extra argument") << QStringList{QStringLiteral("-e"), script, script};
}

// Wrong argument counts or options end with exit code 2 and a usage line, before the script is
// even looked at.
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

void TestAdminRunner::writeStandInPkexec(const QString &body)
{
    const QString bin = dir->filePath(QStringLiteral("bin"));
    const QString records = dir->filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(records));
    QVERIFY(QFile::setPermissions(records,
                                  QFileInfo(records).permissions() | QFileDevice::WriteOther
                                      | QFileDevice::ExeOther));
    // It writes down how it was called, then does what the row says.
    const QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\n"
                                          "env > '%1/env'\necho $$ > '%1/pid'\n%2\n")
                               .arg(records, body);
    QVERIFY(writeFile(bin + QStringLiteral("/pkexec"), script.toUtf8(),
                      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                          | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(bin, QFileInfo(bin).permissions() | QFileDevice::ExeOther));
}

void TestAdminRunner::pkexecAnswers_data()
{
    QTest::addColumn<QString>("body"); // what the stand-in pkexec does
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");   // in the runner's standard error
    QTest::addColumn<bool>("cancelled"); // "-128": no administrator's password was given

    QTest::newRow("authorised") << "exit 0" << 0 << "" << false;
    // Exit code 126 stands for a dismissed dialog, reported as "User canceled" with -128. Only the
    // rows where no password was given expect that code.
    QTest::newRow("dialog dismissed") << "exit 126" << 1 << "User canceled" << true;
    QTest::newRow("not authorised")
        << "echo 'Error executing command as another user: Not authorized' >&2; exit 127" << 1
        << "Could not authenticate as administrator" << true;
    QTest::newRow("no agent") << "echo 'Error executing command as another user: No authentication "
                                 "agent found.' >&2; exit 127"
                              << 1 << "no polkit authentication agent is running" << false;
    QTest::newRow("refused shell") << "echo 'The value for the SHELL variable was not found the "
                                      "/etc/shells file' >&2; exit 127"
                                   << 1 << "The value for the SHELL variable" << false;
}

void TestAdminRunner::pkexecAnswers()
{
    needRoot();
    QFETCH(QString, body);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(bool, cancelled);
    writeStandInPkexec(body);
    const QString work = makeWorkDir(nobody);
    QVERIFY(!work.isEmpty());
    const QString script = MacEngine::adminScript(MacEngine::shellCommand(program, work, port));

    const Result result = run({QStringLiteral("-e"), script}, true);
    QVERIFY(result.started);
    const QString error = QString::fromUtf8(result.standardError);
    QVERIFY2(result.exitCode == exitCode, qPrintable(error));
    QVERIFY2(error.contains(said), qPrintable(error));
    QCOMPARE(error.contains(QLatin1String("(-128)")), cancelled);

    // pkexec with no text agent of its own, this runner and its script, and a clean
    // environment: nothing of the caller's but the language.
    QFile args(dir->filePath(QStringLiteral("records/args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Only the first three arguments are compared: pkexec's flag, the runner's canonical path and
    // -e.
    QCOMPARE(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n')).mid(0, 3),
             (QStringList{QStringLiteral("--disable-internal-agent"),
                          QFileInfo(QStringLiteral(ADMIN_RUNNER)).canonicalFilePath(),
                          QStringLiteral("-e")}));
    QFile environment(dir->filePath(QStringLiteral("records/env")));
    QVERIFY(environment.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray &line : environment.readAll().split('\n')) {
        if (!line.isEmpty())
            names << QString::fromUtf8(line.left(line.indexOf('=')));
    }
    names.removeAll(QStringLiteral("PWD")); // the stand-in's own shell sets it
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("LANG"), QStringLiteral("PATH")}));
}

void TestAdminRunner::stopEndsPkexecAndItsPrompt_data()
{
    // true ends the runner with SIGTERM through QProcess::terminate; false closes its standard
    // input.
    QTest::addColumn<bool>("bySignal"); // else the app closes the runner's standard input

    QTest::newRow("signal") << true;
    QTest::newRow("input closed") << false;
}

// Quitting while the prompt is open ends pkexec (and so its prompt); nothing starts.
void TestAdminRunner::stopEndsPkexecAndItsPrompt()
{
    needRoot();
    QFETCH(bool, bySignal);
    writeStandInPkexec(QStringLiteral("exec sleep 600"));
    const QString work = makeWorkDir(nobody);
    QVERIFY(!work.isEmpty());

    QProcess runner;
    startProcess(runner,
                 {QStringLiteral("-e"),
                  MacEngine::adminScript(MacEngine::shellCommand(program, work, port))},
                 true);
    QVERIFY(runner.waitForStarted(10000));
    const QString pidFile = dir->filePath(QStringLiteral("records/pid"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 10000);
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const qint64 prompt = pid.readAll().trimmed().toLongLong();
    QVERIFY(prompt > 0);

    if (bySignal)
        runner.terminate();
    else
        runner.closeWriteChannel();
    QVERIFY(runner.waitForFinished(5000));
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    // Stopping while the prompt is open counts as a cancel: exit code 1 with -128.
    QCOMPARE(runner.exitCode(), 1);
    QVERIFY(runner.readAllStandardError().contains("(-128)"));
    // The prompt's process is gone: it has no entry in /proc.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(prompt)));
    QCOMPARE(runningProcessesNaming(dir->path()), QList<qint64>());
    QCOMPARE(rootFolders(), QStringList());
}

// Builds main with a QCoreApplication only, since the tests need no GUI.
QTEST_GUILESS_MAIN(TestAdminRunner)
#include "test_admin_runner.moc"
