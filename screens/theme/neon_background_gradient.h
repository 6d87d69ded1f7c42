#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The page background's radial gradient: `colors` at `positions` (fractions of `radius` from
// `centre`), the last colour beyond the last position. Painted once per size into an opaque
// texture: a connected screen redraws its window every second, and a texture without
// blending is the cheapest full-window layer a software renderer can draw.
class NeonBackgroundGradient : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF centre READ centre WRITE setCentre NOTIFY centreChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(
        QList<qreal> positions READ positions WRITE setPositions NOTIFY positionsChanged FINAL)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged FINAL)

public:
    explicit NeonBackgroundGradient(QQuickItem *parent = nullptr);

    // The picture, in device pixels, of an item of `size` at `pixelRatio`.
    static QImage picture(QSizeF size, QPointF centre, qreal radius,
                          const QList<std::pair<qreal, QColor>> &stops, qreal pixelRatio);

    QPointF centre() const { return m_centre; }
    qreal radius() const { return m_radius; }
    QList<qreal> positions() const { return m_positions; }
    QVariantList colors() const { return m_colors; }
    void setCentre(QPointF centre);
    void setRadius(qreal radius);
    void setPositions(const QList<qreal> &positions);
    void setColors(const QVariantList &colors);

signals:
    void centreChanged();
    void radiusChanged();
    void positionsChanged();
    void colorsChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    // Sets `member`; a new value repaints and is announced by `changed`.
    template<typename T>
    void change(T &member, const T &value, void (NeonBackgroundGradient::*changed)());
    QList<std::pair<qreal, QColor>> stops() const;

    QPointF m_centre;
    qreal m_radius = 0;
    QList<qreal> m_positions;
    QVariantList m_colors;
    bool m_changed = true;
};
