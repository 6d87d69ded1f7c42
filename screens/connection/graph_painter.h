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
// The glow is blurred on the CPU, once per sample and only around the line: a blur on the
// graphics card would need an offscreen texture, and Qt Quick draws the whole window a second
// time after any such texture's content changes.
class GraphPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> down READ down WRITE setDown NOTIFY downChanged FINAL)
    Q_PROPERTY(QList<double> up READ up WRITE setUp NOTIFY upChanged FINAL)
    Q_PROPERTY(double overflow READ overflow WRITE setOverflow NOTIFY overflowChanged FINAL)

public:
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
    // Each new list repaints, equal or not: the histories are new objects on every sample.
    void setDown(const QList<double> &values);
    void setUp(const QList<double> &values);
    void setOverflow(double value);

    void paint(QPainter *painter) override;

signals:
    void downChanged();
    void upChanged();
    void overflowChanged();

private:
    QList<double> m_down;
    QList<double> m_up;
    double m_overflow = 0;
};
