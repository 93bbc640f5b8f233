#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <memory>

#include "output/image_encoders.h"

namespace orvista {
namespace {

// libjpeg reports errors through error_exit, which must not return: it jumps back into
// EncodeScanlines. Plain data only, as no destructor may be skipped by the jump.
struct JpegErrorManager {
  jpeg_error_mgr Public;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}  // warnings are not printed

// A destination that appends the compressed bytes to a string through a fixed buffer.
struct StringDestination {
  jpeg_destination_mgr Public;
  std::string* Out;
  JOCTET Buffer[65536];
};

// Appends n bytes of the buffer; false when the string cannot grow.
bool AppendBuffer(StringDestination* dest, size_t n) {
  try {
    dest->Out->append(reinterpret_cast<const char*>(dest->Buffer), n);
    return true;
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  dest->Public.next_output_byte = dest->Buffer;
  dest->Public.free_in_buffer = sizeof dest->Buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  if (!AppendBuffer(dest, sizeof dest->Buffer)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->Public.next_output_byte = dest->Buffer;
  dest->Public.free_in_buffer = sizeof dest->Buffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  if (!AppendBuffer(dest, sizeof dest->Buffer - dest->Public.free_in_buffer))
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

// Encodes through dest; false on error. Only trivially destructible objects live here because
// the error path arrives by longjmp.
bool EncodeScanlines(const QImage& image, int quality, StringDestination* dest,
                     JpegErrorManager* err) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->Public);
  err->Public.error_exit = JpegErrorExit;
  err->Public.output_message = JpegOutputMessage;
  if (setjmp(err->Jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dest->Public.init_destination = InitDestination;
  dest->Public.empty_output_buffer = EmptyOutputBuffer;
  dest->Public.term_destination = TermDestination;
  cinfo.dest = &dest->Public;
  cinfo.image_width = static_cast<JDIMENSION>(image.width());
  cinfo.image_height = static_cast<JDIMENSION>(image.height());
  // Memory holds blue, green, red and an unused byte per pixel.
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  // Baseline: 8-bit quantisation tables, sequential Huffman coding, no progressive scans.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::string EncodeJpeg(const QImage& source, int quality) {
  const QImage image = source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0)
    throw TEncodeError("the image is empty");

  std::string out;
  out.reserve(static_cast<size_t>(image.width()) * image.height() / 4 + 1024);
  // Large (64 KiB buffer): kept off the stack.
  auto dest = std::make_unique<StringDestination>();
  dest->Out = &out;
  JpegErrorManager err{};
  if (!EncodeScanlines(image, quality, dest.get(), &err))
    throw TEncodeError(std::string("JPEG encoder: ") + err.Message);
  return out;
}

}  // namespace orvista
