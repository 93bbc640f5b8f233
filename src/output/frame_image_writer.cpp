/*
 * Encodes the whole image in memory and only then creates the file, so a failed encoding leaves
 * nothing on disk. Encoding errors are rethrown with the path added; those of WriteNewFile already
 * name it.
 */
#include "output/frame_image_writer.h"

#include <new>

#include "output/file_io.h"
#include "output/image_encoders.h"
#include "output/orvista_settings.h"

namespace orvista {

const char* CaptureExtension(int32_t captureFormat) {
  switch (captureFormat) {
    case kCaptureFormatBMP:
      return "bmp";
    case kCaptureFormatPNG:
      return "png";
    case kCaptureFormatJPEG:
      return "jpg";
    default:
      // The name then ends in "." and WriteFrameImage refuses the same format.
      return "";
  }
}

void WriteFrameImage(const std::string& folder, const std::string& name, const QImage& image,
                     int32_t captureFormat) {
  const std::string path = JoinPath(folder, name);
  std::string bytes;
  try {
    switch (captureFormat) {
      case kCaptureFormatBMP:
        bytes = EncodeBmp(image);
        break;
      case kCaptureFormatPNG:
        bytes = EncodePng(image);
        break;
      case kCaptureFormatJPEG:
        bytes = EncodeJpeg(image, kJpegQuality);
        break;
      default:
        // Thrown inside the try so that the handler below adds the path.
        throw TEncodeError("unknown image format " + std::to_string(captureFormat));
    }
  } catch (const TEncodeError& e) {
    throw TFileError("Cannot write \"" + path + "\": " + e.what());
  } catch (const std::bad_alloc&) {
    throw TFileError("Cannot write \"" + path + "\": out of memory");
  }
  WriteNewFile(path, bytes);
}

}  // namespace orvista
