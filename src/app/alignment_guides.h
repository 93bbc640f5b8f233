// The alignment guides drawn on the transparent layer above the processed frame: the frame's
// border, the inner rectangle of the middle half and four ticks on the centre lines, first in navy
// shifted by one pixel right and down (a shadow), then in blue. Every line includes both end
// points; pixels outside the image are left out.
#pragma once

#include <QImage>

namespace orvista {

inline constexpr QRgb kGuideShadow = 0xFF000080u;  // navy
inline constexpr QRgb kGuideLine = 0xFF0000FFu;    // blue

// Clears image to transparent (the layer's "black") and draws the guides for its size. The pixel
// (0, height - 1) stays transparent.
void DrawAlignmentGuides(QImage& image);

}  // namespace orvista
