/*
 * Paints the traffic graph: a grid, then the down and up series on one scale, inside a canvas
 * inset by `overflow` so the glow has room. The static helpers compute the scale, the points and
 * the grid positions without a painter, and paint combines them after moving to the canvas origin.
 * Each series is a gradient fill under its line, a CPU-blurred glow of the line, and the sharp
 * line on top.
 */
#include "graph_painter.h"

#include "screens/theme/gaussian_blur.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>
#include <algorithm>
#include <cmath>

const QColor GraphPainter::gridColour(0xFF, 0xFF, 0xFF, 0x0F);
const QColor GraphPainter::downColour(0x00, 0xF0, 0xFF);
const QColor GraphPainter::upColour(0xB0, 0x26, 0xFF);

namespace {

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// One series: its fill under the line, the blurred glow of the line, then the line.
void drawSeries(QPainter *painter, const QList<QPointF> &points, QSizeF canvas,
                const QColor &colour, const QSize &area, const QPointF &origin)
{
    // Fewer than two points make no segment, so such a series draws nothing.
    if (points.size() < 2)
        return;
    QPainterPath line(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);

    // Flat ends that stop at the end points, mitred joins.
    const QPen glowShape(Qt::black, GraphPainter::glowWidth, Qt::SolidLine, Qt::FlatCap,
                         Qt::MiterJoin);

    QPainterPath fill = line;
    // The fill closes along the canvas bottom, from below the last point back to x 0, where the
    // first point always lies.
    fill.lineTo(points.last().x(), canvas.height());
    fill.lineTo(0, canvas.height());
    fill.closeSubpath();
    // The gradient spans the whole canvas height, from alpha 0x40 at the top to transparent at the
    // bottom, wherever the line itself runs.
    QLinearGradient gradient(0, 0, 0, canvas.height());
    gradient.setColorAt(0, withAlpha(colour, 0x40));
    gradient.setColorAt(1, withAlpha(colour, 0));
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawPath(fill);

    // The glow goes down before the line, so the sharp stroke stays on top of it.
    GaussianBlur::strokeGlow(painter, area, origin, line, glowShape, colour,
                             GraphPainter::glowOpacity, GraphPainter::glowSigma);

    painter->setPen(
        QPen(colour, GraphPainter::lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(line);
}

} // namespace

GraphPainter::GraphPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

double GraphPainter::scale(const QList<double> &down, const QList<double> &up)
{
    // Starting at smallestPeak keeps a quiet connection from filling the height: samples that all
    // stay at 2 KB/s give 10 × 1.15 = 11.5.
    double largest = smallestPeak;
    for (double v : down)
        largest = std::max(largest, v);
    for (double v : up)
        largest = std::max(largest, v);
    return largest * headroom;
}

QList<QPointF> GraphPainter::points(const QList<double> &values, QSizeF canvas, double scale)
{
    QList<QPointF> result;
    if (values.size() < 2)
        return result;
    const double w = canvas.width();
    const double h = canvas.height();
    for (qsizetype i = 0; i < values.size(); ++i)
        result.append(QPointF(i * w / (fullWidthSamples - 1), h - values[i] / scale * h));
    return result;
}

QList<double> GraphPainter::gridLines(double height)
{
    QList<double> lines;
    for (int i = 0; i <= 4; ++i)
        lines.append(i * height / 4);
    return lines;
}

void GraphPainter::setDown(const QList<double> &values)
{
    m_down = values;
    update();
    emit downChanged();
}

void GraphPainter::setUp(const QList<double> &values)
{
    m_up = values;
    update();
    emit upChanged();
}

void GraphPainter::setOverflow(double value)
{
    if (value == m_overflow)
        return;
    m_overflow = value;
    update();
    emit overflowChanged();
}

void GraphPainter::paint(QPainter *painter)
{
    // The canvas is the item less `overflow` on each side; an item no wider or taller than twice
    // the overflow paints nothing.
    const QSizeF canvas(width() - 2 * m_overflow, height() - 2 * m_overflow);
    if (canvas.isEmpty())
        return;
    const QPointF origin(m_overflow, m_overflow);
    // The blur is given the whole item's size, rounded up to whole pixels, together with the
    // canvas's offset inside it.
    const QSize area(qCeil(width()), qCeil(height()));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(origin);

    painter->setPen(QPen(gridColour, 1));
    for (double y : gridLines(canvas.height()))
        painter->drawLine(QPointF(0, y), QPointF(canvas.width(), y));

    const double s = scale(m_down, m_up);
    // Down is drawn first, so the up series lies over it.
    drawSeries(painter, points(m_down, canvas, s), canvas, downColour, area, origin);
    drawSeries(painter, points(m_up, canvas, s), canvas, upColour, area, origin);
    painter->restore();
}
