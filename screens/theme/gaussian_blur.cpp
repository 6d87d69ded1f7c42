#include "gaussian_blur.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <algorithm>
#include <array>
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

// out[i] = the sum over k of weights[k] × (source[i - k × step] + source[i + k × step]), k = 0
// counted once, for `count` outputs in a row. The caller pads `source` with zeros beyond the
// plane, so no bound is tested per sample and the compiler uses vector instructions.
void weigh(float *out, const float *source, qsizetype step, int count,
           const std::vector<float> &weights)
{
    for (int i = 0; i < count; ++i)
        out[i] = weights[0] * source[i];
    for (qsizetype k = 1; k < qsizetype(weights.size()); ++k) {
        const float w = weights[size_t(k)];
        const float *before = source - k * step;
        const float *after = source + k * step;
        for (int i = 0; i < count; ++i)
            out[i] += w * (before[i] + after[i]);
    }
}

} // namespace

namespace GaussianBlur {

void exactBlur(std::vector<float> &plane, int width, int height, double sigma, int reach)
{
    if (width <= 0 || height <= 0 || sigma <= 0 || reach < 1)
        return;
    std::vector<float> weights(reach + 1);
    double total = 0;
    for (int k = 0; k <= reach; ++k) {
        weights[k] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
        total += k == 0 ? weights[k] : 2.0 * weights[k];
    }
    for (float &w : weights)
        w = float(w / total);
    // Across: each row copied between zeros.
    std::vector<float> line(size_t(width) + 2 * size_t(reach), 0.0f);
    for (int y = 0; y < height; ++y) {
        float *row = plane.data() + qsizetype(y) * width;
        std::copy(row, row + width, line.begin() + reach);
        weigh(row, line.data() + reach, 1, width, weights);
    }
    // Down: the plane copied between rows of zeros, read a row at a time, in order.
    std::vector<float> padded(size_t(width) * (size_t(height) + 2 * size_t(reach)), 0.0f);
    std::copy(plane.begin(), plane.end(), padded.begin() + qsizetype(reach) * width);
    for (int y = 0; y < height; ++y)
        weigh(plane.data() + qsizetype(y) * width, padded.data() + qsizetype(y + reach) * width,
              width, width, weights);
}

// Three centred boxes of odd sizes whose variances add up to sigma squared as nearly as odd
// sizes allow (a box of d pixels has the variance (d * d - 1) / 12): m boxes of the odd size
// just below the ideal one, the others two pixels wider. Sizes below 2 do nothing.
std::array<int, 3> boxSizes(double sigma)
{
    constexpr int passes = 3;
    const double variance = sigma * sigma;
    int lower = int(std::floor(std::sqrt(12 * variance / passes + 1)));
    if (lower % 2 == 0)
        --lower;
    if (lower < 1)
        return {0, 0, 0};
    const int narrower =
        int(std::lround((12 * variance - passes * lower * lower - 4 * passes * lower - 3 * passes)
                        / (-4.0 * lower - 4)));
    std::array<int, 3> sizes{};
    for (int pass = 0; pass < passes; ++pass)
        sizes[pass] = pass < narrower ? lower : lower + 2;
    return sizes;
}

void blur(std::vector<float> &plane, int width, int height, double sigma)
{
    if (width <= 0 || height <= 0)
        return;
    for (int d : boxSizes(sigma)) {
        if (d < 2)
            continue;
        boxPass(plane, height, width, width, 1, d / 2, d / 2);
        boxPass(plane, width, height, 1, width, d / 2, d / 2);
    }
}

int reach(double sigma)
{
    int total = 0;
    for (int d : boxSizes(sigma))
        total += d < 2 ? 0 : d / 2;
    return total;
}

void strokeGlow(QPainter *painter, const QSize &area, const QPointF &origin,
                const QPainterPath &path, const QPen &shape, const QColor &colour, double opacity,
                double sigma)
{
    // Only the stroke's neighbourhood is blurred: beyond the blur's reach it is transparent,
    // and within it the values are those of a blur of the whole area. One pixel more for the
    // stroke's antialiasing.
    QPainterPathStroker stroker(shape);
    const int margin = reach(sigma) + 1;
    const QRect around = stroker.createStroke(path)
                             .boundingRect()
                             .translated(origin)
                             .toAlignedRect()
                             .adjusted(-margin, -margin, margin, margin)
                             .intersected(QRect(QPoint(0, 0), area));
    if (around.isEmpty())
        return;
    const int w = around.width();
    const int h = around.height();
    QImage coverage(around.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(origin - around.topLeft());
        QPen pen = shape;
        pen.setColor(Qt::black);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    std::vector<float> plane(qsizetype(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *row = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x)
            plane[qsizetype(y) * w + x] = row[x] / 255.0f;
    }
    blur(plane, w, h, sigma);

    QImage glow(around.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(glow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = std::clamp(double(plane[qsizetype(y) * w + x]), 0.0, 1.0);
            row[x] = qPremultiply(
                qRgba(colour.red(), colour.green(), colour.blue(), qRound(255 * a * opacity)));
        }
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(around.topLeft()) - origin, QSizeF(around.size())), glow);
    painter->restore();
}

} // namespace GaussianBlur
