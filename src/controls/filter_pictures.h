// The filter dialog's pictures: the four test pictures it carries as resources (its image list
// il_tests, made by make_filter_pictures), and the pictures drawn in code: the frame behind the
// preview and the glyphs of the five tool bar buttons.
//
// Threads: main (GUI) thread only (pixmaps).
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <array>

#include "controls/filter_picture_generator.h"

namespace orvista {

using TFilterTestPictures = std::array<QImage, kFilterPictureCount>;

// The test pictures from the program's resources, as QImage::Format_RGB32 of
// kFilterPictureSize squared. A picture that cannot be read is black, never missing.
TFilterTestPictures LoadFilterTestPictures();

// The frame picture behind the preview: a sunken bevel around a hole of hole x hole pixels in its
// middle.
QImage FilterPreviewFrame(const QSize& size, int hole);

enum class TFilterTool { Sharpen, Blur, EdgeEnhance, EdgeDetect, Emboss };

// The glyph of a tool bar button on a transparent pixmap. withMenu adds the small corner arrow
// of a button that opens a menu.
QPixmap FilterToolGlyph(TFilterTool tool, const QSize& size, bool withMenu);

}  // namespace orvista
