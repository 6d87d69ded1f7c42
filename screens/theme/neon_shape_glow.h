#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The glow of a filled rounded rectangle the size of this item (a card's frame, a ring, a
// pill): the shape in `color` with corner `radius`, blurred like NeonGlow with `blurRadius`,
// drawn reaching past the item by the blur's reach. Its picture depends on nothing else, so it
// is made once per look (size, radius, colour, blur, pixel ratio) and every item of the same
// look in a window draws the one shared texture: a list of cards holds one glow picture, not
// one per card, and no shader work is done for it at all.
class NeonShapeGlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged FINAL)

public:
    explicit NeonShapeGlow(QQuickItem *parent = nullptr);

    // The picture of one look, in device pixels: the item's box sits `reach` pixels in from
    // each edge, reach = ceil(3 sigma) with sigma = (0.57735 r + 0.5) × pixel ratio.
    static QImage picture(QSizeF size, qreal radius, const QColor &colour, qreal blurRadius,
                          qreal pixelRatio);
    static int reach(qreal blurRadius, qreal pixelRatio);
    // How many pictures are held now, and how many were made so far, for tests.
    static int picturesHeld();
    static int picturesMade();

    QColor color() const { return m_color; }
    qreal radius() const { return m_radius; }
    qreal blurRadius() const { return m_blurRadius; }
    void setColor(const QColor &color);
    void setRadius(qreal radius);
    void setBlurRadius(qreal blurRadius);

signals:
    void colorChanged();
    void radiusChanged();
    void blurRadiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    QColor m_color = Qt::transparent;
    qreal m_radius = 0;
    qreal m_blurRadius = 0;
};
