/*
 * Reduces a screenshot and its reference to two numbers, then judges the pair against the
 * thresholds from the header. compareImages converts both images to one format and walks them
 * pixel by pixel, summing every channel delta and counting pixels whose largest channel delta
 * passes changedPixelThreshold. checkAgainstReference first saves the actual image to the test
 * output folder. It then either writes that image over the reference (update mode) or loads the
 * reference, checks its size and compares. It returns an empty string on a pass and otherwise a
 * message built with describe that names both files.
 */
#include "image_compare.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

QString ImageDiff::describe() const
{
    // Fractions are shown as percentages: a changedFraction of 0.0012 prints as "0.120 %" against
    // a limit of "0.5 %".
    return QStringLiteral("mean channel delta %1 (limit %2), %3 % of pixels changed (limit %4 %)")
        .arg(meanDelta, 0, 'f', 3)
        .arg(maxMeanDelta, 0, 'f', 1)
        .arg(changedFraction * 100.0, 0, 'f', 3)
        .arg(maxChangedFraction * 100.0, 0, 'f', 1);
}

ImageDiff compareImages(const QImage &actual, const QImage &reference)
{
    // The pair 255 and 1.0 is the worst either measure can reach, so a size mismatch or a null
    // grab fails any threshold.
    if (actual.size() != reference.size() || actual.isNull())
        return {255.0, 1.0};

    // One pixel format, so that a PNG read back compares with a fresh grab.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    qint64 deltaSum = 0;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = rowA[x];
            const QRgb pb = rowB[x];
            // All four deltas count toward the mean, but only the largest decides whether the
            // pixel counts as changed. For example, deltas 10, 40, 0, 0 add 50 to the sum and mark
            // the pixel changed, since 40 > 32.
            const int deltas[] = {std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                  std::abs(qBlue(pa) - qBlue(pb)),
                                  std::abs(qAlpha(pa) - qAlpha(pb))};
            int largest = 0;
            for (int d : deltas) {
                deltaSum += d;
                largest = std::max(largest, d);
            }
            if (largest > changedPixelThreshold)
                ++changed;
        }
    }
    // The mean divides by four channels per pixel. On a 100x100 image a deltaSum of 80000 gives
    // 80000 / 40000 = 2.0, which already fails, because the test below is a strict less-than.
    const double pixels = double(a.width()) * a.height();
    return {deltaSum / (pixels * 4.0), changed / pixels};
}

QString checkAgainstReference(const QImage &actual, const QString &referencePath,
                              const QString &name)
{
    // Outputs go to the build folder, wherever the test was started from.
    const QString outputDir = QStringLiteral(MIRASK_TEST_OUTPUT_DIR);
    QDir().mkpath(outputDir);
    const QString actualPath = outputDir + QLatin1Char('/') + name + QStringLiteral(".actual.png");
    if (!actual.save(actualPath))
        return QStringLiteral("could not save %1").arg(actualPath);

    // In update mode the reference is replaced and the check passes without any comparison.
    if (qEnvironmentVariable("MIRASK_UPDATE_REFERENCES") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        if (!actual.save(referencePath))
            return QStringLiteral("could not write the reference %1").arg(referencePath);
        return {};
    }

    const QImage reference(referencePath);
    if (reference.isNull())
        return QStringLiteral("no reference image %1 (make it with MIRASK_UPDATE_REFERENCES=1); "
                              "actual image: %2")
            .arg(referencePath, actualPath);
    // Checked here so the message gives both sizes, rather than the bare worst diff that
    // compareImages would return.
    if (reference.size() != actual.size())
        return QStringLiteral("%1 is %2x%3 but the reference is %4x%5; actual image: %6")
            .arg(name)
            .arg(actual.width())
            .arg(actual.height())
            .arg(reference.width())
            .arg(reference.height())
            .arg(actualPath);

    const ImageDiff diff = compareImages(actual, reference);
    // Both measures must stay strictly under their limits.
    if (diff.meanDelta < maxMeanDelta && diff.changedFraction < maxChangedFraction)
        return {};
    return QStringLiteral("%1 differs from %2: %3; actual image: %4")
        .arg(name, referencePath, diff.describe(), actualPath);
}
