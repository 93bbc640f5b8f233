// Writing a TRGBImage as a Windows bitmap (BMP) stream.
#pragma once

#include <iosfwd>

#include "image/rgb_texture.h"

namespace orvista {

// Writes Image into Stream as a BMP file and leaves the stream positioned at its start, ready
// to be read back. The stream is expected to be empty (or not longer than the bitmap): the file
// size field is the stream's size after writing.
//
// Direct colour: 32 bits per pixel, rows bottom-up, no colour table, 54-byte headers.
// Indexed with 1..256 palette colours: 1, 4 or 8 bits per pixel (for 1-2, 3-16 and 17-256
// colours), the palette padded with zero entries to 2, 16 or 256, then the index rows bottom-up,
// each padded to a multiple of 4 bytes.
// Indexed with an empty palette or more than 256 colours: 32-bit rows of the palette colours.
// A pixel index outside the palette reads as black in every form: in index rows it points at the
// zero entry after the palette (a palette that fills its table then counts one entry more, so 2
// colours are written at 4 bits, 16 at 8 bits and 256 as 32-bit colours).
void WriteBitmap(const TRGBImage& Image, std::iostream& Stream);

}  // namespace orvista
