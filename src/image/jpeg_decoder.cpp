#include "image/jpeg_decoder.h"

#include <turbojpeg.h>

namespace orvista {
namespace {

std::string TurboJpegMessage(tjhandle handle) {
  const char* text = tjGetErrorStr2(handle);
  return text != nullptr && text[0] != '\0' ? text : "unknown decoder error";
}

std::string SizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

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
  const auto handle = static_cast<tjhandle>(Handle);
  int w = 0, h = 0, subsampling = 0, colourSpace = 0;
  if (tjDecompressHeader3(handle, Data, Size, &w, &h, &subsampling, &colourSpace) != 0 || w <= 0 ||
      h <= 0) {
    Fail(handle, Error);
    return false;
  }
  if (w != Texture.Width() || h != Texture.Height()) {
    Error = "JPEG of " + SizeText(w, h) + " in a frame of " +
            SizeText(Texture.Width(), Texture.Height());
    return false;
  }
  // Stop at the first warning (a truncated frame is one), and bound the scans of a progressive
  // frame, so a damaged frame costs no more than a whole one.
  if (tjDecompress2(handle, Data, Size, reinterpret_cast<unsigned char*>(Texture.Data()), w, 4 * w,
                    h, TJPF_BGRX, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    Fail(handle, Error);
    return false;
  }
  // libjpeg-turbo writes the fourth byte as 255; the working frame keeps it 0.
  ClearFourthBytes(Texture.Data(), Texture.PixelCount());
  return true;
}

}  // namespace orvista
