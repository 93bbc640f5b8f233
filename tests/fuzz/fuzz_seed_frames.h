// Frames the fuzz targets and their seed maker share: small JPEGs made by TurboJPEG's compressor.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvista::fuzz {

// A w x h picture of soft colour ramps encoded as JPEG (subsampling TJSAMP_*, progressive or not).
inline std::string GoodJpeg(int w, int h, int subsampling = TJSAMP_422, bool progressive = false) {
  std::vector<uint8_t> bgrx(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bgrx[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(40 + 7 * y);
      p[1] = static_cast<uint8_t>(200 - 3 * x);
      p[2] = static_cast<uint8_t>(60 + 5 * x + 2 * y);
    }
  }
  tjhandle c = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(c, bgrx.data(), w, 4 * w, h, TJPF_BGRX, &jpeg, &size, subsampling, 85,
              progressive ? TJFLAG_PROGRESSIVE : 0);
  std::string out(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(c);
  return out;
}

// The JPEG without its Huffman table segments, as many webcams send MJPG.
inline std::string WithoutHuffmanTables(const std::string& jpeg) {
  std::string out = jpeg.substr(0, 2);
  size_t i = 2;
  while (i + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[i]) == 0xFF &&
         static_cast<uint8_t>(jpeg[i + 1]) != 0xDA) {
    const size_t length = (static_cast<size_t>(static_cast<uint8_t>(jpeg[i + 2])) << 8) |
                          static_cast<uint8_t>(jpeg[i + 3]);
    if (static_cast<uint8_t>(jpeg[i + 1]) != 0xC4) out += jpeg.substr(i, 2 + length);
    i += 2 + length;
  }
  return out + jpeg.substr(i);
}

}  // namespace orvista::fuzz
