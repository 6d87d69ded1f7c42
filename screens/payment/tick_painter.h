#pragma once

#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The payment confirmation's animated mark: a glowing ring that draws itself clockwise from
// the top, a tick drawn into it, and a burst of dots flying outward. Each of ring, tick and
// burst is a progress from 0 to 1.
//
// The glow and the flying dots reach beyond the canvas they belong to, and an item cannot
// paint outside itself: `overflow` is how far the item reaches past that canvas on each side,
// so the canvas is the item shrunk by `overflow` all round.
class TickPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double ring READ ring WRITE setRing NOTIFY ringChanged FINAL)
    Q_PROPERTY(double tick READ tick WRITE setTick NOTIFY tickChanged FINAL)
    Q_PROPERTY(double burst READ burst WRITE setBurst NOTIFY burstChanged FINAL)
    Q_PROPERTY(double overflow READ overflow WRITE setOverflow NOTIFY overflowChanged FINAL)

public:
    // What one frame draws, in the canvas's coordinates (origin top left, y downwards).
    struct Geometry
    {
        QPointF centre;
        double radius = 0;         // of the ring
        QList<QPointF> dotCentres; // empty when no burst dot is drawn
        QList<double> dotRadii;
        double dotOpacity = 0;
        double ringSweep = 0;    // radians clockwise from the top; 0 draws nothing
        QList<QPointF> tickPath; // empty when no tick is drawn
    };

    explicit TickPainter(QQuickItem *parent = nullptr);

    // Pure: the frame for a canvas of this size at these progress values.
    static Geometry geometry(QSizeF canvas, double ring, double tick, double burst);

    double ring() const { return m_ring; }
    double tick() const { return m_tick; }
    double burst() const { return m_burst; }
    double overflow() const { return m_overflow; }
    // Each repaints only when the value differs; a NaN always differs.
    void setRing(double value);
    void setTick(double value);
    void setBurst(double value);
    void setOverflow(double value);

    void paint(QPainter *painter) override;

signals:
    void ringChanged();
    void tickChanged();
    void burstChanged();
    void overflowChanged();

private:
    double m_ring = 0;
    double m_tick = 0;
    double m_burst = 0;
    double m_overflow = 0;
};
