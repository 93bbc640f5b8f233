/*
 * Turns one BLOB from a camera into a frame description, choosing the path by the lower-cased
 * format name. FITS data is decoded by ReadFitsImage into Pixels, JPEG data is passed on
 * compressed after JpegSize finds its dimensions, and raw stream data is interpreted with the size
 * and colour filter layout the caller supplies. Frame data therefore points either into the
 * reader's Pixels buffer or straight into the caller's bytes.
 */
#include "platform/indi/indi_blob_frame.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "image/fourcc.h"
#include "platform/indi/fits_image.h"

namespace orvista::indi {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The length check comes first because the subtraction would wrap for a text shorter than the
  // ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Walks the marker segments from the start of the image to the first frame header without decoding
// anything. False when the data ends or stops looking like segments before that.
bool JpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone: no length follows, so only their two bytes are skipped.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // The big-endian length counts its own two bytes, so less than 2 is malformed; the step to the
    // next marker adds the marker's 2 bytes.
    const size_t length = (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3];
    if (length < 2) return false;
    // Start of frame: baseline, extended, progressive, lossless (not DHT, JPG, DAC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // The header holds marker (2), length (2), precision (1), height (2) and width (2), so nine
      // bytes must be present.
      if (at + 9 > size) return false;
      height = (data[at + 5] << 8) | data[at + 6];
      width = (data[at + 7] << 8) | data[at + 8];
      return width > 0 && height > 0;
    }
    at += 2 + length;
  }
  return false;
}

// JPEG and one- or two-byte stream frames borrow data, so it must outlive the frame; FITS and RGB
// frames last until the next Read reuses Pixels. On false, frame may be partly filled.
bool TBlobFrameReader::Read(const std::string& formatName, const uint8_t* data, size_t size,
                            const TStreamLayout& layout, TBlobFrame& frame, std::string& error) {
  frame = TBlobFrame{};
  const std::string format = Lower(formatName);
  if (EndsWith(format, ".z") || EndsWith(format, ".fz")) {
    error =
        "compressed frames (" + formatName + ") are not read; switch the camera's compression off";
    return false;
  }
  if (format == ".fits" || format == ".fit") {
    TFitsImage image;
    if (!ReadFitsImage(data, size, image, Pixels, error)) return false;
    frame.Width = image.Width;
    frame.Height = image.Height;
    frame.FourCC = image.FourCC;
    // Samples stored in 16 bits report the sensor's depth, held to 9..16: 12 stays 12, 8 becomes
    // 9.
    frame.BitsPerSample = image.BitsPerSample == 16 ? std::clamp(layout.SensorBits, 9, 16) : 8;
    frame.Data = Pixels.data();
    frame.Size = image.Size;
    return true;
  }
  if (format == ".stream_jpg" || format == ".jpg" || format == ".jpeg") {
    if (size > UINT32_MAX) {
      error = "the JPEG frame is too large";
      return false;
    }
    if (!JpegSize(data, size, frame.Width, frame.Height)) {
      error = "the JPEG frame has no readable size";
      return false;
    }
    frame.FourCC = kFourCC_MJPG;
    frame.Data = data;
    frame.Size = static_cast<uint32_t>(size);
    return true;
  }
  if (format == ".stream") {
    // Multiplied in 64 bits, since two large int32_t sides would overflow. The positive sides also
    // keep the divisions below from dividing by zero.
    const int64_t pixels = static_cast<int64_t>(layout.Width) * layout.Height;
    if (layout.Width <= 0 || layout.Height <= 0 || pixels > kFitsMaxPixels) {
      error = "the camera does not say the size of its stream frames";
      return false;
    }
    // Only exactly 1, 2 or 3 bytes per pixel pass: 640 x 480 is 307200 pixels, so 614400 bytes
    // mean 2.
    if (size == 0 || size % static_cast<size_t>(pixels) != 0 ||
        size / static_cast<size_t>(pixels) > 3) {
      error = "a stream frame of " + std::to_string(size) + " bytes does not fit " +
              std::to_string(layout.Width) + " x " + std::to_string(layout.Height);
      return false;
    }
    const int bytes = static_cast<int>(size / static_cast<size_t>(pixels));
    frame.Width = layout.Width;
    frame.Height = layout.Height;
    frame.Size = static_cast<uint32_t>(size);
    frame.Data = data;
    if (bytes == 3) {
      // RGB rows, top row first -> bottom-up BGR (code 0).
      if (Pixels.size() < size) {
        try {
          Pixels.resize(size);
        } catch (const std::bad_alloc&) {
          error = "no memory for a stream frame";
          return false;
        }
      }
      const size_t row = static_cast<size_t>(layout.Width) * 3;
      for (int32_t y = 0; y < layout.Height; ++y) {
        const uint8_t* in = data + static_cast<size_t>(y) * row;
        // The first input row goes to the last output row, and the loop below exchanges red and
        // blue within each pixel.
        uint8_t* out = Pixels.data() + static_cast<size_t>(layout.Height - 1 - y) * row;
        for (size_t x = 0; x < row; x += 3) {
          out[x] = in[x + 2];
          out[x + 1] = in[x + 1];
          out[x + 2] = in[x];
        }
      }
      frame.FourCC = kFourCC_RGB;
      frame.Data = Pixels.data();
      return true;
    }
    const int bits = bytes * 8;
    frame.BitsPerSample = bytes == 2 ? std::clamp(layout.SensorBits, 9, 16) : 8;
    frame.FourCC = bytes == 2 ? kFourCC_Y16 : kFourCC_GREY;
    if (!layout.Cfa.empty()) {
      // Replaces the grey code chosen above. Only the offsets' parity matters: RGGB with CfaX 1
      // and CfaY 0 becomes GRBG. bits is the storage width, so 12-bit samples in two bytes get the
      // 16-bit code.
      frame.FourCC = BayerFourCC(layout.Cfa, layout.CfaX, layout.CfaY, bits);
      if (frame.FourCC == 0) {
        error = "the camera's colour filter array '" + layout.Cfa + "' is no Bayer pattern";
        return false;
      }
    }
    return true;
  }
  error = "frames in the format '" + formatName +
          "' are not read; choose FITS as the camera's transfer format";
  return false;
}

}  // namespace orvista::indi
