#include "image/jpeg_decoder.h"

#include <turbojpeg.h>

#include <cstdio>

namespace orvista {
namespace {

std::string TurboJpegMessage(tjhandle handle) {
  const char* text = tjGetErrorStr2(handle);
  return text != nullptr && text[0] != '\0' ? text : "unknown decoder error";
}

std::string SizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// libjpeg's warning that it skipped bytes before the end-of-image marker (JWRN_EXTRANEOUS_DATA
// with marker 0xd9), exactly as libjpeg words it; any other text is not this warning.
bool IsJunkBeforeEndOfImage(const std::string& message) {
  unsigned count = 0, marker = 0;
  char after = 0;
  return std::sscanf(message.c_str(), "Corrupt JPEG data: %u extraneous bytes before marker 0x%x%c",
                     &count, &marker, &after) == 2 &&
         marker == 0xD9;
}

// A marker that stands alone (no length field): SOI, EOI, TEM and the restart markers.
constexpr bool StandsAlone(uint8_t marker) {
  return marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

// The header (from SOI to the end of the first SOS segment) walked segment by segment by their
// lengths; wherever a marker is due, bytes before it that are no marker are dropped, those libjpeg
// would skip (any byte but FF, FF 00 pairs; FF fill bytes before a marker are kept). Returns false
// (Cleaned untouched) when there were none, else Cleaned holds the frame without them. Bytes
// followed by no marker at all are kept: that frame is truncated, and libjpeg says so.
bool TJpegDecoder::DropHeaderJunk(const uint8_t* Data, size_t Size) {
  if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8) return false;
  bool found = false;
  size_t copied = 0;  // Cleaned holds the kept bytes of Data[0, copied)
  size_t i = 2;       // where a marker is due
  while (i < Size) {
    size_t at = i;  // the first FF before the marker
    size_t m = i;   // the marker byte
    for (;;) {
      while (at < Size && Data[at] != 0xFF) ++at;
      m = at;
      while (m < Size && Data[m] == 0xFF) ++m;
      if (m >= Size || Data[m] != 0x00) break;
      at = m + 1;
    }
    if (m >= Size) break;
    if (at > i) {
      if (!found)
        Cleaned.assign(Data, Data + i);
      else
        Cleaned.insert(Cleaned.end(), Data + copied, Data + i);
      found = true;
      copied = at;
    }
    const uint8_t marker = Data[m];
    if (StandsAlone(marker) || m + 2 >= Size) break;
    const size_t length = (static_cast<size_t>(Data[m + 1]) << 8) | Data[m + 2];
    if (length < 2) break;
    i = m + 1 + length;
    if (marker == 0xDA) break;  // the entropy-coded data follows SOS
  }
  if (found) Cleaned.insert(Cleaned.end(), Data + copied, Data + Size);
  return found;
}

// A handle that failed on a frame is not reliable for the next (libjpeg-turbo 2.1 then reads the
// next frame's header as 0 x 0): it is dropped, and the next frame makes a new one.
void TJpegDecoder::Fail(void* FailedHandle, std::string& Error) {
  Error = "corrupt JPEG: " + TurboJpegMessage(static_cast<tjhandle>(FailedHandle));
  tjDestroy(static_cast<tjhandle>(FailedHandle));
  Handle = nullptr;
}

TJpegDecoder::~TJpegDecoder() {
  if (Handle != nullptr) tjDestroy(static_cast<tjhandle>(Handle));
}

bool TJpegDecoder::Decode(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture,
                          std::string& Error) {
  if (Data == nullptr || Size == 0) {
    Error = "empty JPEG frame";
    return false;
  }
  if (Handle == nullptr) {
    Handle = tjInitDecompress();
    if (Handle == nullptr) {
      Error = "cannot start the JPEG decoder: " + TurboJpegMessage(nullptr);
      return false;
    }
  }
  const uint8_t* jpeg = Data;
  unsigned long jpegSize = Size;
  if (DropHeaderJunk(Data, Size)) {
    jpeg = Cleaned.data();
    jpegSize = Cleaned.size();
  }
  const auto handle = static_cast<tjhandle>(Handle);
  int w = 0, h = 0, subsampling = 0, colourSpace = 0;
  if (tjDecompressHeader3(handle, jpeg, jpegSize, &w, &h, &subsampling, &colourSpace) != 0 ||
      w <= 0 || h <= 0) {
    Fail(handle, Error);
    return false;
  }
  if (w != Texture.Width() || h != Texture.Height()) {
    Error = "JPEG of " + SizeText(w, h) + " in a frame of " +
            SizeText(Texture.Width(), Texture.Height());
    return false;
  }
  // The whole frame is decoded whatever libjpeg warns of (a truncated or damaged frame costs no
  // more than a whole one; the scans of a progressive frame are bounded). Only the first warning
  // is reported: it is benign only when it is bytes skipped before the end-of-image marker, since
  // nothing is read after that marker, so it was the only one and every scan was complete.
  const int rc =
      tjDecompress2(handle, jpeg, jpegSize, reinterpret_cast<unsigned char*>(Texture.Data()), w,
                    4 * w, h, TJPF_BGRX, TJFLAG_LIMITSCANS);
  if (rc != 0 && (tjGetErrorCode(handle) != TJERR_WARNING ||
                  !IsJunkBeforeEndOfImage(TurboJpegMessage(handle)))) {
    Fail(handle, Error);
    return false;
  }
  // libjpeg-turbo writes the fourth byte as 255; the working frame keeps it 0.
  ClearFourthBytes(Texture.Data(), Texture.PixelCount());
  return true;
}

}  // namespace orvista
