#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "output/image_encoders.h"

namespace orvista {
namespace {

// What the libpng callbacks share with the encoder. Plain data: libpng leaves its callbacks and
// EncodeRows with longjmp, which must not skip a destructor.
struct PngSink {
  std::string* Out = nullptr;
  char Message[256] = {};
};

void PngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::strncpy(sink->Message, message, sizeof sink->Message - 1);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    sink->Out->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    grown = false;
  }
  // Raised outside the handler so that the jump leaves no C++ object behind.
  if (!grown) png_error(png, "out of memory");
}

void PngFlush(png_structp) {}

// Runs the whole encoding; false when libpng reported an error. Only trivially destructible
// objects live in this frame because the error path arrives here by longjmp.
bool EncodeRows(png_structp png, png_infop info, const QImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
               static_cast<png_uint_32>(image.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Speed over size: a capture runs on the main thread between two frames. The "sub" filter
  // with run-length deflate is several times faster than libpng's adaptive filtering with full
  // deflate (about 200 ms instead of 600-1500 ms for a 1920x1080 frame) for files at most about
  // a third larger; the pixels are stored losslessly either way.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  // Memory holds blue, green, red and an unused byte per pixel.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < image.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string EncodePng(const QImage& source) {
  const QImage image = source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0)
    throw TEncodeError("the image is empty");

  std::string out;
  out.reserve(static_cast<size_t>(image.width()) * image.height() + 1024);
  PngSink sink;
  sink.Out = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
  if (png == nullptr) throw TEncodeError("cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw TEncodeError("cannot start the PNG encoder");
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  const bool ok = EncodeRows(png, info, image);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw TEncodeError(std::string("PNG encoder: ") + sink.Message);
  return out;
}

}  // namespace orvista
