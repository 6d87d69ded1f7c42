#pragma once

#include <QImage>
#include <QString>

// Tolerant comparison of a screenshot with a committed reference image.
struct ImageDiff
{
    // Mean absolute difference over all channels (R, G, B, A) of all pixels, 0 to 255.
    double meanDelta = 0.0;
    // Share of pixels with any channel off by more than changedPixelThreshold.
    double changedFraction = 0.0;

    QString describe() const;
};

// Thresholds of a match: rendering may differ by rounding, not by a visible change.
inline constexpr double maxMeanDelta = 2.0;
inline constexpr int changedPixelThreshold = 32;
inline constexpr double maxChangedFraction = 0.005;

// Both images must have the same size (the caller checks; a mismatch gives the worst diff).
ImageDiff compareImages(const QImage &actual, const QImage &reference);

// Empty when `actual` matches the reference within tolerance, else what differs. The actual
// image is always saved in the build folder's test-output as "<name>.actual.png" so a failed run
// can be looked at. With MIRASK_UPDATE_REFERENCES=1 the actual image becomes the reference instead.
QString checkAgainstReference(const QImage &actual, const QString &referencePath,
                              const QString &name);
