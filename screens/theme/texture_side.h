#pragma once

#include <QSizeF>
#include <cmath>

// Beyond this a texture is larger than most graphics cards take; nothing of ours comes near.
inline constexpr qreal maxTextureSide = 8192;

// Whether a texture can be made for an item of `size` at `ratio` device pixels per unit. A
// layout that is still settling may hand an item a size that is not a number, infinite or
// huge, and making a texture of it on the render thread would end the process.
inline bool fitsTexture(QSizeF size, qreal ratio)
{
    const auto fits = [ratio](qreal length) {
        return std::isfinite(length) && length > 0 && length * ratio <= maxTextureSide;
    };
    return fits(size.width()) && fits(size.height());
}
