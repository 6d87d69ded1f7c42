// The home shell as the app draws it under Xvfb against the stand-in: the list with three
// cards in different states, the empty-account offer, and the trial picker's grid at the
// window's default width and at a wide one; against references. Every text stays inside its
// card and the window.
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/trial/trial_picker_screen_state.h"
#include "standin/standin_accounts.h"
#include "standin/standin_server.h"
#include "support/app_stage.h"
#include "support/image_compare.h"
#include "support/memory_store.h"
#include "support/scripted_engine.h"

#include <QQuickStyle>
#include <QtTest>
#include <functional>

namespace {

// Three profiles, two active and one paused, each with its own address, place and ovpn text.
const char *const threeNodes = R"({"profiles":[
 {"id":101,"name":"Frankfurt-1","expiry":"2027-03-01","status":"active","trial":false,
  "ip":"203.0.113.10","country_code":"DE","country":"Germany","city":"Frankfurt",
  "ovpn":"client\ndev tun\nremote 203.0.113.10 1194\n"},
 {"id":103,"name":"Singapore-1","expiry":"2026-11-30","status":"paused","trial":false,
  "ip":"192.0.2.14","country_code":"SG","country":"Singapore","city":"Singapore",
  "ovpn":"client\ndev tun\nremote 192.0.2.14 1194\n"},
 {"id":105,"name":"Warsaw-2","expiry":"2027-05-15","status":"active","trial":false,
  "ip":"203.0.113.45","country_code":"PL","country":"Poland","city":"Warsaw",
  "ovpn":"client\ndev tun\nremote 203.0.113.45 1194\n"}]})";

// Every visible item below `under` that draws text.
void collectTexts(QQuickItem *under, QList<QQuickItem *> &texts)
{
    // An invisible or fully transparent child is skipped together with its whole subtree, since
    // the recursion comes after the continue.
    for (QQuickItem *child : under->childItems()) {
        if (!child->isVisible() || child->opacity() == 0)
            continue;
        // inherits also accepts subclasses of QQuickText; items with empty text are left out.
        if (child->inherits("QQuickText") && !child->property("text").toString().isEmpty())
            texts << child;
        collectTexts(child, texts);
    }
}

// The texts that run past the box of their nearest ancestor named `boxName` (a card) or past
// the window; a text's own box is what it paints when it elides or wraps.
QStringList overflowing(QQuickWindow *window, const QString &boxName)
{
    QList<QQuickItem *> texts;
    collectTexts(window->contentItem(), texts);
    const QRectF windowBox(QPointF(0, 0), window->size());
    QStringList found;
    for (QQuickItem *text : texts) {
        // contentWidth is the width the text needs; it can be larger than the item's own width.
        const qreal painted = text->property("contentWidth").toReal();
        const qreal width = std::max<qreal>(text->width(), 0);
        // A text that elides or wraps paints at most its own width, so only its painted part is
        // measured.
        const bool fitted = text->property("elide").toInt() != Qt::ElideNone
            || text->property("wrapMode").toInt() != 0; // Text.NoWrap
        // For a text needing 300 in a 200 wide item, an elided one counts as 200, while an
        // unfitted one counts as 300 and can overflow.
        const qreal drawnWidth = fitted ? std::min(painted, width) : painted;
        // A centred text of drawn width 150 in a 200 wide item starts at (200 - 150) / 2 = 25; a
        // right-aligned one starts at 50.
        const qreal alignOffset = text->property("horizontalAlignment").toInt() == Qt::AlignHCenter
            ? (width - drawnWidth) / 2
            : text->property("horizontalAlignment").toInt() == Qt::AlignRight ? width - drawnWidth
                                                                              : 0;
        const QRectF drawn =
            text->mapRectToScene(QRectF(alignOffset, 0, drawnWidth, text->height()));
        // The window is the box when no ancestor carries boxName.
        QRectF box = windowBox;
        // The walk stops at the nearest matching ancestor, so a text inside nested boxes is
        // checked against the innermost one.
        for (QQuickItem *up = text->parentItem(); up; up = up->parentItem()) {
            if (up->objectName() == boxName) {
                box = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
                break;
            }
        }
        // A half-pixel tolerance on each side lets rounding in the scene mapping pass.
        if (drawn.left() < box.left() - 0.5 || drawn.right() > box.right() + 0.5)
            found << text->property("text").toString();
    }
    return found;
}

} // namespace

class TestHomeLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void listWithThreeCards();
    void emptyOffer();
    void listInTheSmallestWindow();
    void trialGrid_data();
    void trialGrid();

private:
    // Stores a token issued for the user, then builds the app stage; returns null when the window
    // never appears or is never exposed.
    std::unique_ptr<AppStage> signedInAs(const QString &user);

    StandInServer m_server;
    // Shared with PlatformServices as its secure store in initTestCase, so a token inserted here
    // is what the app reads.
    std::shared_ptr<MemoryStore> m_store = std::make_shared<MemoryStore>();
    EngineScript &m_script = *EngineScript::instance();
};

void TestHomeLook::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    PlatformServices::setSecureStore(m_store);
}

void TestHomeLook::init()
{
    // Clears the replies before each slot, so a /profiles reply set by one slot does not carry
    // over into the next.
    m_server.clearReplies();
    m_script.install();
    QTRY_COMPARE(Connector::instance()->realIp(), QStringLiteral("198.51.100.23"));
}

void TestHomeLook::cleanupTestCase()
{
    m_script.reset();
}

std::unique_ptr<AppStage> TestHomeLook::signedInAs(const QString &user)
{
    // The token is stored before the stage is created so that the app finds it when it starts.
    m_store->values.insert(QStringLiteral("token"), m_server.issueToken(user));
    auto stage = std::make_unique<AppStage>();
    if (stage->window && QTest::qWaitForWindowExposed(stage->window))
        return stage;
    return nullptr;
}

void TestHomeLook::listWithThreeCards()
{
    m_server.setReply(QStringLiteral("/profiles"),
                      StandInReply{200, QByteArray("application/json"), threeNodes, {}});
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    QTRY_VERIFY(stage->item(QStringLiteral("profilesList")));
    // The ovpn text matches the first listed profile, so that card is the one the connection
    // belongs to.
    Profile frankfurt;
    frankfurt.name = QStringLiteral("Frankfurt-1");
    frankfurt.ovpn = QStringLiteral("client\ndev tun\nremote 203.0.113.10 1194\n");
    Connector::connect(frankfurt);
    m_script.stage(QStringLiteral("connected"));
    // Waits until the connector itself reports connected, not just until the script has been told
    // to.
    QTRY_COMPARE(Connector::instance()->stage(), QStringLiteral("connected"));
    // The server addresses are known once each card shows them.
    QTRY_COMPARE(
        findVisibleItems(stage->window->contentItem(), QStringLiteral("miniConnectCard")).size(),
        3);
    // Gives the cards time to finish their animations before texts and pixels are checked.
    QTest::qWait(400);

    const QStringList outside = overflowing(stage->window, QStringLiteral("miniConnectCard"));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(" | "))));
    const QString failure =
        checkAgainstReference(stage->shot(), QStringLiteral(MIRASK_REFERENCE_DIR "/home_list.png"),
                              QStringLiteral("home_list"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Disconnects at the end so the next slot does not start with a live connection.
    Connector::disconnect();
    m_script.stage(QStringLiteral("disconnected"));
}

// The window made as small as it goes: the cards still hold their texts, and the top bar's
// controls stay clear of the logo.
void TestHomeLook::listInTheSmallestWindow()
{
    m_server.setReply(QStringLiteral("/profiles"),
                      StandInReply{200, QByteArray("application/json"), threeNodes, {}});
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    const QSize smallest = stage->window->minimumSize();
    // The failure message prints the minimum size that was actually found.
    QVERIFY2(smallest.width() >= 200 && smallest.height() >= 300,
             qPrintable(QStringLiteral("%1x%2").arg(smallest.width()).arg(smallest.height())));
    // The resize is done before the list loads, so the cards are first laid out at the smallest
    // size.
    stage->window->resize(smallest);
    QTRY_COMPARE(stage->window->size(), smallest);
    QTRY_VERIFY(stage->item(QStringLiteral("profilesList")));
    QTRY_VERIFY(!findVisibleItems(stage->window->contentItem(), QStringLiteral("miniConnectCard"))
                     .isEmpty());
    QTest::qWait(400);

    const QStringList outside = overflowing(stage->window, QStringLiteral("miniConnectCard"));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(" | "))));
    QQuickItem *logo = stage->item(QStringLiteral("profilesLogo"));
    QVERIFY(logo);
    const QRectF logoBox = logo->mapRectToScene(logo->boundingRect());
    // Each top-bar control's scene box must not overlap the logo's.
    for (const char *control : {"profilesRefresh", "profilesLogout"}) {
        QQuickItem *item = stage->item(QLatin1String(control));
        QVERIFY(item);
        QVERIFY2(!item->mapRectToScene(item->boundingRect()).intersects(logoBox), control);
    }
    const QString failure = checkAgainstReference(
        stage->shot(), QStringLiteral(MIRASK_REFERENCE_DIR "/home_list_smallest.png"),
        QStringLiteral("home_list_smallest"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestHomeLook::emptyOffer()
{
    auto stage = signedInAs(QStringLiteral("newcomer"));
    QVERIFY(stage);
    // The check waits for the offer item to appear before measuring anything.
    QTRY_VERIFY(stage->item(QStringLiteral("profilesOffer")));
    QTest::qWait(300);
    const QStringList outside = overflowing(stage->window, QStringLiteral("profilesOffer"));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(" | "))));
    const QString failure =
        checkAgainstReference(stage->shot(), QStringLiteral(MIRASK_REFERENCE_DIR "/home_offer.png"),
                              QStringLiteral("home_offer"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestHomeLook::trialGrid_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("name");
    QTest::newRow("default width") << 420 << "trial_grid";
    QTest::newRow("wide") << 900 << "trial_grid_wide";
}

void TestHomeLook::trialGrid()
{
    QFETCH(int, width);
    QFETCH(QString, name);
    // The width is added to the user name, so each data row signs in as its own user.
    auto stage = signedInAs(QStringLiteral("newcomer") + QString::number(width));
    QVERIFY(stage);
    // Only the width changes; the window keeps its height.
    stage->window->resize(width, stage->window->height());
    QTRY_VERIFY(stage->item(QStringLiteral("offerTrial")));
    stage->click(stage->item(QStringLiteral("offerTrial")));
    QTRY_VERIFY(stage->item(QStringLiteral("trialGrid")));
    // Every tile shows its flag (two of them found by a look-up of their address).
    QQuickItem *grid = stage->item(QStringLiteral("trialGrid"));
    // Walks the whole grid subtree and counts trialTileFlag items whose showsFlag is true.
    auto flagsShown = [grid] {
        int shown = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *under) {
            for (QQuickItem *child : under->childItems()) {
                if (child->objectName() == QLatin1String("trialTileFlag"))
                    shown += child->property("showsFlag").toBool();
                walk(child);
            }
        };
        walk(grid);
        return shown;
    };
    // Up to 15 seconds are allowed for all five flags, since some of them depend on an address
    // look-up.
    QTRY_COMPARE_WITH_TIMEOUT(flagsShown(), 5, 15000);
    // The grid's columns must equal what columnsFor gives for the grid's actual width at this
    // window size.
    QCOMPARE(grid->property("columns").toInt(), TrialPickerScreenState::columnsFor(grid->width()));
    QTest::qWait(300);
    const QStringList outside = overflowing(stage->window, QStringLiteral("trialTile"));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(" | "))));
    // The reference file and the label both come from the row's name, for example
    // trial_grid_wide.png.
    const QString failure = checkAgainstReference(
        stage->shot(), QStringLiteral(MIRASK_REFERENCE_DIR "/") + name + ".png", name);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(TestHomeLook)
#include "test_home_look.moc"
