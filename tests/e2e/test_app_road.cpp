#include "common/keychain_store.h"
#include "core/http_client.h"
#include "core/platform_services.h"
#include "standin/standin_accounts.h"
#include "standin/standin_server.h"
#include "standin/standin_site.h"
#include "support/await_task.h"
#include "support/probe_client.h"
#include "support/processes.h"
#include "support/mirask_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace std::chrono_literals;

// The whole app as a user meets it: the real Mirask of a test build, driven through its
// probe, against the stand-in (service, site, geolocation, flags) and two real OpenVPN
// servers with tun devices in the network namespaces that tests/support/tunnel_netns.sh
// makes. The app runs in the client namespace, so its tunnels, and the echo behind the
// servers that tells it its address, are real. The cases run in order, as one road.
class TestAppRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void signsIn();
    void listsTheProfiles();
    void connectsOne();
    void showsItsStatistics();
    void switchesToTheSecond();
    void followsACardPayment();
    void signsOutWhileConnected();
    void quitsLeavingNothing();

private:
    // The app's OpenVPN processes still running, each with its working folder (below `appTmp`).
    QMap<qint64, QString> appOpenVpns() const;
    QStringList workingFolders() const;
    // The folders root OpenVPN runs in (its log among them).
    QStringList rootFolders() const;
    QString echoSeesUs();
    QString text(const QString &name);
    bool waitForText(const QString &name, const QString &expected, std::chrono::milliseconds limit);
    QString script(const QString &source);
    QStringList opened() const;
    QString failure();

    std::optional<QTemporaryDir> scratch;
    QString appTmp;
    QString openedFile;
    QString direct;
    QString firstNet;
    QString secondNet;
    QString echo;
    StandInServer standIn;
    std::unique_ptr<MiraskProcess> app;
    std::unique_ptr<ProbeClient> probe;
    qint64 paidOrder = 0;
    QString brokenAt; // the step where the road broke: the steps after it cannot run
};

namespace {

const QString firstName = QStringLiteral("Tunnel-Frankfurt");
const QString secondName = QStringLiteral("Tunnel-Amsterdam");

QString card(const QString &profile, const QString &inner)
{
    return QStringLiteral("miniConnectCard[cardName=%1]/%2").arg(profile, inner);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject profileJson(qint64 id, const QString &name, const QString &code, const QString &country,
                        const QString &city, const QString &ovpnPath)
{
    return {{"id", id},
            {"name", name},
            {"expiry", "2099-12-31"},
            {"status", "active"},
            {"trial", false},
            {"ip", "10.211.0.2"},
            {"country_code", code},
            {"country", country},
            {"city", city},
            {"ovpn", QString::fromUtf8(readAll(ovpnPath))}};
}

} // namespace

void TestAppRoad::initTestCase()
{
    if (!MIRASK_PROBE_BUILT)
        QSKIP("this build has no probe: configure it with -DMIRASK_PROBE=ON");
    if (qEnvironmentVariableIsEmpty("MIRASK_TUNNEL_PROFILE"))
        QSKIP("runs inside tests/support/tunnel_netns.sh, which makes the namespaces");
    direct = qEnvironmentVariable("MIRASK_TUNNEL_DIRECT");
    firstNet = qEnvironmentVariable("MIRASK_TUNNEL_NET");
    secondNet = qEnvironmentVariable("MIRASK_TUNNEL_NET2");
    echo = qEnvironmentVariable("MIRASK_TUNNEL_ECHO") + QStringLiteral("/echo");
    QVERIFY(!direct.isEmpty() && !firstNet.isEmpty() && !secondNet.isEmpty());

    scratch.emplace(QDir::tempPath() + QStringLiteral("/mirask-road-XXXXXX"));
    QVERIFY(scratch->isValid());
    appTmp = scratch->filePath(QStringLiteral("tmp"));
    const QString bin = scratch->filePath(QStringLiteral("bin"));
    openedFile = scratch->filePath(QStringLiteral("opened.txt"));
    QVERIFY(QDir().mkpath(appTmp) && QDir().mkpath(bin));
    // The browser: writes down every address it is asked to open.
    QFile browser(bin + QStringLiteral("/xdg-open"));
    QVERIFY(browser.open(QIODevice::WriteOnly));
    browser.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(openedFile)
                  + "\"\n");
    browser.close();
    QVERIFY(browser.setPermissions(browser.permissions() | QFile::ExeOwner));

    // The namespace has a loopback of its own: the build's stand-in port is free here.
    const QUrl base(QStringLiteral(MIRASK_STANDIN_BASE));
    QVERIFY2(standIn.listen(quint16(base.port())),
             qPrintable(QStringLiteral("cannot listen where the build's addresses point: ")
                        + base.toString()));
    standIn.accounts().setNodes(
        QStringLiteral("demo"),
        StandInAccounts::Json::parse(
            QJsonDocument(QJsonArray{profileJson(501, firstName, "DE", "Germany", "Frankfurt",
                                                 qEnvironmentVariable("MIRASK_TUNNEL_PROFILE")),
                                     profileJson(502, secondName, "NL", "Netherlands", "Amsterdam",
                                                 qEnvironmentVariable("MIRASK_TUNNEL_PROFILE2"))})
                .toJson()
                .toStdString()));
    // Orders stay unpaid until the road has seen the payment being watched.
    standIn.site().setPaidAfterChecks(0);

    // No token, no remembered own address: the road starts at the sign-in screen.
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());
    awaitTask(PlatformServices::secureStore().remove(QStringLiteral("token")));
    awaitTask(PlatformServices::secureStore().remove(QStringLiteral("real_ip")));

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PATH"), bin + u':' + qEnvironmentVariable("PATH"));
    extra.insert(QStringLiteral("TMPDIR"), appTmp);
    extra.insert(QStringLiteral("MIRASK_TEST_ADDRESS_ECHO"), echo);
    app = std::make_unique<MiraskProcess>(QStringLiteral(MIRASK_PROGRAM),
                                          QStringLiteral("test_app_road"));
    QVERIFY2(app->start({}, extra), qPrintable(app->output()));
    probe = std::make_unique<ProbeClient>(app->socketPath());
    QVERIFY2(probe->connectToApp(), qPrintable(probe->lastError() + app->output()));
}

void TestAppRoad::cleanupTestCase()
{
    probe.reset();
    // A failed road: the app is ended by a signal, which disconnects first.
    app.reset();
    QTRY_VERIFY_WITH_TIMEOUT(appOpenVpns().isEmpty(), 10000);
    scratch.reset();
}

void TestAppRoad::init()
{
    // Quitting is checked whatever happened before.
    if (!brokenAt.isEmpty() && qstrcmp(QTest::currentTestFunction(), "quitsLeavingNothing") != 0)
        QFAIL(qPrintable(QStringLiteral("the road broke at ") + brokenAt));
}

void TestAppRoad::cleanup()
{
    if (QTest::currentTestFailed() && brokenAt.isEmpty())
        brokenAt = QString::fromLatin1(QTest::currentTestFunction());
}

QMap<qint64, QString> TestAppRoad::appOpenVpns() const
{
    QMap<qint64, QString> found;
    if (appTmp.isEmpty())
        return found;
    for (const RunningProcess &process : runningProcesses()) {
        const qsizetype cd = process.arguments.indexOf("--cd");
        if (process.name == "openvpn" && cd >= 0 && cd + 1 < process.arguments.size()
            && process.arguments[cd + 1].startsWith(appTmp.toUtf8()))
            found.insert(process.pid, QString::fromUtf8(process.arguments[cd + 1]));
    }
    return found;
}

QStringList TestAppRoad::workingFolders() const
{
    return QDir(appTmp).entryList({QStringLiteral("mirask*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

QStringList TestAppRoad::rootFolders() const
{
    return QDir(appTmp).entryList({QStringLiteral("openvpn-mirask-*")},
                                  QDir::Dirs | QDir::NoDotAndDotDot);
}

// What the echo behind the servers sees of this namespace right now.
QString TestAppRoad::echoSeesUs()
{
    const HttpReply reply = awaitTask(HttpClient::get(QUrl(echo)), 10s);
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ip")).toString();
}

QString TestAppRoad::text(const QString &name)
{
    return probe->text(name);
}

bool TestAppRoad::waitForText(const QString &name, const QString &expected,
                              std::chrono::milliseconds limit)
{
    return QTest::qWaitFor([&] { return probe->text(name) == expected; }, int(limit.count()));
}

QString TestAppRoad::script(const QString &source)
{
    const QJsonObject answer =
        probe->request({{"op", "script"}, {"name", "webView"}, {"script", source}});
    return answer.value(QStringLiteral("value")).toVariant().toString();
}

QStringList TestAppRoad::opened() const
{
    return QString::fromUtf8(readAll(openedFile)).split(u'\n', Qt::SkipEmptyParts);
}

QString TestAppRoad::failure()
{
    QStringList asked;
    const QList<StandInRequest> &requests = standIn.requests();
    for (qsizetype i = std::max<qsizetype>(0, requests.size() - 12); i < requests.size(); ++i)
        asked << QString::fromLatin1(requests[i].method) + u' ' + requests[i].path + u'?'
                + requests[i].query;
    return probe->lastError() + QStringLiteral("\n--- the stand-in's last requests:\n")
        + asked.join(u'\n') + QStringLiteral("\n--- app:\n") + app->output().right(3000);
}

void TestAppRoad::signsIn()
{
    QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(QStringLiteral("loginScreen")), qPrintable(failure()),
                              30000);
    QVERIFY2(probe->click(QStringLiteral("loginUser")), qPrintable(failure()));
    QVERIFY(probe->type(QStringLiteral("demo")));
    QVERIFY(probe->click(QStringLiteral("loginPassword")));
    QVERIFY(probe->type(QStringLiteral("demo")));
    QVERIFY(probe->click(QStringLiteral("loginSubmit")));
    QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(QStringLiteral("homeShell")), qPrintable(failure()),
                              20000);
    QVERIFY(!probe->isShown(QStringLiteral("loginScreen")));
}

void TestAppRoad::listsTheProfiles()
{
    for (const QString &name : {firstName, secondName}) {
        QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(card(name, QStringLiteral("cardPower"))),
                                  qPrintable(name + u' ' + failure()), 20000);
        QCOMPARE(text(card(name, QStringLiteral("cardStatus"))), QStringLiteral("DISCONNECTED"));
    }
    // The own address is the one the echo saw before any tunnel.
    QTRY_COMPARE_WITH_TIMEOUT(text(card(firstName, QStringLiteral("cardYourIp/kvValue"))), direct,
                              15000);
    QCOMPARE(echoSeesUs(), direct);
}

void TestAppRoad::connectsOne()
{
    QVERIFY2(probe->click(card(firstName, QStringLiteral("cardPower"))), qPrintable(failure()));
    QVERIFY2(waitForText(card(firstName, QStringLiteral("cardStatus")), QStringLiteral("CONNECTED"),
                         45s),
             qPrintable(text(card(firstName, QStringLiteral("cardStatus"))) + u' ' + failure()));
    QCOMPARE(appOpenVpns().size(), 1);
    QCOMPARE(workingFolders().size(), 1);
    // A real tunnel: this namespace's traffic to the echo now goes through it.
    QVERIFY(QFile::exists(QStringLiteral("/sys/class/net/tun0")));
    QTRY_VERIFY_WITH_TIMEOUT(echoSeesUs().startsWith(firstNet), 10000);
    QCOMPARE(text(card(secondName, QStringLiteral("cardStatus"))), QStringLiteral("DISCONNECTED"));

    // Totals that grow with the traffic, the flag of the node's country, the badge.
    const QRegularExpression total(QStringLiteral("^[0-9.]+ (B|KB|MB|GB)$"));
    QVERIFY2(total.match(text(card(firstName, QStringLiteral("cardDown")))).hasMatch(),
             qPrintable(text(card(firstName, QStringLiteral("cardDown")))));
    QVERIFY2(total.match(text(card(firstName, QStringLiteral("cardUp")))).hasMatch(),
             qPrintable(text(card(firstName, QStringLiteral("cardUp")))));
    QCOMPARE(probe->property(card(firstName, QStringLiteral("cardPlace/geoPlaceBadge")),
                             QStringLiteral("code")),
             QJsonValue(QStringLiteral("DE")));
    QVERIFY(probe->isShown(
        card(firstName, QStringLiteral("cardPlace/geoPlaceBadge/flagBadgePicture"))));
    QCOMPARE(
        probe->property(card(firstName, QStringLiteral("cardBadge")), QStringLiteral("connected")),
        QJsonValue(true));
    QCOMPARE(text(card(firstName, QStringLiteral("cardYourIp/kvValue"))), direct);
    QTRY_COMPARE_WITH_TIMEOUT(text(card(firstName, QStringLiteral("cardPevIp/kvValue"))),
                              QStringLiteral("10.211.0.2"), 10000);
}

void TestAppRoad::showsItsStatistics()
{
    QVERIFY2(probe->click(card(firstName, QStringLiteral("cardTap"))), qPrintable(failure()));
    QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(QStringLiteral("statsScreen")), qPrintable(failure()),
                              10000);
    QVERIFY(probe->settle());
    QCOMPARE(text(QStringLiteral("statsName")), firstName);
    QCOMPARE(probe->property(QStringLiteral("statsBadge"), QStringLiteral("connected")),
             QJsonValue(true));

    // The running time moves on once a second.
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    const QString before = text(QStringLiteral("statsTime"));
    QVERIFY2(clock.match(before).hasMatch(), qPrintable(before));
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("statsTime")) > before, 5000);
    QVERIFY(text(QStringLiteral("statsTime")) != QStringLiteral("00:00:00"));

    const QRegularExpression rate(QStringLiteral("^[0-9.]+ KB/s$"));
    for (const char *name : {"downRate/infoValue", "upRate/infoValue"})
        QVERIFY2(rate.match(text(QLatin1String(name))).hasMatch(),
                 qPrintable(text(QLatin1String(name))));
    QVERIFY2(text(QStringLiteral("downRate/infoSub")).startsWith(QLatin1String("Total ")),
             qPrintable(text(QStringLiteral("downRate/infoSub"))));
    // The own address, as the echo saw it without the tunnel, and the node's address.
    QCOMPARE(text(QStringLiteral("yourIp/infoValue")), direct);
    QCOMPARE(text(QStringLiteral("pevIp/infoValue")), QStringLiteral("10.211.0.2"));
    QCOMPARE(probe->property(QStringLiteral("statsPlace/geoPlaceBadge"), QStringLiteral("code")),
             QJsonValue(QStringLiteral("DE")));

    QVERIFY(probe->click(QStringLiteral("statsBack")));
    QTRY_VERIFY_WITH_TIMEOUT(!probe->isShown(QStringLiteral("statsScreen")), 10000);
    QVERIFY(probe->settle());
}

void TestAppRoad::switchesToTheSecond()
{
    QVERIFY2(probe->click(card(secondName, QStringLiteral("cardPower"))), qPrintable(failure()));
    // The first tunnel is down before the second OpenVPN starts: never two at once. Counted
    // by working folder: a daemon forks, so one start may briefly show two processes.
    int most = 0;
    bool firstLeft = false;
    const bool connected = QTest::qWaitFor(
        [&] {
            const QList<QString> folders = appOpenVpns().values();
            most = std::max(most, int(QSet<QString>(folders.begin(), folders.end()).size()));
            if (text(card(firstName, QStringLiteral("cardStatus"))) != QStringLiteral("CONNECTED"))
                firstLeft = true;
            return text(card(secondName, QStringLiteral("cardStatus")))
                == QStringLiteral("CONNECTED");
        },
        45'000);
    QVERIFY2(connected, qPrintable(failure()));
    QVERIFY(firstLeft);
    QCOMPARE(most, 1);
    QCOMPARE(text(card(firstName, QStringLiteral("cardStatus"))), QStringLiteral("DISCONNECTED"));
    QCOMPARE(appOpenVpns().size(), 1);
    QCOMPARE(workingFolders().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(echoSeesUs().startsWith(secondNet), 10000);
    QCOMPARE(probe->property(card(secondName, QStringLiteral("cardPlace/geoPlaceBadge")),
                             QStringLiteral("code")),
             QJsonValue(QStringLiteral("NL")));
}

void TestAppRoad::followsACardPayment()
{
    QVERIFY2(probe->click(QStringLiteral("homeBarItem1")), qPrintable(failure()));
    QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(QStringLiteral("nodesTab/webView")),
                              qPrintable(failure()), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("location.pathname")),
                              QStringLiteral("/nodes/"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        script(QStringLiteral("document.body.classList.contains('logged-in')")),
        QStringLiteral("true"), 10000);

    // Buy a node, then pay by card: the provider's page goes to the browser.
    QCOMPARE(
        script(QStringLiteral("document.querySelector('a[href*=\"add-to-cart\"]').click(); 'ok'")),
        QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(script(QStringLiteral("location.pathname"))
                                 .startsWith(QLatin1String("/checkout/order-pay/")),
                             15000);
    paidOrder = script(QStringLiteral("location.pathname")).section(u'/', 3, 3).toLongLong();
    QVERIFY(paidOrder > 0);
    QVERIFY(!standIn.site().isPaid(paidOrder));
    QTRY_COMPARE_WITH_TIMEOUT(
        script(QStringLiteral("document.getElementById('pay-card') !== null")),
        QStringLiteral("true"), 10000);
    QCOMPARE(script(QStringLiteral("document.getElementById('pay-card').click(); 'ok'")),
             QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList{StandInSite::cardPaymentAddress(paidOrder)},
                              10000);
    QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(QStringLiteral("payingBanner")), qPrintable(failure()),
                              10000);

    // The service reports the order paid at the watch's next check.
    standIn.site().setPaidAfterChecks(1);
    QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(QStringLiteral("paymentReceivedScroll")),
                              qPrintable(failure()), 20000);
    QVERIFY(standIn.site().isPaid(paidOrder));
    QVERIFY(!probe->isShown(QStringLiteral("payingBanner")));
    QVERIFY(probe->settle());
    QVERIFY(probe->click(QStringLiteral("viewOrderButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!probe->isShown(QStringLiteral("paymentReceivedScroll")), 10000);
    const QString orderPage = QStringLiteral("/my-account/view-order/%1/").arg(paidOrder);
    QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("location.pathname")), orderPage, 15000);
    // Nothing else went to the browser.
    QCOMPARE(opened().size(), 1);
}

void TestAppRoad::signsOutWhileConnected()
{
    QVERIFY2(probe->click(QStringLiteral("homeBarItem0")), qPrintable(failure()));
    QTRY_VERIFY_WITH_TIMEOUT(probe->isShown(QStringLiteral("profilesLogout")), 10000);
    QVERIFY(probe->settle());
    QCOMPARE(text(card(secondName, QStringLiteral("cardStatus"))), QStringLiteral("CONNECTED"));
    QCOMPARE(appOpenVpns().size(), 1);

    QVERIFY(probe->click(QStringLiteral("profilesLogout")));
    // The tunnel is told to go down first: by the time the sign-in screen shows, OpenVPN has
    // its SIGTERM (it may still be saying goodbye to the server), then it ends.
    bool stillUp = false;
    QByteArray openVpnLog;
    const bool signedOut = QTest::qWaitFor(
        [&] {
            const bool up = !appOpenVpns().isEmpty();
            const QStringList folders = rootFolders();
            const QByteArray log = folders.isEmpty()
                ? QByteArray()
                : readAll(appTmp + u'/' + folders.first() + QStringLiteral("/openvpn.log"));
            if (!probe->isShown(QStringLiteral("loginScreen")))
                return false;
            stillUp = up;
            openVpnLog = log;
            return true;
        },
        20'000);
    QVERIFY2(signedOut, qPrintable(failure()));
    if (stillUp)
        QVERIFY2(openVpnLog.contains("SIGTERM"), openVpnLog.right(2000).constData());
    QTRY_VERIFY_WITH_TIMEOUT(appOpenVpns().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(workingFolders().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rootFolders().isEmpty(), 10000);
    QVERIFY(!QFile::exists(QStringLiteral("/sys/class/net/tun0")));
    QCOMPARE(echoSeesUs(), direct);
    // The token is gone: the next start would ask to sign in again.
    QCOMPARE(awaitTask(PlatformServices::secureStore().read(QStringLiteral("token"))),
             std::nullopt);
}

void TestAppRoad::quitsLeavingNothing()
{
    // Also after a broken road: quitting ends the tunnel and leaves nothing.
    QVERIFY(probe->key(QStringLiteral("Ctrl+Q")));
    QVERIFY2(app->waitForCleanExit(20s), qPrintable(app->output().right(4000)));
    QVERIFY(appOpenVpns().isEmpty());
    QVERIFY(workingFolders().isEmpty());
    // Root's folder goes as soon as its supervisor sees that the app has read the log.
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(appTmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList(), 3000);
}

QTEST_GUILESS_MAIN(TestAppRoad)
#include "test_app_road.moc"
