/*
 * Tests the payment-received animation. TickPainter turns the ring, tick and burst progress values
 * and an overflow margin into geometry and pixels, and PaymentReceivedState drives those values
 * from one timed progress and also builds the message text. The geometry tests call the static
 * TickPainter::geometry on a 180 × 180 canvas and compare it with positions worked out by hand.
 * The paint tests render into an image and classify single pixels by colour and alpha. The
 * remaining tests check that setters notify and repaint only on a real change, that each animation
 * window is eased against an independent Bézier solver, and that the run and the close each happen
 * once.
 */
#include "screens/payment/payment_received_state.h"
#include "screens/payment/tick_painter.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Fed to every setter and to geometry to check how an undefined progress is handled. Because NaN
// never compares equal to itself, writing it again is expected to count as a change.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// Absolute slack for comparing doubles and point coordinates, in pixels or radians.
constexpr double tolerance = 1e-6;

// The ease-out curve, solved here by plain bisection on its Bézier form with control
// points (0, 0), (0, 0), (0.58, 1), (1, 1), independently of the product's solver.
double bezierEaseOut(double t)
{
    // One coordinate of a cubic Bézier whose first and last control points are 0 and 1, so only
    // the two inner control values are needed. The s³ term is the end point's weight.
    auto coordinate = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // The x curve rises monotonically from 0 to 1, so the s with x(s) = t can be bracketed in [0,
    // 1] and halved.
    double low = 0, high = 1;
    // 200 halvings is far more than the 53 or so a double can resolve, so the bracket collapses to
    // the nearest representable s.
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (coordinate(mid, 0.0, 0.58) < t ? low : high) = mid;
    }
    // Once s is found from x, the eased value is the y coordinate at that same s.
    return coordinate((low + high) / 2, 0.0, 1.0);
}

// Compares per axis, not by distance, so each coordinate must lie within tolerance.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

// Formats points only for failure messages.
QString describe(const QList<QPointF> &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
    return parts.join(QStringLiteral(" "));
}

// On a 180 × 180 canvas: c = (90, 90), r = 64.8.
const QPointF p1(90 - 0.42 * 64.8, 90 + 0.02 * 64.8);
// The tick's corner. The tick runs p1 → p2 → p3, with offsets given as fractions of the radius
// from the centre; positive y is downwards.
const QPointF p2(90 - 0.10 * 64.8, 90 + 0.34 * 64.8);
// The tick's end, up and to the right of the centre.
const QPointF p3(90 + 0.46 * 64.8, 90 - 0.30 * 64.8);

// Counts its paints, to see that a repaint follows a change and nothing else.
class CountingPainter : public TickPainter
{
public:
    // Counted on the render thread's call into paint, so the tests poll it with QTRY rather than
    // reading it once.
    int paints = 0;
    void paint(QPainter *painter) override
    {
        ++paints;
        TickPainter::paint(painter);
    }
};

// Paints without any window by calling paint directly on a QPainter over a transparent
// premultiplied image. The image has the item's full size, including the overflow margin on each
// side.
QImage render(QSizeF size, double overflow, double ring, double tick, double burst)
{
    TickPainter painter;
    painter.setSize(size);
    painter.setOverflow(overflow);
    painter.setRing(ring);
    painter.setTick(tick);
    painter.setBurst(burst);
    // Premultiplied storage is what lets the hue check compare faint pixels without dividing by a
    // small alpha.
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The QPainter must finish before the image is returned, and its destructor at the end of
    // scope ends it.
    painter.paint(&p);
    return image;
}

} // namespace

// Each _data slot feeds the slot of the same name, once per row.
class TestTickPainter : public QObject
{
    Q_OBJECT

public:
    // Painting needs a GUI application but no screen.
    static void initMain() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

private slots:
    void burstDots_data();
    void burstDots();
    void ringSweep_data();
    void ringSweep();
    void tickPath_data();
    void tickPath();
    void painted_data();
    void painted();
    void setterSignalsOnlyOnChange_data();
    void setterSignalsOnlyOnChange();
    void repaintsOnlyOnChange();

    void part_data();
    void part();
    void stateFollowsTheAnimation();
    void body_data();
    void body();
    void closedFiresOnce();
};

// The rows fit one rule traced through the numbers: distance = 72.8 + burst × 0.55 × 64.8 (0.25 →
// 81.71, 0.5 → 90.62), radius = 4.5 − 3.5 × burst and opacity = 1 − burst.
void TestTickPainter::burstDots_data()
{
    QTest::addColumn<double>("burst");
    QTest::addColumn<int>("dots");
    QTest::addColumn<double>("distance"); // from the centre, on 180 × 180
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("opacity");

    // At exactly 0, at 1 and at NaN no dots are produced at all, rather than dots of zero size.
    QTest::newRow("not started") << 0.0 << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("complete") << 1.0 << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("not a number") << notANumber << 0 << 0.0 << 0.0 << 0.0;
    // Just above zero, all twelve dots already exist at their starting distance, 8 beyond the
    // radius of 64.8.
    QTest::newRow("just begun") << 1e-12 << 12 << 72.8 << 4.5 << 1.0;
    QTest::newRow("a quarter") << 0.25 << 12 << 81.71 << 3.625 << 0.75;
    QTest::newRow("half way") << 0.5 << 12 << 90.62 << 2.75 << 0.5;
    // Just below 1, the dots are at their largest distance and radius 1 but fully transparent.
    QTest::newRow("nearly complete") << 1 - 1e-12 << 12 << 108.44 << 1.0 << 0.0;
}

void TestTickPainter::burstDots()
{
    QFETCH(double, burst);
    QFETCH(int, dots);
    QFETCH(double, distance);
    QFETCH(double, radius);
    QFETCH(double, opacity);

    // Ring and tick are fixed at 1 so that only the burst varies. The radius must not depend on
    // any progress value.
    const TickPainter::Geometry g = TickPainter::geometry(QSizeF(180, 180), 1, 1, burst);
    QCOMPARE(g.radius, 64.8);
    QCOMPARE(g.dotCentres.size(), dots);
    QCOMPARE(g.dotRadii.size(), dots);
    if (dots == 0)
        return;
    QVERIFY2(std::abs(g.dotOpacity - opacity) < tolerance,
             qPrintable(QString::number(g.dotOpacity)));
    // Twelve dots, 30° (π/6) apart, starting at angle 0.
    for (int k = 0; k < 12; ++k) {
        // Dot 3 is at π/2. Together with the screen's downward y, this is why it lies below the
        // centre.
        const double angle = k * M_PI / 6;
        const QPointF expected =
            QPointF(90, 90) + distance * QPointF(std::cos(angle), std::sin(angle));
        QVERIFY2(
            near(g.dotCentres[k], expected),
            qPrintable(QStringLiteral("dot %1 at %2").arg(k).arg(describe({g.dotCentres[k]}))));
        QVERIFY(std::abs(g.dotRadii[k] - radius) < tolerance);
    }
    // Angles grow clockwise on screen: dot 0 is right of the centre, dot 3 below it.
    QVERIFY(near(g.dotCentres[0], QPointF(90 + distance, 90)));
    QVERIFY(near(g.dotCentres[3], QPointF(90, 90 + distance)));
}

// The sweep is the ring progress times a full turn in radians; NaN draws nothing.
void TestTickPainter::ringSweep_data()
{
    QTest::addColumn<double>("ring");
    QTest::addColumn<double>("sweep");

    QTest::newRow("not started") << 0.0 << 0.0;
    QTest::newRow("not a number") << notANumber << 0.0;
    QTest::newRow("a quarter") << 0.25 << M_PI / 2;
    QTest::newRow("half") << 0.5 << M_PI;
    QTest::newRow("complete") << 1.0 << 2 * M_PI;
}

void TestTickPainter::ringSweep()
{
    QFETCH(double, ring);
    QFETCH(double, sweep);
    // Tick and burst are zero so that only the ring varies. The centre is half of each side.
    const TickPainter::Geometry g = TickPainter::geometry(QSizeF(180, 180), ring, 0, 0);
    QVERIFY2(std::abs(g.ringSweep - sweep) < tolerance, qPrintable(QString::number(g.ringSweep)));
    QCOMPARE(g.centre, QPointF(90, 90));
}

void TestTickPainter::tickPath_data()
{
    QTest::addColumn<double>("tick");
    QTest::addColumn<QList<QPointF>>("path");

    QTest::newRow("not started") << 0.0 << QList<QPointF>{};
    QTest::newRow("not a number") << notANumber << QList<QPointF>{};
    // The corner sits at tick 0.4, so 0.2 is half of the first stroke, and a partial stroke ends
    // at the linearly interpolated point.
    QTest::newRow("half the first stroke") << 0.2 << QList<QPointF>{p1, (p1 + p2) / 2};
    // Exactly at the corner the path still has three points, the last equal to the corner.
    QTest::newRow("at the corner") << 0.4 << QList<QPointF>{p1, p2, p2};
    QTest::newRow("half the second stroke") << 0.7 << QList<QPointF>{p1, p2, (p2 + p3) / 2};
    QTest::newRow("complete") << 1.0 << QList<QPointF>{p1, p2, p3};
}

void TestTickPainter::tickPath()
{
    QFETCH(double, tick);
    QFETCH(QList<QPointF>, path);
    // Compares the whole list in order: a wrong count fails before any point is looked at.
    const TickPainter::Geometry g = TickPainter::geometry(QSizeF(180, 180), 1, tick, 0);
    bool same = g.tickPath.size() == path.size();
    for (qsizetype i = 0; same && i < path.size(); ++i)
        same = near(g.tickPath[i], path[i]);
    QVERIFY2(same, qPrintable(describe(g.tickPath) + QStringLiteral(" != ") + describe(path)));
}

void TestTickPainter::painted_data()
{
    QTest::addColumn<double>("overflow"); // the item is 180 + 2 × overflow wide
    QTest::addColumn<double>("ring");
    QTest::addColumn<double>("tick");
    QTest::addColumn<double>("burst");
    QTest::addColumn<QPointF>("point"); // on the 180 × 180 canvas
    QTest::addColumn<QString>("expected");

    // The top of the ring, one radius above the centre, in canvas coordinates before the overflow
    // is added.
    const QPointF top(90, 90 - 64.8);
    QTest::newRow("ring line at the top") << 0.0 << 1.0 << 1.0 << 0.0 << top << "line";
    // With overflow, the item grows by 24 on each side and the drawing must shift with it, so the
    // ring stays on the same pixels relative to the 180 × 180 canvas.
    QTest::newRow("ring line with overflow") << 24.0 << 1.0 << 1.0 << 0.0 << top << "line";
    QTest::newRow("glow just outside the ring")
        << 0.0 << 1.0 << 1.0 << 0.0 << top - QPointF(0, 8) << "glow";
    // With a 24 overflow and no tick, the glow must show 9 pixels inside the ring without being
    // hidden by the image's edge.
    QTest::newRow("glow just inside the ring")
        << 24.0 << 1.0 << 0.0 << 0.0 << top + QPointF(0, 9) << "glow";
    QTest::newRow("far corner") << 0.0 << 1.0 << 1.0 << 0.0 << QPointF(1, 1) << "clear";
    // Going by the names, the ring starts at the top and runs clockwise. A quarter ends at three
    // o'clock, and 0.26 rather than 0.25 keeps the sampled pixel well inside the arc.
    QTest::newRow("quarter ring reaches three o'clock")
        << 0.0 << 0.26 << 0.0 << 0.0 << QPointF(90 + 64.8, 90) << "line";
    QTest::newRow("quarter ring leaves nine o'clock clear")
        << 0.0 << 0.25 << 0.0 << 0.0 << QPointF(90 - 64.8, 90) << "clear";
    QTest::newRow("tick corner") << 0.0 << 1.0 << 1.0 << 0.0 << p2 << "line";
    QTest::newRow("no ring at zero") << 0.0 << 0.0 << 0.0 << 0.0 << top << "clear";
    // At tick 0.3 the line stops short of the corner at 0.4, so p2 only catches the spread glow.
    QTest::newRow("tick not yet at its corner") << 0.0 << 0.0 << 0.3 << 0.0 << p2 << "glow";
    // At burst 0.5 a dot sits 90.62 from the centre, past the 90 of the canvas, so it is only
    // visible because of the overflow.
    QTest::newRow("half-way dot") << 24.0 << 0.0 << 0.0 << 0.5 << QPointF(90 + 90.62, 90) << "dot";
    // The distance is 72.8 + 0.9 × 0.55 × 64.8 ≈ 104.9, which is still within the 24 overflow.
    QTest::newRow("late dot beyond the canvas")
        << 24.0 << 0.0 << 0.0 << 0.9 << QPointF(90 + 72.8 + 0.9 * 64.8 * 0.55, 90) << "late dot";
}

void TestTickPainter::painted()
{
    QFETCH(double, overflow);
    QFETCH(double, ring);
    QFETCH(double, tick);
    QFETCH(double, burst);
    QFETCH(QPointF, point);
    QFETCH(QString, expected);

    const QImage image =
        render(QSizeF(180 + 2 * overflow, 180 + 2 * overflow), overflow, ring, tick, burst);
    // The pixel that holds the point.
    const QPoint at(int(std::floor(point.x() + overflow)), int(std::floor(point.y() + overflow)));
    // The colour is un-premultiplied, and seen records it with the pixel for failure messages.
    const QColor colour = image.pixelColor(at);
    const QString seen =
        QStringLiteral("%1 at %2,%3").arg(colour.name(QColor::HexArgb)).arg(at.x()).arg(at.y());

    // Compared premultiplied, where faint pixels keep their precision.
    auto hueIs = [&](int r, int g, int b) {
        // The raw pixel is premultiplied, so each channel is compared with its target scaled by
        // alpha. At alpha 128, green 0xFF becomes 128.
        const QRgb pixel = image.pixel(at);
        const int a = qAlpha(pixel);
        // Two steps of slack on each channel absorb the rounding of the blend.
        return std::abs(qRed(pixel) - r * a / 255) <= 2
            && std::abs(qGreen(pixel) - g * a / 255) <= 2
            && std::abs(qBlue(pixel) - b * a / 255) <= 2;
    };
    if (expected == "line") {
        // A solid line pixel must be exactly this colour at full alpha.
        QCOMPARE(colour, QColor(0x00, 0xFF, 0x9C));
    } else if (expected == "glow") {
        // Green, fainter than the glow's own 50 % because the blur spreads it.
        QVERIFY2(colour.alpha() > 0 && colour.alpha() < 128 && hueIs(0x00, 0xFF, 0x9C),
                 qPrintable(seen));
    } else if (expected == "clear") {
        QVERIFY2(colour.alpha() == 0, qPrintable(seen));
    } else if (expected == "dot") {
        // At burst 0.5 the dot's opacity is 0.5, and 255 × 0.5 = 127.5, so the alpha is 128 ± 1.
        QVERIFY2(std::abs(colour.alpha() - 128) <= 1 && hueIs(0x00, 0xF0, 0xFF), qPrintable(seen));
    } else if (expected == "late dot") {
        // Opacity 1 − 0.9 = 0.1 gives 25.5, which qRound rounds to 26; ±1 covers either rounding.
        QVERIFY2(std::abs(colour.alpha() - qRound(255 * (1 - 0.9))) <= 1 && hueIs(0x00, 0xF0, 0xFF),
                 qPrintable(seen));
    } else {
        QFAIL("unknown expectation");
    }
}

void TestTickPainter::setterSignalsOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QList<double>>("values"); // written in turn, starting from 0
    QTest::addColumn<int>("changes");

    // The same four cases run for each of the three progress properties.
    for (const QByteArray name : {"ring", "tick", "burst"}) {
        QTest::addRow("%s the same", name.constData()) << name << QList<double>{0.0, 0.0} << 0;
        QTest::addRow("%s twice the same", name.constData())
            << name << QList<double>{0.5, 0.5} << 1;
        QTest::addRow("%s up and back", name.constData())
            << name << QList<double>{0.5, 0.6, 0.5} << 3;
        // Each NaN write is expected to notify, since NaN is never equal to the stored value.
        QTest::addRow("%s not a number twice", name.constData())
            << name << QList<double>{notANumber, notANumber} << 2;
    }
}

void TestTickPainter::setterSignalsOnlyOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QList<double>, values);
    QFETCH(int, changes);

    TickPainter painter;
    // Looks the property up by name, so one slot covers all three setters through the meta-object.
    const QMetaProperty meta =
        painter.metaObject()->property(painter.metaObject()->indexOfProperty(property));
    // The spy follows whichever notify signal the property declares.
    QSignalSpy spy(&painter, meta.notifySignal());
    for (double value : values)
        QVERIFY(meta.write(&painter, value));
    QCOMPARE(spy.count(), changes);
}

void TestTickPainter::repaintsOnlyOnChange()
{
    QQuickWindow window;
    window.resize(200, 200);
    CountingPainter painter;
    painter.setParentItem(window.contentItem());
    painter.setSize(QSizeF(180, 180));
    painter.setRing(0.5);
    window.show();
    // The first frame after show is the baseline; QTRY waits for the render loop.
    QTRY_COMPARE(painter.paints, 1);

    painter.setRing(0.5);
    painter.setTick(0);
    painter.setBurst(0);
    // A fixed wait, because the test is proving that nothing happens. Writing equal values,
    // including tick and burst at 0, must not schedule a frame.
    QTest::qWait(200);
    QCOMPARE(painter.paints, 1);

    painter.setTick(0.3);
    QTRY_COMPARE(painter.paints, 2);
    painter.setBurst(notANumber);
    // Writing NaN over 0 is a change and repaints.
    QTRY_COMPARE(painter.paints, 3);
    painter.setBurst(notANumber);
    // NaN written over NaN repaints again, matching the notify rule for NaN.
    QTRY_COMPARE(painter.paints, 4);
}

void TestTickPainter::part_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("begin");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("expected");

    // Before begin the result is clamped to 0, and after end to 1; the exact edges give 0 and 1.
    QTest::newRow("before the tick") << 0.1 << 0.28 << 0.45 << 0.0;
    QTest::newRow("at the tick's begin") << 0.28 << 0.28 << 0.45 << 0.0;
    QTest::newRow("at the tick's end") << 0.45 << 0.28 << 0.45 << 1.0;
    QTest::newRow("after the tick") << 0.9 << 0.28 << 0.45 << 1.0;
    // Progress is first mapped onto the window: (0.15 − 0) / 0.3 = 0.5, then eased.
    QTest::newRow("ring at its middle") << 0.15 << 0.0 << 0.3 << bezierEaseOut(0.5);
    QTest::newRow("ring at a quarter") << 0.075 << 0.0 << 0.3 << bezierEaseOut(0.25);
    QTest::newRow("tick at its middle") << 0.365 << 0.28 << 0.45 << bezierEaseOut(0.5);
    QTest::newRow("burst at its middle") << 0.525 << 0.3 << 0.75 << bezierEaseOut(0.5);
    // (0.705 − 0.3) / 0.45 = 0.9.
    QTest::newRow("burst at nine tenths") << 0.705 << 0.3 << 0.75 << bezierEaseOut(0.9);
    QTest::newRow("text at its middle") << 0.5 << 0.4 << 0.6 << bezierEaseOut(0.5);
    // (0.402 − 0.4) / 0.2 = 0.01. This checks the curve's flat start, where a solver's error is
    // largest relative to the value.
    QTest::newRow("text near its begin") << 0.402 << 0.4 << 0.6 << bezierEaseOut(0.01);
}

void TestTickPainter::part()
{
    QFETCH(double, progress);
    QFETCH(double, begin);
    QFETCH(double, end);
    QFETCH(double, expected);

    const double value = PaymentReceivedState::part(progress, begin, end);
    QVERIFY2(
        std::abs(value - expected) < 1e-9,
        qPrintable(QStringLiteral("%1 != %2").arg(value, 0, 'g', 12).arg(expected, 0, 'g', 12)));
    // An ease-out runs ahead of the straight line.
    const double linear = std::clamp((progress - begin) / (end - begin), 0.0, 1.0);
    // The straight-line value is clamped the same way, so the clamped rows compare equal to it.
    QVERIFY(value >= linear - 1e-12);
}

void TestTickPainter::stateFollowsTheAnimation()
{
    // The animation length in milliseconds; the elapsed-time check below relies on it.
    QCOMPARE(PaymentReceivedState::duration.count(), 2600);
    PaymentReceivedState state;
    QCOMPARE(state.ring(), 0.0);
    QCOMPARE(state.text(), 0.0);

    QList<double> seen;
    bool consistent = true;
    connect(&state, &PaymentReceivedState::progressChanged, this, [&] {
        const double p = state.progress();
        seen << p;
        // Exact equality: each of the four values must be the part function on its own window,
        // namely ring 0–0.3, tick 0.28–0.45, burst 0.3–0.75 and text 0.4–0.6.
        consistent = consistent && state.ring() == PaymentReceivedState::part(p, 0.0, 0.3)
            && state.tick() == PaymentReceivedState::part(p, 0.28, 0.45)
            && state.burst() == PaymentReceivedState::part(p, 0.3, 0.75)
            && state.text() == PaymentReceivedState::part(p, 0.4, 0.6);
    });
    QElapsedTimer clock;
    clock.start();
    state.start();
    // The timeout is more than twice the 2600 ms duration, leaving room for a slow timer.
    QTRY_COMPARE_WITH_TIMEOUT(state.progress(), 1.0, 6000);
    const qint64 took = clock.elapsed();
    // 100 ms below the duration allows for timer granularity while still catching a run that ends
    // early.
    QVERIFY2(took >= 2500, qPrintable(QString::number(took)));
    QVERIFY(consistent);
    // More than ten updates shows the progress is stepped over time rather than jumping to its
    // end.
    QVERIFY(seen.size() > 10);
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QCOMPARE(state.ring(), 1.0);
    QCOMPARE(state.tick(), 1.0);
    QCOMPARE(state.burst(), 1.0);
    QCOMPARE(state.text(), 1.0);

    // It runs once: a second start neither rewinds nor replays it.
    QSignalSpy spy(&state, &PaymentReceivedState::progressChanged);
    // A second start after completion must emit nothing and leave progress at 1.
    state.start();
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(state.progress(), 1.0);
}

void TestTickPainter::body_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("body");

    // With a total, it is added in brackets after the first sentence; the order number follows
    // "#".
    QTest::newRow("with a total") << "1042"
                                  << "$9.99"
                                  << "Payment received ($9.99).\nOrder #1042 is being processed.";
    // With an empty total, both the brackets and the space before them go.
    QTest::newRow("without a total") << "1042"
                                     << ""
                                     << "Payment received.\nOrder #1042 is being processed.";
    QTest::newRow("spaces kept") << "A-7"
                                 << "12,00 €"
                                 << "Payment received (12,00 €).\nOrder #A-7 is being processed.";
}

void TestTickPainter::body()
{
    QFETCH(QString, number);
    QFETCH(QString, total);
    QFETCH(QString, body);

    PaymentReceivedState state;
    QSignalSpy spy(&state, &PaymentReceivedState::textsChanged);
    state.setNumber(number);
    state.setTotal(total);
    QCOMPARE(state.body(), body);
    // Setting an empty total over the initial one emits no textsChanged, so only the number counts
    // as a change.
    QCOMPARE(spy.count(), total.isEmpty() ? 1 : 2);
    // The static builder must agree with the state's own body.
    QCOMPARE(PaymentReceivedState::bodyText(number, total), body);
}

void TestTickPainter::closedFiresOnce()
{
    PaymentReceivedState state;
    QSignalSpy spy(&state, &PaymentReceivedState::closed);
    // Only the first close notifies; later calls are ignored.
    state.notifyClosed();
    state.notifyClosed();
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(TestTickPainter)
#include "test_tick_painter.moc"
