/*
 * Paints a radial gradient into an opaque device-pixel image and shows it through one scene-graph
 * image node. Every property setter goes through change(), which marks the picture stale and
 * schedules updatePaintNode(). That method repaints only when the picture is stale or the
 * device-pixel size differs from what the node last painted; otherwise it only resets the node's
 * rectangle. Without a window, with a size that does not fit a texture, or with a non-finite
 * centre or radius, the node is dropped and the stale mark set.
 */
#include "neon_background_gradient.h"
#include "texture_side.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>
#include <QSGTexture>
#include <cmath>

namespace {

// The node and what its picture was painted for.
class GradientNode : public QSGNode
{
public:
    // A child of this node, so deleting the GradientNode deletes it too, and with it the texture,
    // which it owns.
    QSGImageNode *image = nullptr;
    // The device-pixel size the current texture was painted for.
    QSize pixels;
};

} // namespace

NeonBackgroundGradient::NeonBackgroundGradient(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

QImage NeonBackgroundGradient::picture(QSizeF size, QPointF centre, qreal radius,
                                       const QList<std::pair<qreal, QColor>> &stops,
                                       qreal pixelRatio)
{
    // Rounded up: an item 100.3 wide at ratio 1.5 gives 151 pixels.
    QImage image(qCeil(size.width() * pixelRatio), qCeil(size.height() * pixelRatio),
                 QImage::Format_RGB32);
    // A zero or negative radius becomes 1e-3 device pixel, so nearly every pixel lies beyond it
    // and takes the last stop's colour under the default pad spread.
    QRadialGradient gradient(centre * pixelRatio, std::max(radius * pixelRatio, 1e-3));
    for (const auto &[position, colour] : stops)
        gradient.setColorAt(std::clamp(position, 0.0, 1.0), colour);
    QPainter painter(&image);
    // Source mode writes every pixel outright, replacing the image's uninitialised contents
    // whatever the brush's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), stops.isEmpty() ? QBrush(Qt::black) : QBrush(gradient));
    return image;
}

template<typename T>
void NeonBackgroundGradient::change(T &member, const T &value,
                                    void (NeonBackgroundGradient::*changed)())
{
    if (member == value)
        return;
    member = value;
    // The stale mark makes the next frame repaint even when the size stays the same.
    m_changed = true;
    update();
    emit(this->*changed)();
}

void NeonBackgroundGradient::setCentre(QPointF centre)
{
    change(m_centre, centre, &NeonBackgroundGradient::centreChanged);
}

void NeonBackgroundGradient::setRadius(qreal radius)
{
    change(m_radius, radius, &NeonBackgroundGradient::radiusChanged);
}

void NeonBackgroundGradient::setPositions(const QList<qreal> &positions)
{
    change(m_positions, positions, &NeonBackgroundGradient::positionsChanged);
}

void NeonBackgroundGradient::setColors(const QVariantList &colors)
{
    change(m_colors, colors, &NeonBackgroundGradient::colorsChanged);
}

QList<std::pair<qreal, QColor>> NeonBackgroundGradient::stops() const
{
    QList<std::pair<qreal, QColor>> result;
    // Pairs positions and colours by index up to the shorter list: three positions and two colours
    // give two stops. An entry that is not a colour converts to an invalid QColor.
    for (qsizetype i = 0; i < std::min(m_positions.size(), m_colors.size()); ++i)
        result.append({m_positions[i], m_colors[i].value<QColor>()});
    return result;
}

QSGNode *NeonBackgroundGradient::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<GradientNode *>(old);
    QQuickWindow *shownIn = window();
    const qreal ratio = shownIn ? shownIn->effectiveDevicePixelRatio() : 1;
    if (!shownIn || !fitsTexture(size(), ratio) || !std::isfinite(m_radius)
        || !std::isfinite(m_centre.x()) || !std::isfinite(m_centre.y())) {
        delete node;
        // Marked stale so the next frame that can draw repaints.
        m_changed = true;
        return nullptr;
    }
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (!node) {
        node = new GradientNode;
        node->image = shownIn->createImageNode();
        node->image->setOwnsTexture(true);
        // One texel per device pixel: nearest is exact and costs a software renderer least.
        node->image->setFiltering(QSGTexture::Nearest);
        node->appendChildNode(node->image);
    }
    if (m_changed || node->pixels != pixels) {
        // Opaque: no alpha channel, so the renderer draws it without blending.
        node->image->setTexture(
            shownIn->createTextureFromImage(picture(size(), m_centre, m_radius, stops(), ratio)));
        node->pixels = pixels;
        m_changed = false;
    }
    // The rounded-up pixel size in item units keeps one texel per device pixel: 151 pixels at
    // ratio 1.5 cover 100.667 units, slightly past a 100.3-unit item.
    node->image->setRect(QRectF(QPointF(0, 0), QSizeF(pixels) / ratio));
    return node;
}
