// Encoders of the written frame images. Each takes the screen image (any format; converted to
// RGB32 when it is not) and returns the complete file in memory. The fourth byte of an RGB32
// pixel is not a colour and is never written as one.
//
// Failures (an empty image, an encoder error, no memory) throw TEncodeError with the reason.
#pragma once

#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvista {

class TEncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Windows bitmap: 32 bits per pixel, rows bottom-up, the fourth byte 0.
std::string EncodeBmp(const QImage& image);

// PNG, 8-bit RGB, lossless; tuned for speed (sub filter, run-length deflate).
std::string EncodePng(const QImage& image);

// JPEG, baseline (sequential, Huffman), YCbCr colour, JFIF, at the given quality (1..100).
std::string EncodeJpeg(const QImage& image, int quality);
inline constexpr int kJpegQuality = 75;

}  // namespace orvista
