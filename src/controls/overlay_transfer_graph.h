// The picture of the colour overlay's transfer curves: what each channel makes of a grey input
// of rising level, drawn pixel by pixel into a 128 x 128 image (x to the right, y downwards).
//
// Threads: any; the functions touch nothing but the image they are given.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

#include "image/channel_adjustment.h"

namespace orvista {

inline constexpr int kTransferGraphSize = 128;

// A plain line of one-pixel width, without antialiasing, from `from` towards `to`; the end pixel
// is not drawn (so consecutive lines meet without drawing their shared point twice, and a line
// to its own start draws nothing). One pixel per step along the longer axis; the other
// coordinate moves on where the ideal line passes it by at least half a pixel, so an exact half
// moves it towards the end point. Pixels outside the image are skipped. image is RGB32.
void DrawLineTo(QImage& image, QPoint from, QPoint to, QRgb colour);

// The 128 x 128 graph for the three channels' values:
// 1. Background: row y = 127 - r has the colour whose red, green and blue are the channels'
//    outputs for the input level 2 r (so the picture shows from bottom to top what a grey input
//    of rising level becomes).
// 2. Over it the curves of red, then green, then blue in pure colours: from (0, 128) a line to
//    (r, 127 - output div 2) for r = 0..127 in turn, drawn with DrawLineTo.
// The output levels are those of the overlay stage itself (TRGBOverlayCanvas::OutputLevel).
QImage DrawTransferGraph(const ChannelAdjustment& Red, const ChannelAdjustment& Green,
                         const ChannelAdjustment& Blue);

}  // namespace orvista
