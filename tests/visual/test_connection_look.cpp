// The connection card in each of its states and the statistics screen of a connected profile
// with a full minute of traffic, as drawn at the window's default size under Xvfb, against
// references. A scripted engine drives the connection; nothing leaves the machine.
#include "core/endpoints.h"
#include "screens/app/navigator.h"
#include "screens/location/geo_place_state.h"
#include "standin/standin_server.h"
#include "support/find_item.h"
#include "support/image_compare.h"
#include "support/scripted_engine.h"

#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <memory>

// Taken by address in initTestCase so that the linker keeps the library whose QML types the scenes
// below import.
extern void qml_register_types_Mirask();

namespace {

// Compared with the loaded app window's size in statsScreenMatchesReference, so the stats
// references are drawn at exactly this size.
const QSize windowSize(420, 840); // the app window's default size
// Matches the 420 by 760 root Item of cardsScene, so the window holds the whole card column.
const QSize sceneSize(420, 760);  // the cards' own window, as their scene

// The cards as the profile list lays them out.
const char *const cardsScene = R"(
import QtQuick
import Mirask

Item {
    width: 420
    height: 760

    NeonBackground { anchors.fill: parent }

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16
        MiniConnectCard { objectName: "activeCard"; width: parent.width }
        MiniConnectCard { objectName: "trialCard"; width: parent.width }
        MiniConnectCard { objectName: "expiredCard"; width: parent.width }
    }
}
)";

// Every profile built here shares id 42; trial, status, expiry and geo keep their defaults unless
// the caller sets them.
Profile profile(const QString &name, const QString &ovpn)
{
    Profile p;
    p.id = 42;
    p.name = name;
    p.ovpn = ovpn;
    return p;
}

// The first GeoInfo field stays an empty string; the other three are built from Latin-1 text.
GeoInfo place(const char *code, const char *country, const char *city)
{
    return GeoInfo{QString(), QString::fromLatin1(code), QString::fromLatin1(country),
                   QString::fromLatin1(city)};
}

// A minute of traffic that rises and falls, so the graph shows its shape.
void minuteOfTraffic(EngineScript &script, int seconds)
{
    // The totals are cumulative, so each script.bytes call gets the running sum up to that second,
    // not that second's amount.
    double in = 0, out = 0;
    for (int s = 0; s < seconds; ++s) {
        in += 1024 * (220 + 180 * std::sin(s / 6.0) + (s % 7) * 12);
        // For s = 0 this adds 1024 * (40 + 30) = 71680 bytes out.
        out += 1024 * (40 + 30 * std::cos(s / 4.0));
        // Labels run from 1, so after 60 calls the last label is 00:01:00, the time the stats
        // screen is checked against.
        const int t = s + 1;
        script.bytes(in, out,
                     QStringLiteral("00:%1:%2")
                         .arg(t / 60, 2, 10, QLatin1Char('0'))
                         .arg(t % 60, 2, 10, QLatin1Char('0')));
    }
}

// Lets the effects fill their offscreen textures.
bool settle(QQuickWindow &window)
{
    // Counts swapped frames; the loop allows 100 tries of about 20 ms, so it gives up after
    // roughly two seconds.
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    for (int tries = 0; frames.count() < 4 && tries < 100; ++tries) {
        // Asks for a frame even when nothing changed, since an idle scene would otherwise stop
        // swapping and the count would never reach 4.
        window.update();
        QTest::qWait(20);
    }
    // False when fewer than 4 frames were swapped; callers wrap this in QVERIFY.
    return frames.count() >= 4;
}

// Stops a spinner at its start, for a still picture.
void freezeSpinner(QQuickItem *root)
{
    // Does nothing when no item named cardSpinner exists in the card's current state.
    if (QQuickItem *spinner = findItem(root, QStringLiteral("cardSpinner"))) {
        spinner->setProperty("spinning", false);
        // Resets the angle as well as stopping the spin, so each shot shows the spinner at the
        // same rotation.
        spinner->setRotation(0);
    }
}

} // namespace

class TestConnectionLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void cardsMatchReference();
    void statsScreenMatchesReference();

private:
    StandInServer server;
    // Binds to the singleton, so changes made here are seen by every user of
    // EngineScript::instance().
    EngineScript &script = *EngineScript::instance();
};

void TestConnectionLook::initTestCase()
{
    // The volatile read of the function's address keeps the reference from being optimised away.
    volatile auto keepModule = &qml_register_types_Mirask;
    Q_UNUSED(keepModule);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    GeoPlaceState::setDefaultLookupForTests(
        [](QString query) -> QCoro::Task<std::optional<GeoInfo>> {
            if (query.startsWith(QLatin1String("203.0.113.")))
                co_return place("DE", "Germany", "Frankfurt am Main");
            co_return std::nullopt;
        });
}

void TestConnectionLook::init()
{
    // The script is installed again before each slot, and the wait for the connector's real
    // address ensures that this install has taken effect before the slot starts.
    script.install();
    QTRY_COMPARE(Connector::instance()->realIp(), QStringLiteral("198.51.100.23"));
}

void TestConnectionLook::cleanupTestCase()
{
    // The script is reset once, after both slots have run.
    script.reset();
}

void TestConnectionLook::cardsMatchReference()
{
    QQmlEngine engine;
    QStringList warnings;
    // Every QML warning is collected and checked before each picture comparison, so a warning
    // fails the test even when the picture matches.
    connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings << error.toString();
    });
    engine.addImportPath(QStringLiteral(MIRASK_QML_IMPORT_DIR));
    QQmlComponent component(&engine);
    component.setData(cardsScene, QUrl(QStringLiteral("file:///cards.qml")));
    // The root is owned here because it is created from a component rather than loaded into a
    // window.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));

    QQuickItem *active = findItem(root.get(), QStringLiteral("activeCard"));
    QQuickItem *trial = findItem(root.get(), QStringLiteral("trialCard"));
    QQuickItem *expired = findItem(root.get(), QStringLiteral("expiredCard"));
    QVERIFY(active && trial && expired);
    const Profile frankfurt = profile(QStringLiteral("Frankfurt node"),
                                      QStringLiteral("client\nremote 203.0.113.5 1194 udp\n"));
    Profile ended = profile(QStringLiteral("Free trial"), QStringLiteral("remote 192.0.2.8 1194"));
    ended.trial = true;
    ended.status = QStringLiteral("expired");
    ended.geo = place("PL", "Poland", "Warsaw");
    Profile old = profile(QStringLiteral("Toronto node"), QStringLiteral("remote 192.0.2.9 443"));
    old.status = QStringLiteral("expired");
    old.expiry = QStringLiteral("2025-01-31");
    old.geo = place("CA", "Canada", "Toronto");
    active->setProperty("profile", QVariant::fromValue(frankfurt));
    trial->setProperty("profile", QVariant::fromValue(ended));
    expired->setProperty("profile", QVariant::fromValue(old));

    QQuickWindow window;
    window.resize(sceneSize);
    root->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The active card at each stage, then the two stopped cards, one below the other; each
    // with the room its glow takes.
    const int margin = 16;
    // With the column at x = 16 and the cards 420 - 32 = 388 wide, each crop runs from x = 16 - 16
    // = 0 to 404 + 16 = 420, so every row is the full window width.
    auto crop = [&](QQuickItem *card) {
        const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        return window.grabWindow().copy(
            box.toAlignedRect().adjusted(-margin, -margin, margin, margin));
    };
    QList<QImage> rows;
    // An empty stage takes a picture without advancing the script; the spinner is frozen before
    // settling so that the settled frames already show it still.
    auto shoot = [&](const char *stage) {
        if (qstrlen(stage) > 0)
            script.stage(QString::fromLatin1(stage));
        freezeSpinner(active);
        QVERIFY(settle(window));
        rows << crop(active);
    };
    // The idle card is shot first, before connecting.
    shoot("");
    Connector::connect(frankfurt);
    shoot("connecting");
    // The active card while connecting is purple with a spinner; the stopped ones stay red.
    QCOMPARE(active->property("cardState").value<QObject *>()->property("statusText").toString(),
             QStringLiteral("CONNECTING"));
    // The stage is advanced by hand here so the 24 seconds of traffic are queued before the
    // connected shot is taken.
    script.stage(QStringLiteral("connected"));
    minuteOfTraffic(script, 24);
    shoot("");
    shoot("disconnecting");
    // After the disconnecting shot the window is settled once more, so the two stopped cards are
    // cropped from fresh frames.
    QVERIFY(settle(window));
    rows << crop(trial) << crop(expired);

    // The sheet has six rows (idle, connecting, connected, disconnecting, trial, expired), each
    // placed at a multiple of the first row's height.
    QImage sheet(rows.first().width(), int(rows.size()) * rows.first().height(),
                 QImage::Format_ARGB32_Premultiplied);
    // Filling with opaque black first means any area a row leaves uncovered is black rather than
    // undefined.
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < rows.size(); ++i)
        painter.drawImage(0, int(i) * rows.first().height(), rows[i]);
    painter.end();

    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    QString failure =
        checkAgainstReference(sheet, QStringLiteral(MIRASK_REFERENCE_DIR "/connection_cards.png"),
                              QStringLiteral("connection_cards"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The renewal prompt of the expired node, over the window.
    QQuickItem *power = findItem(expired, QStringLiteral("cardPower"));
    QVERIFY(power);
    // A click in the middle of the expired card's power control is what opens the renewal prompt.
    QTest::mouseClick(
        &window, Qt::LeftButton, {},
        power->mapToScene(QPointF(power->width() / 2, power->height() / 2)).toPoint());
    QQuickItem *body = nullptr;
    // The assignment inside QTRY_VERIFY keeps the item found by the last successful try.
    QTRY_VERIFY((body = findItem(window.contentItem(), QStringLiteral("renewalBody"))));
    // Waits for the fade-in to finish so the picture shows the prompt fully opaque.
    QTRY_COMPARE(body->property("opacity").toDouble(), 1.0);
    QVERIFY(settle(window));
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    // The whole window is grabbed because the prompt is drawn over it rather than inside the card.
    failure = checkAgainstReference(window.grabWindow(),
                                    QStringLiteral(MIRASK_REFERENCE_DIR "/renewal_prompt.png"),
                                    QStringLiteral("renewal_prompt"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestConnectionLook::statsScreenMatchesReference()
{
    // Loads the full app, so the stats screen is reached through the Navigator as in normal use.
    QQmlApplicationEngine engine;
    QStringList warnings;
    connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings << error.toString();
    });
    engine.addImportPath(QStringLiteral(MIRASK_QML_IMPORT_DIR));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/app/PevApp.qml")));
    QVERIFY(!engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    // The references are taken at the default window size; a different size would fail every pixel
    // comparison.
    QCOMPARE(window->size(), windowSize);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    Profile frankfurt = profile(QStringLiteral("Frankfurt node"),
                                QStringLiteral("client\nremote 203.0.113.5 1194 udp\n"));
    // The connection goes through connecting to connected before the 60 seconds of traffic, so the
    // screen opens on a live connection.
    Connector::connect(frankfurt);
    script.stage(QStringLiteral("connecting"));
    script.stage(QStringLiteral("connected"));
    minuteOfTraffic(script, 60);

    QVariantMap properties;
    properties.insert(QStringLiteral("profile"), QVariant::fromValue(frankfurt));
    Navigator::instance()->open(
        QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/connection/StatsScreen.qml")), properties);
    QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("statsScreen"));
    QVERIFY(screen);
    // The push transition ends.
    QTRY_COMPARE(screen->x(), 0.0);
    QTest::qWait(500);
    // After 60 samples the last label is 00:01:00, so this confirms the whole minute of traffic
    // has reached the screen.
    QCOMPARE(findItem(screen, QStringLiteral("statsTime"))->property("text").toString(),
             QStringLiteral("00:01:00"));
    QVERIFY(settle(*window));
    const QImage top = window->grabWindow();

    auto *scroll = findItem(screen, QStringLiteral("statsScroll"));
    QVERIFY(scroll);
    // end is the largest contentY; it must be positive, or the bottom shot would be the same as
    // the top.
    const double end = scroll->property("contentHeight").toDouble() - scroll->height();
    QVERIFY(end > 0);
    // Setting contentY directly jumps to the end without a flick animation.
    scroll->setProperty("contentY", end);
    QVERIFY(settle(*window));
    const QImage bottom = window->grabWindow();

    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    QString failure =
        checkAgainstReference(top, QStringLiteral(MIRASK_REFERENCE_DIR "/stats_screen_top.png"),
                              QStringLiteral("stats_screen_top"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = checkAgainstReference(bottom,
                                    QStringLiteral(MIRASK_REFERENCE_DIR "/stats_screen_bottom.png"),
                                    QStringLiteral("stats_screen_bottom"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(TestConnectionLook)
#include "test_connection_look.moc"
