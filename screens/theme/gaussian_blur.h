#pragma once

#include <QColor>
#include <QPointF>
#include <QSize>
#include <vector>

class QPainter;
class QPainterPath;
class QPen;

// The one blur of the painted items: a Gaussian approximated by three box blurs whose
// spread matches sigma within a few per cent, at a cost independent of sigma, which matters
// because painters run it on every frame or every sample.
namespace GaussianBlur {

// Blurs a plane of `width` × `height` values (row by row) in place; values outside the plane
// count as 0.
void blur(std::vector<float> &plane, int width, int height, double sigma);

// How far blur() spreads a pixel, in pixels each way: beyond it nothing arrives.
int reach(double sigma);

// Blurs a plane like the glow shader does: a Gaussian of `sigma` sampled at whole pixels out
// to `reach` pixels each side, its weights normalised; values outside count as 0. For
// pictures made once, where exactness matters more than cost.
void exactBlur(std::vector<float> &plane, int width, int height, double sigma, int reach);

// Paints the glow of a stroke: `path` stroked with `shape` (its width, cap and join; its
// colour is ignored), blurred with `sigma` and drawn in `colour` at `opacity`. The stroke is
// blurred as in an image of `area` (one pixel per unit) that the painter's current origin
// sees at `-origin`, so a glow may reach into an item's margin outside its canvas; only the
// part of that image the glow reaches is made and drawn.
void strokeGlow(QPainter *painter, const QSize &area, const QPointF &origin,
                const QPainterPath &path, const QPen &shape, const QColor &colour, double opacity,
                double sigma);

} // namespace GaussianBlur
