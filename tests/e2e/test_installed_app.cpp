/*
 * Installs the build with `cmake --install` into a fresh folder and checks the staged files, then
 * runs the staged program against that folder. `initTestCase` has to run first, because it fills
 * `stage` and empties the stored token. `putsEachPiece` then checks each staged file, and
 * `installedProgramShowsSignIn` drives the staged program through its probe socket up to a clean
 * exit.
 */
#include "common/keychain_store.h"
#include "core/platform_services.h"
#include "support/await_task.h"
#include "support/probe_client.h"
#include "support/mirask_process.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

// `cmake --install` of this build into a staging folder, and the installed program started
// from there as a user would: it finds its library and shows the sign-in screen. It runs in
// a network namespace of its own with only loopback.
class TestInstalledApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void putsEachPiece_data();
    void putsEachPiece();
    void installedProgramShowsSignIn();

private:
    // The kernel names mapped files by their resolved path.
    QString staged(const QString &path) const
    {
        // `canonicalFilePath` returns an empty string when the folder does not exist, and the
        // install path is joined on as plain text, so each path passed in must start with a slash.
        return QFileInfo(stage->path()).canonicalFilePath() + path;
    }

    // Held in an optional so that a skipped run creates no folder. The folder is removed with the
    // test object.
    std::optional<QTemporaryDir> stage;
};

void TestInstalledApp::initTestCase()
{
    // A skip in `initTestCase` skips every test function of the class.
    if (!MIRASK_PROBE_BUILT)
        QSKIP("this build has no probe: configure it with -DMIRASK_PROBE=ON");
    // `QTemporaryDir` replaces the trailing XXXXXX with random characters, so runs side by side
    // get separate folders.
    stage.emplace(QStringLiteral(MIRASK_TEST_OUTPUT_DIR "/install-XXXXXX"));
    QVERIFY(stage->isValid());

    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // `DESTDIR` is put in front of every install destination, so nothing lands in the system
    // folders.
    environment.insert(QStringLiteral("DESTDIR"), stage->path());
    install.setProcessEnvironment(environment);
    // Merged so that the failure message from `readAll` holds both stdout and stderr.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(BUILD_DIR)});
    // Waits at most 120 seconds. A timeout or a failed start both return false.
    QVERIFY(install.waitForFinished(120'000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());

    // Removes the token so that the installed program starts signed out. `awaitTask` blocks until
    // the removal finishes.
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());
    awaitTask(PlatformServices::secureStore().remove(QStringLiteral("token")));
}

void TestInstalledApp::putsEachPiece_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    QTest::newRow("program") << QStringLiteral(INSTALLED_PROGRAM) << true;
    QTest::newRow("library") << QStringLiteral(INSTALLED_LIBDIR "/libApp.so") << false;
    QTest::newRow("runner") << QStringLiteral(INSTALLED_RUNNER) << true;
    QTest::newRow("desktop entry")
        << QStringLiteral(INSTALLED_DATADIR "/applications/mirask.desktop") << false;
    QTest::newRow("icon") << QStringLiteral(INSTALLED_DATADIR
                                            "/icons/hicolor/scalable/apps/mirask.svg")
                          << false;
    QTest::newRow("polkit action")
        << QStringLiteral(INSTALLED_DATADIR "/polkit-1/actions/org.mirask.admin-runner.policy")
        << false;
}

void TestInstalledApp::putsEachPiece()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(staged(path));
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    // Compared both ways, so a data file that has the executable bit set fails as well.
    QCOMPARE(file.isExecutable(), executable);
}

void TestInstalledApp::installedProgramShowsSignIn()
{
    MiraskProcess app(staged(QStringLiteral(INSTALLED_PROGRAM)),
                      QStringLiteral("test_installed_app"));
    QVERIFY2(app.start(), qPrintable(app.output()));
    ProbeClient probe(app.socketPath());
    QVERIFY2(probe.connectToApp(), qPrintable(probe.lastError() + app.output()));
    QCOMPARE(probe.title(), QStringLiteral("MIRASK PEV"));
    // Polled for up to 20 seconds while the program loads its screen.
    QTRY_VERIFY2_WITH_TIMEOUT(probe.isShown(QStringLiteral("loginScreen")),
                              qPrintable(probe.lastError() + app.output()), 20000);

    // Its library is the installed one, not the build's.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    // If the program had loaded the build tree's `libApp.so`, only that path would appear in the
    // maps and this check would fail.
    QVERIFY2(mapped.contains(staged(QStringLiteral(INSTALLED_LIBDIR "/libApp.so"))),
             qPrintable(mapped));

    // Closing the window ends it.
    QVERIFY(probe.closeWindow());
    // Fails if the program has not exited cleanly within 15 seconds of the window closing.
    QVERIFY2(app.waitForCleanExit(15s), qPrintable(app.output()));
}

QTEST_GUILESS_MAIN(TestInstalledApp)
#include "test_installed_app.moc"
