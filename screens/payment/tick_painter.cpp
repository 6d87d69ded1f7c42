/*
 * Computes each frame as pure geometry from the ring, tick and burst progress, then paints it in a
 * canvas inset by overflow. Cyan dots come first, then the ring arc and the tick, each drawn as a
 * blurred green glow under a solid green line. Each setter stores its value and schedules a
 * repaint only on change, so paint reads whatever the four properties hold at that moment.
 */
#include "tick_painter.h"

#include "screens/theme/gaussian_blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

const QColor green(0x00, 0xFF, 0x9C);
const QColor cyan(0x00, 0xF0, 0xFF);
constexpr double glowOpacity = 0.5;
constexpr double glowWidth = 10;
constexpr double glowSigma = 8;
constexpr double lineWidth = 5;

// A colour at opacity o has alpha round(255 o).
QColor withOpacity(QColor colour, double opacity)
{
    // Clamped, so an out-of-range opacity cannot wrap the alpha. Example: 0.5 gives qRound(127.5)
    // = 128.
    colour.setAlpha(qRound(255 * std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

QPointF lerp(QPointF from, QPointF to, double t)
{
    return from + (to - from) * t;
}

// The glow paint: the stroke's coverage blurred with sigma 8, in green at 50 %. `origin` is
// where the canvas sits in the item, and the painter is already moved there.
void strokeGlow(QPainter *painter, const QSize &size, const QPointF &origin,
                const QPainterPath &path)
{
    GaussianBlur::strokeGlow(painter, size, origin, path,
                             QPen(Qt::black, glowWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                             green, glowOpacity, glowSigma);
}

void strokeLine(QPainter *painter, const QPainterPath &path)
{
    painter->setPen(QPen(green, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

} // namespace

TickPainter::TickPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

TickPainter::Geometry TickPainter::geometry(QSizeF canvas, double ring, double tick, double burst)
{
    Geometry g;
    g.centre = QPointF(canvas.width() / 2, canvas.height() / 2);
    // Sized from the width only; a canvas 200 wide gives r = 72 whatever its height.
    const double r = 0.36 * canvas.width();
    g.radius = r;

    // Comparisons are written so that a NaN draws nothing.
    if (burst > 0 && burst < 1) {
        // The dots travel from 8 + r out to 8 + 1.55r. With r = 72 at burst 0.5: 8 + 72 + 19.8 =
        // 99.8.
        const double distance = 8 + r + burst * r * 0.55;
        for (int k = 0; k < 12; ++k) {
            // Twelve dots at 30° steps, starting at three o'clock.
            const double angle = k * M_PI / 6;
            g.dotCentres.append(g.centre + distance * QPointF(std::cos(angle), std::sin(angle)));
            // The dot radius shrinks from 4.5 towards 1 while the opacity fades to 0. At burst 0.5
            // the radius is 2.75.
            g.dotRadii.append((1 - burst) * 3.5 + 1);
        }
        g.dotOpacity = 1 - burst;
    }

    if (ring > 0)
        g.ringSweep = std::min(ring, 1.0) * 2 * M_PI;

    if (tick > 0) {
        const double t = std::min(tick, 1.0);
        const QPointF p1 = g.centre + QPointF(-0.42 * r, 0.02 * r);
        const QPointF p2 = g.centre + QPointF(-0.10 * r, 0.34 * r);
        const QPointF p3 = g.centre + QPointF(0.46 * r, -0.30 * r);
        g.tickPath.append(p1);
        // The first 40 % of the tick draws the short leg p1→p2, and the rest the long leg. At t =
        // 0.7 the path is p1, p2, then halfway from p2 to p3.
        if (t < 0.4) {
            g.tickPath.append(lerp(p1, p2, t / 0.4));
        } else {
            g.tickPath.append(p2);
            g.tickPath.append(lerp(p2, p3, (t - 0.4) / 0.6));
        }
    }
    return g;
}

void TickPainter::setRing(double value)
{
    // Plain == on purpose: a NaN never equals anything, so it always repaints.
    if (value == m_ring)
        return;
    m_ring = value;
    update();
    emit ringChanged();
}

void TickPainter::setTick(double value)
{
    if (value == m_tick)
        return;
    m_tick = value;
    update();
    emit tickChanged();
}

void TickPainter::setBurst(double value)
{
    if (value == m_burst)
        return;
    m_burst = value;
    update();
    emit burstChanged();
}

void TickPainter::setOverflow(double value)
{
    if (value == m_overflow)
        return;
    m_overflow = value;
    update();
    emit overflowChanged();
}

void TickPainter::paint(QPainter *painter)
{
    // When twice the overflow reaches the item's width or height, the canvas is empty and nothing
    // is drawn.
    const QSizeF canvas(width() - 2 * m_overflow, height() - 2 * m_overflow);
    if (canvas.isEmpty())
        return;
    const Geometry g = geometry(canvas, m_ring, m_tick, m_burst);
    const QPointF origin(m_overflow, m_overflow);
    // The whole item, overflow included, rounded up, because the glow may spread into the overflow
    // margin.
    const QSize itemSize(qCeil(width()), qCeil(height()));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(origin);

    painter->setPen(Qt::NoPen);
    // With no burst, dotOpacity is 0 and the dot lists are empty, so this loop draws nothing.
    painter->setBrush(withOpacity(cyan, g.dotOpacity));
    for (qsizetype k = 0; k < g.dotCentres.size(); ++k)
        painter->drawEllipse(g.dotCentres[k], g.dotRadii[k], g.dotRadii[k]);

    if (g.ringSweep > 0) {
        // QPainterPath counts degrees counter-clockwise from three o'clock.
        const QRectF box(g.centre - QPointF(g.radius, g.radius),
                         QSizeF(2 * g.radius, 2 * g.radius));
        QPainterPath arc;
        // The arc starts at 90°, which is the top; the negative sweep runs clockwise on screen.
        arc.arcMoveTo(box, 90);
        arc.arcTo(box, 90, -qRadiansToDegrees(g.ringSweep));
        strokeGlow(painter, itemSize, origin, arc);
        strokeLine(painter, arc);
    }

    if (!g.tickPath.isEmpty()) {
        // The path starts at p1 and joins the one or two further points with straight segments.
        QPainterPath path(g.tickPath.first());
        for (qsizetype i = 1; i < g.tickPath.size(); ++i)
            path.lineTo(g.tickPath[i]);
        strokeGlow(painter, itemSize, origin, path);
        strokeLine(painter, path);
    }
    // Undoes the translate, the pen and the brush for whatever paints after this item.
    painter->restore();
}
