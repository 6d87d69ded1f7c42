#include "gaussian_blur.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

// One running-sum box blur of every row (step 1, stride = width) or every column (step =
// width, stride 1) of a plane; the window covers [i - before, i + after] and pixels outside
// the plane count as transparent.
void boxPass(std::vector<float> &plane, int lines, int length, int stride, int step, int before,
             int after)
{
    const float scale = 1.0f / float(before + after + 1);
    std::vector<float> line(length);
    for (int l = 0; l < lines; ++l) {
        float *base = plane.data() + qsizetype(l) * stride;
        for (int i = 0; i < length; ++i)
            line[i] = base[qsizetype(i) * step];
        float sum = 0;
        for (int i = 0; i <= std::min(after, length - 1); ++i)
            sum += line[i];
        for (int i = 0; i < length; ++i) {
            base[qsizetype(i) * step] = sum * scale;
            if (i + after + 1 < length)
                sum += line[i + after + 1];
            if (i - before >= 0)
                sum -= line[i - before];
        }
    }
}

} // namespace

namespace GaussianBlur {

// Box size d = floor(sigma * 3 * sqrt(2 pi) / 4 + 0.5); an odd d gives three centred boxes of
// d, an even d two boxes of d shifted half a pixel left then right and one centred box of
// d + 1.
void blur(std::vector<float> &plane, int width, int height, double sigma)
{
    const int d = int(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
    if (d < 2 || width <= 0 || height <= 0)
        return;
    struct Box { int before, after; };
    std::vector<Box> boxes;
    if (d % 2 == 1)
        boxes = {{d / 2, d / 2}, {d / 2, d / 2}, {d / 2, d / 2}};
    else
        boxes = {{d / 2, d / 2 - 1}, {d / 2 - 1, d / 2}, {d / 2, d / 2}};
    for (const Box &box : boxes) {
        boxPass(plane, height, width, width, 1, box.before, box.after);
        boxPass(plane, width, height, 1, width, box.before, box.after);
    }
}

void strokeGlow(QPainter *painter, const QSize &area, const QPointF &origin,
                const QPainterPath &path, const QPen &shape, const QColor &colour,
                double opacity, double sigma)
{
    if (area.isEmpty())
        return;
    QImage coverage(area, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(origin);
        QPen pen = shape;
        pen.setColor(Qt::black);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    const int w = area.width();
    const int h = area.height();
    std::vector<float> plane(qsizetype(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *row = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x)
            plane[qsizetype(y) * w + x] = row[x] / 255.0f;
    }
    blur(plane, w, h, sigma);

    QImage glow(area, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(glow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = std::clamp(double(plane[qsizetype(y) * w + x]), 0.0, 1.0);
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(),
                                        qRound(255 * a * opacity)));
        }
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(-origin, QSizeF(area)), glow);
    painter->restore();
}

} // namespace GaussianBlur
