// The alignment guides drawn on the transparent layer above the processed frame: the frame's
// border, the inner rectangle of the middle half and four ticks on the centre lines, first in navy
// shifted by one pixel right and down (a shadow), then in blue. Every line includes both end
// points; pixels outside the image are left out.
#pragma once

#include <QImage>
#include <functional>

class QPainter;

namespace orvista {

inline constexpr QRgb kGuideShadow = 0xFF000080u;  // navy
inline constexpr QRgb kGuideLine = 0xFF0000FFu;    // blue

// Clears image to transparent (the layer's "black") and draws the guides for its size. The pixel
// (0, height - 1) stays transparent.
void DrawAlignmentGuides(QImage& image);

class TViewTransform;

// The same figure for a frame of the transform's frame size, drawn over the frame's place in the
// view: each segment runs between the view points of its end pixels' centres, one view pixel
// wide; the shadow lies one frame pixel (at least one view pixel) right of and below it.
void DrawAlignmentGuides(QPainter& painter, const TViewTransform& transform);

// The figure's segments for a w x h frame moved by (dx, dy), end pixels included, in drawing
// order: the frame's border, the inner rectangle, the four ticks.
void ForEachGuideSegment(int w, int h, int dx, int dy,
                         const std::function<void(int x0, int y0, int x1, int y1)>& segment);

}  // namespace orvista
