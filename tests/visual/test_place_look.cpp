// Flag badges and place rows as they are drawn, under Xvfb against a reference: a packaged
// flag, a flag from the image service (a stand-in on loopback), the globe placeholder, and
// places found, still locating and given up.
#include "core/endpoints.h"
#include "screens/location/geo_place_state.h"
#include "support/find_item.h"
#include "support/image_compare.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Taken by address through a volatile pointer in initTestCase, so the module's type registration
// stays linked in for the scene's `import Mirask`.
extern void qml_register_types_Mirask();

namespace {

// The test requires that the "JP" badge is the only one that reaches the image route by the time
// it shows its flag. The rows cover three outcomes: a look-up answered (found.example), one that
// never returns (slow.example), and one answered with nothing ("-"). Two further rows carry their
// place in `geo` already.
const char *const scene = R"(
import QtQuick
import Mirask

Rectangle {
    width: 560
    height: 460
    color: Neon.surface

    Row {
        x: 40
        y: 40
        spacing: 36
        FlagBadge { objectName: "assetBadge"; code: "de"; size: 64 }
        FlagBadge { objectName: "serviceBadge"; code: "JP"; size: 64 }
        FlagBadge { objectName: "emptyBadge"; code: ""; size: 64 }
        FlagBadge { code: "GB"; size: 40; anchors.verticalCenter: parent.verticalCenter }
        FlagBadge { code: "us"; size: 52; anchors.verticalCenter: parent.verticalCenter }
    }

    Column {
        x: 40
        y: 150
        spacing: 26
        GeoPlace { objectName: "foundPlace"; query: "found.example"; label: "Found node" }
        GeoPlace { objectName: "locatingPlace"; query: "slow.example"; label: "Slow node" }
        GeoPlace { objectName: "labelPlace"; query: "-"; label: "My node" }
        GeoPlace {
            query: "preset.example"
            geo: { "code": "CA", "country": "Canada", "city": "" }
            label: "Preset node"
            flagSize: 64
            large: true
        }
        GeoPlace {
            width: 190
            query: "-"
            geo: { "code": "SG", "country": "Singapore, a long country line", "city": "Singapore" }
            label: "Narrow"
        }
    }
}
)";

// A stand-in flag: Japan's, drawn here so that nothing leaves the machine.
QByteArray servedFlag()
{
    // The image is 160 pixels wide, like the "w160" in the route path. It is encoded as PNG in
    // memory, so the route serves real image bytes.
    QImage image(160, 107, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xBC, 0x00, 0x2D));
    painter.drawEllipse(QPointF(80, 53.5), 32, 32);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

class TestPlaceLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placesMatchReference();

private:
    QHttpServer m_server;
    QStringList m_requests;
    // Holds the slow look-up until the test ends.
    std::unique_ptr<QObject> m_slowAnswer = std::make_unique<QObject>();
};

void TestPlaceLook::initTestCase()
{
    // The volatile keeps the address from being optimised away; the pointer itself is never used.
    volatile auto keepModule = &qml_register_types_Mirask;
    Q_UNUSED(keepModule);
    // The style is set before any QML is created, so the picture does not depend on the platform's
    // default style.
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const QByteArray flag = servedFlag();
    // Every requested file name is recorded before answering, so the test can check which flags
    // were fetched. Any name other than "jp.png" gets 404.
    m_server.route(QStringLiteral("/flags/w160/<arg>"), [this, flag](const QString &file) {
        m_requests << file;
        if (file != QLatin1String("jp.png"))
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        return QHttpServerResponse(QByteArrayLiteral("image/png"), flag);
    });
    // Port 0 lets the system pick a free port; listen returns the chosen port, or 0 on failure.
    const int port = m_server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port > 0);
    // Endpoints now point at this server, so the badge's flag address lands on the route above.
    Endpoints::overrideForTests(
        Endpoints::standIn(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    // The look-up captures this raw pointer. The object lives until the test object is destroyed,
    // so the slow look-up stays suspended through the screenshot.
    QObject *slow = m_slowAnswer.get();
    // Both timings are set before placesMatchReference creates any GeoPlaceState.
    GeoPlaceState::setDefaultTimingForTests(
        {std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    // "found.example" gives Poland/Warsaw at once. "slow.example" waits on `destroyed` of
    // m_slowAnswer. Every other query, including "-", ends with no result.
    GeoPlaceState::setDefaultLookupForTests(
        [slow](QString query) -> QCoro::Task<std::optional<GeoInfo>> {
            if (query == QLatin1String("found.example"))
                co_return GeoInfo{QString(), QStringLiteral("PL"), QStringLiteral("Poland"),
                                  QStringLiteral("Warsaw")};
            if (query == QLatin1String("slow.example"))
                co_await qCoro(slow, &QObject::destroyed);
            co_return std::nullopt;
        });
}

void TestPlaceLook::placesMatchReference()
{
    // Engine warnings are gathered into a list; the `context` object limits the connection to this
    // function's lifetime.
    QQmlEngine engine;
    QStringList warnings;
    QObject context;
    connect(&engine, &QQmlEngine::warnings, &context, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings << error.toString();
    });
    engine.addImportPath(QStringLiteral(MIRASK_QML_IMPORT_DIR));
    QQmlComponent component(&engine);
    // The file URL only gives the in-memory scene a base address; nothing is read from disk.
    component.setData(scene, QUrl(QStringLiteral("file:///places.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));

    QQuickWindow window;
    // The window takes the scene's 560 x 460 size, so the grab has the reference's dimensions.
    window.resize(int(root->width()), int(root->height()));
    window.setColor(Qt::black);
    root->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QQuickItem *service = findItem(root.get(), QStringLiteral("serviceBadge"));
    QVERIFY(service);
    // Waits up to 5 s for the served flag to load, then checks that "jp.png" was the only request.
    QTRY_VERIFY_WITH_TIMEOUT(service->property("showsFlag").toBool(), 5000);
    QCOMPARE(m_requests, QStringList{QStringLiteral("jp.png")});
    QVERIFY(findItem(root.get(), QStringLiteral("assetBadge"))->property("showsFlag").toBool());
    QVERIFY(
        findItem(root.get(), QStringLiteral("emptyBadge"))->property("showsPlaceholder").toBool());

    // Returns null when the row or its state is missing, which the next check guards against
    // before any dereference.
    auto stateOf = [&root](const char *name) {
        QQuickItem *place = findItem(root.get(), QString::fromLatin1(name));
        return place ? place->property("placeState").value<GeoPlaceState *>() : nullptr;
    };
    QVERIFY(stateOf("foundPlace") && stateOf("locatingPlace") && stateOf("labelPlace"));
    QCOMPARE(stateOf("foundPlace")->firstLine(), QStringLiteral("Poland"));
    QVERIFY(stateOf("locatingPlace")->locating());
    // QTRY is needed because the label row reaches its first line only after its look-up has ended
    // with no result.
    QTRY_COMPARE(stateOf("labelPlace")->firstLine(), QStringLiteral("My node"));

    // The effects fill their offscreen textures over the next frames.
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    // At most 100 rounds of about 20 ms each, stopping once four frames have been swapped.
    for (int tries = 0; frames.count() < 4 && tries < 100; ++tries) {
        window.update();
        QTest::qWait(20);
    }
    QVERIFY(frames.count() >= 4);

    const QImage shot = window.grabWindow();
    // Warnings are checked after the grab, so anything reported while rendering still fails the
    // test.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    // An empty string means the shot matches; otherwise the string carries the failure text.
    const QString failure = checkAgainstReference(
        shot, QStringLiteral(MIRASK_REFERENCE_DIR "/places.png"), QStringLiteral("places"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(TestPlaceLook)
#include "test_place_look.moc"
