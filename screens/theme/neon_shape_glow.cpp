/*
 * Draws the blurred glow of a rounded rectangle from a texture shared between items.
 * updatePaintNode() builds a Look key from the window, device-pixel size, corner radius, colour
 * and blur. Under the table's lock it either reuses a live texture for that key, or paints one
 * with picture() and stores a weak reference to it. Each GlowNode holds a strong reference, so a
 * texture lives as long as some node holds it, and expired entries are swept whenever a new
 * texture is made. The image is placed reach pixels up and left of the item, so the blur spills
 * past it.
 */
#include "neon_shape_glow.h"
#include "texture_side.h"

#include "gaussian_blur.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// What a picture depends on, sizes in device pixels.
struct Look
{
    const QQuickWindow *window;
    qint64 width;  // 1/64 px
    qint64 height; // 1/64 px
    qint64 radius; // 1/64 px
    QRgb colour;
    qint64 blur; // 1/64
    bool operator==(const Look &) const = default;
};

size_t qHash(const Look &look, size_t seed = 0)
{
    return qHashMulti(seed, look.window, look.width, look.height, look.radius, look.colour,
                      look.blur);
}

// Fixed point in 1/64 units, so near-equal values share a key that hashes and compares exactly:
// 100.3 becomes 6419.
qint64 fixed(qreal value)
{
    return qint64(std::llround(value * 64));
}

// The textures in use, one per look and window; a texture goes with the last node that
// draws it. Nodes live on the render thread(s), so the table is locked.
struct Shared
{
    QMutex lock;
    // Weak, so the table alone keeps no texture alive.
    QHash<Look, std::weak_ptr<QSGTexture>> textures;
    // Counts every texture made; it never decreases.
    int made = 0;
};

Shared &shared()
{
    static Shared table;
    return table;
}

// The node of one glow: the image node and its hold on the shared texture.
class GlowNode : public QSGNode
{
public:
    // The image node goes before its texture may.
    ~GlowNode() override
    {
        if (image) {
            removeChildNode(image);
            delete image;
        }
    }
    // The strong hold; the last node to let go destroys the texture.
    std::shared_ptr<QSGTexture> texture;
    QSGImageNode *image = nullptr;
};

// Larger blurs draw nothing. At ratio 1 this cap already gives a reach of ceil(3 × (0.57735 × 512
// + 0.5)) = 889 pixels on each side.
constexpr qreal maxBlurRadius = 512;

} // namespace

NeonShapeGlow::NeonShapeGlow(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

int NeonShapeGlow::reach(qreal blurRadius, qreal pixelRatio)
{
    // Example: blurRadius 10 at ratio 2 gives sigma = (5.7735 + 0.5) × 2 = 12.547, so the reach is
    // ceil(37.64) = 38.
    return int(std::ceil(3 * (0.57735 * blurRadius + 0.5) * pixelRatio));
}

QImage NeonShapeGlow::picture(QSizeF size, qreal radius, const QColor &colour, qreal blurRadius,
                              qreal pixelRatio)
{
    const double sigma = (0.57735 * blurRadius + 0.5) * pixelRatio;
    const int margin = reach(blurRadius, pixelRatio);
    const QSizeF box = size * pixelRatio;
    // An item 100 wide at ratio 2, with a reach of 38, gives 200 + 76 = 276 pixels.
    const int width = int(std::ceil(box.width())) + 2 * margin;
    const int height = int(std::ceil(box.height())) + 2 * margin;

    // The shape's coverage, as the scene graph draws a rounded rectangle: the corner radius
    // capped at half the shorter side.
    QImage coverage(width, height, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal corner = std::min({radius * pixelRatio, box.width() / 2, box.height() / 2});
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), box), corner, corner);
    }
    std::vector<float> plane(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < width; ++x)
            plane[size_t(y) * width + x] = line[x] / 255.0f;
    }
    // The margin also serves as the kernel's reach, so the kernel stops at 3 sigma and its zeros
    // beyond the plane match the empty border.
    GaussianBlur::exactBlur(plane, width, height, sigma, margin);

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const float alpha = float(colour.alphaF());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Clamped because the blur's float sums can land slightly outside [0, 1]; the colour's
            // own alpha then scales the coverage.
            const float a = std::clamp(plane[size_t(y) * width + x], 0.0f, 1.0f) * alpha;
            // Premultiplied by hand: each channel is scaled by the final alpha, as
            // Format_ARGB32_Premultiplied expects.
            line[x] = qRgba(int(std::lround(colour.redF() * a * 255)),
                            int(std::lround(colour.greenF() * a * 255)),
                            int(std::lround(colour.blueF() * a * 255)), int(std::lround(a * 255)));
        }
    }
    return result;
}

int NeonShapeGlow::picturesHeld()
{
    Shared &table = shared();
    QMutexLocker locker(&table.lock);
    int held = 0;
    // Counts live entries only; expired ones remain until the next texture is made.
    for (const auto &texture : std::as_const(table.textures))
        held += texture.expired() ? 0 : 1;
    return held;
}

int NeonShapeGlow::picturesMade()
{
    Shared &table = shared();
    QMutexLocker locker(&table.lock);
    return table.made;
}

void NeonShapeGlow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void NeonShapeGlow::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

void NeonShapeGlow::setBlurRadius(qreal blurRadius)
{
    if (blurRadius == m_blurRadius)
        return;
    m_blurRadius = blurRadius;
    update();
    emit blurRadiusChanged();
}

void NeonShapeGlow::geometryChange(const QRectF &next, const QRectF &previous)
{
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size())
        update();
}

QSGNode *NeonShapeGlow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<GlowNode *>(old);
    QQuickWindow *shownIn = window();
    const qreal ratio = shownIn ? shownIn->effectiveDevicePixelRatio() : 1;
    if (!shownIn || !fitsTexture(size(), ratio) || m_color.alpha() == 0
        || !std::isfinite(m_blurRadius) || m_blurRadius < 0 || m_blurRadius > maxBlurRadius
        || !std::isfinite(m_radius)) {
        // Deleting the node releases its hold, which may destroy the shared texture.
        delete node;
        return nullptr;
    }
    const Look look{
        shownIn,        fixed(width() * ratio), fixed(height() * ratio), fixed(m_radius * ratio),
        m_color.rgba(), fixed(m_blurRadius)};

    std::shared_ptr<QSGTexture> texture;
    {
        Shared &table = shared();
        QMutexLocker locker(&table.lock);
        // lock() yields null both for a missing key and for a texture that every node has dropped.
        texture = table.textures.value(look).lock();
        if (!texture) {
            // Painted while the lock is held, so two render threads wanting the same look make one
            // texture; the other waits.
            const QImage image = picture(size(), m_radius, m_color, m_blurRadius, ratio);
            texture.reset(
                shownIn->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
            texture->setFiltering(QSGTexture::Linear);
            ++table.made;
            // Expired entries of any look go as new ones come.
            for (auto it = table.textures.begin(); it != table.textures.end();)
                it = it->expired() ? table.textures.erase(it) : std::next(it);
            table.textures.insert(look, texture);
        }
    }

    if (!node) {
        node = new GlowNode;
        node->image = shownIn->createImageNode();
        // Not owned: the shared pointers in the glow nodes decide the texture's lifetime.
        node->image->setOwnsTexture(false);
        node->appendChildNode(node->image);
    }
    // Swapped only when a different texture is drawn, for example after a resize or a colour
    // change.
    if (node->texture != texture) {
        node->texture = texture;
        node->image->setTexture(texture.get());
    }
    // Back in item units: a reach of 38 device pixels at ratio 2 puts the image 19 units up and
    // left of the item.
    const qreal margin = reach(m_blurRadius, ratio) / ratio;
    // Taken from the texture itself, so the rect matches the picture: 276 pixels at ratio 2 draw
    // 138 units wide.
    const QSizeF drawn = QSizeF(texture->textureSize()) / ratio;
    node->image->setRect(QRectF(QPointF(-margin, -margin), drawn));
    node->image->setFiltering(QSGTexture::Linear);
    return node;
}
