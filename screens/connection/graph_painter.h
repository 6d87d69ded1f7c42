#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The last minute of traffic: the down and up rates (KB/s, oldest first, at most 60 each) as
// two glowing line graphs on a shared scale over a faint grid, the up series over the down.
//
// The glow reaches beyond the canvas it belongs to, and an item cannot paint outside itself:
// `overflow` is how far the item reaches past that canvas on each side, so the canvas is the
// item shrunk by `overflow` all round.
//
// `part` paints one layer only, so that a screen can stack three painters with the glow
// blurred by the graphics card in between (TrafficGraph): Base (grid and fills), GlowShape
// (the unblurred glow strokes) and Lines. Everything paints the whole graph here, the glow
// blurred on the CPU.
class GraphPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> down READ down WRITE setDown NOTIFY downChanged FINAL)
    Q_PROPERTY(QList<double> up READ up WRITE setUp NOTIFY upChanged FINAL)
    Q_PROPERTY(double overflow READ overflow WRITE setOverflow NOTIFY overflowChanged FINAL)
    Q_PROPERTY(Part part READ part WRITE setPart NOTIFY partChanged FINAL)

public:
    enum class Part { Everything, Base, GlowShape, Lines };
    Q_ENUM(Part)

    static constexpr int fullWidthSamples = 60; // the history kept: it spans the full width
    static constexpr double smallestPeak = 10;  // KB/s: the scale never shrinks below this
    static constexpr double headroom = 1.15;
    static constexpr double glowSigma = 6;
    static constexpr double glowWidth = 6;
    static constexpr double glowOpacity = 0.6;
    static constexpr double lineWidth = 2;
    static constexpr double fillTopOpacity = 0.25;
    static const QColor gridColour; // white at 6 %
    static const QColor downColour; // cyan
    static const QColor upColour;   // violet

    explicit GraphPainter(QQuickItem *parent = nullptr);

    // The height the series share: the largest of 10 and every sample, times 1.15.
    static double scale(const QList<double> &down, const QList<double> &up);
    // Where the samples lie on a canvas of this size; empty for fewer than 2 samples. The
    // step is width / 59 whatever the count, so a short series covers only the left part.
    static QList<QPointF> points(const QList<double> &values, QSizeF canvas, double scale);
    // The five grid lines: the top edge, the quarters and the bottom edge.
    static QList<double> gridLines(double height);

    QList<double> down() const { return m_down; }
    QList<double> up() const { return m_up; }
    double overflow() const { return m_overflow; }
    Part part() const { return m_part; }
    void setPart(Part part);
    // Each new list repaints, equal or not: the histories are new objects on every sample.
    void setDown(const QList<double> &values);
    void setUp(const QList<double> &values);
    void setOverflow(double value);

    void paint(QPainter *painter) override;

signals:
    void downChanged();
    void upChanged();
    void overflowChanged();
    void partChanged();

private:
    QList<double> m_down;
    QList<double> m_up;
    double m_overflow = 0;
    Part m_part = Part::Everything;
};
