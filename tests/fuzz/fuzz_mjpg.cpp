// Fuzz target: one MJPG frame through the queue's decoder. Input: two bytes giving the frame's
// width and height (1..256 each), then the JPEG. A frame the decoder refuses must come with a
// message; whatever it is, the decoder must decode a good frame right after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_seed_frames.h"
#include "image/fourcc.h"
#include "image/frame_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvista;
  if (size < 2) return 0;
  static TFrameDecoder decoder;  // kept across inputs, as the queue keeps it across frames
  TRGBTexture t;
  t.SetSize(1 + data[0], 1 + data[1]);
  std::string error;
  const bool ok = decoder.Decode(kFourCC_MJPG, data + 2, static_cast<uint32_t>(size - 2), t, error);
  if (ok != error.empty()) std::abort();
  if (ok) {
    for (uint32_t p : t.Image.Pixels) {
      if (p >> 24 != 0) std::abort();
    }
  }
  static const std::string good = fuzz::GoodJpeg(16, 8);
  t.SetSize(16, 8);
  if (!decoder.Decode(kFourCC_MJPG, reinterpret_cast<const uint8_t*>(good.data()),
                      static_cast<uint32_t>(good.size()), t, error))
    std::abort();
  return 0;
}
