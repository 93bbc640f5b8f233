/*
 * Turns a rendered BGR frame into the bytes of one output format. PackFrame drives the work:
 * PackedLayout gives each plane's offset and row length, and a switch hands those planes to the
 * matching Pack function, while compressed formats go to TurboJPEG instead. The Pack functions
 * accept a stride, so they can also write to destinations with padded rows. They keep nothing
 * between calls; the JPEG path alone does, with one compressor per thread.
 */
#include "platform/skysim/sky_formats.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace orvista::skysim {
namespace {

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The chroma weights are scaled by 256, a shift of 8. Each doubling of count adds one bit, so the
// same shift also divides the colour sum by 2 or 4.
int Shift(int count) { return count == 4 ? 10 : count == 2 ? 9 : 8; }

}  // namespace

// The weights add up to 220, so white gives (220 * 255 + 128) >> 8 = 219, plus 16 = 235, while
// black gives 16.
uint8_t LumaOf(int r, int g, int b) {
  return Clamp8(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// The three weights cancel out, so a grey gives exactly 128 at any count. Adding 1 << (s - 1),
// half the divisor, rounds to nearest; the sum may be negative and relies on an arithmetic right
// shift.
uint8_t ChromaUOf(int r, int g, int b, int count) {
  const int s = Shift(count);
  return Clamp8(((-38 * r - 74 * g + 112 * b + (1 << (s - 1))) >> s) + 128);
}

uint8_t ChromaVOf(int r, int g, int b, int count) {
  const int s = Shift(count);
  return Clamp8(((112 * r - 94 * g - 18 * b + (1 << (s - 1))) >> s) + 128);
}

void PackBGR(const TSkyFrame& f, TPlane bgr) {
  const size_t row = static_cast<size_t>(f.Width) * 3u;
  // Copies row by row because the stride may differ from the row length.
  for (int32_t y = 0; y < f.Height; ++y) {
    std::memcpy(bgr.Data + static_cast<ptrdiff_t>(y) * bgr.Stride, f.Bgr.data() + y * row, row);
  }
}

void PackYUY2(const TSkyFrame& f, TPlane out) {
  for (int32_t y = 0; y < f.Height; ++y) {
    const uint8_t* src = f.Bgr.data() + static_cast<size_t>(y) * f.Width * 3u;
    uint8_t* dst = out.Data + static_cast<ptrdiff_t>(y) * out.Stride;
    for (int32_t x = 0; x < f.Width; x += 2) {
      const uint8_t* p0 = src + 3 * x;
      // An odd last pixel is doubled so that the sums still hold two colours, as count 2 expects.
      // With width 5 the last pass has x = 4 and writes bytes 8 to 11, so the row needs 12 bytes,
      // not 10.
      const uint8_t* p1 = x + 1 < f.Width ? p0 + 3 : p0;
      const int b = p0[0] + p1[0], g = p0[1] + p1[1], r = p0[2] + p1[2];
      dst[2 * x + 0] = LumaOf(p0[2], p0[1], p0[0]);
      dst[2 * x + 1] = ChromaUOf(r, g, b, 2);
      dst[2 * x + 2] = LumaOf(p1[2], p1[1], p1[0]);
      dst[2 * x + 3] = ChromaVOf(r, g, b, 2);
    }
  }
}

void PackI420(const TSkyFrame& f, TPlane yp, TPlane up, TPlane vp) {
  const size_t row = static_cast<size_t>(f.Width) * 3u;
  for (int32_t y = 0; y < f.Height; ++y) {
    const uint8_t* src = f.Bgr.data() + y * row;
    uint8_t* dst = yp.Data + static_cast<ptrdiff_t>(y) * yp.Stride;
    for (int32_t x = 0; x < f.Width; ++x)
      dst[x] = LumaOf(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
  }
  for (int32_t cy = 0; cy < (f.Height + 1) / 2; ++cy) {
    const uint8_t* r0 = f.Bgr.data() + static_cast<size_t>(2 * cy) * row;
    // An odd last row or column is read twice, so four samples are summed in every block, as count
    // 4 expects. In a 5 x 3 frame the block cx = 2, cy = 1 takes pixel (4, 2) four times.
    const uint8_t* r1 = 2 * cy + 1 < f.Height ? r0 + row : r0;
    uint8_t* u = up.Data + static_cast<ptrdiff_t>(cy) * up.Stride;
    uint8_t* v = vp.Data + static_cast<ptrdiff_t>(cy) * vp.Stride;
    for (int32_t cx = 0; cx < (f.Width + 1) / 2; ++cx) {
      const int x0 = 2 * cx, x1 = 2 * cx + 1 < f.Width ? x0 + 1 : x0;
      int b = 0, g = 0, r = 0;
      for (const uint8_t* p : {r0 + 3 * x0, r0 + 3 * x1, r1 + 3 * x0, r1 + 3 * x1}) {
        b += p[0];
        g += p[1];
        r += p[2];
      }
      u[cx] = ChromaUOf(r, g, b, 4);
      v[cx] = ChromaVOf(r, g, b, 4);
    }
  }
}

void PackNV12(const TSkyFrame& f, TPlane yp, TPlane uvp, bool swapUV) {
  const size_t row = static_cast<size_t>(f.Width) * 3u;
  for (int32_t y = 0; y < f.Height; ++y) {
    const uint8_t* src = f.Bgr.data() + y * row;
    uint8_t* dst = yp.Data + static_cast<ptrdiff_t>(y) * yp.Stride;
    for (int32_t x = 0; x < f.Width; ++x)
      dst[x] = LumaOf(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
  }
  for (int32_t cy = 0; cy < (f.Height + 1) / 2; ++cy) {
    const uint8_t* r0 = f.Bgr.data() + static_cast<size_t>(2 * cy) * row;
    const uint8_t* r1 = 2 * cy + 1 < f.Height ? r0 + row : r0;
    uint8_t* uv = uvp.Data + static_cast<ptrdiff_t>(cy) * uvp.Stride;
    for (int32_t cx = 0; cx < (f.Width + 1) / 2; ++cx) {
      const int x0 = 2 * cx, x1 = 2 * cx + 1 < f.Width ? x0 + 1 : x0;
      int b = 0, g = 0, r = 0;
      for (const uint8_t* p : {r0 + 3 * x0, r0 + 3 * x1, r1 + 3 * x0, r1 + 3 * x1}) {
        b += p[0];
        g += p[1];
        r += p[2];
      }
      // swapUV only exchanges the two bytes of a pair; the values match those of PackI420.
      uv[2 * cx + (swapUV ? 1 : 0)] = ChromaUOf(r, g, b, 4);
      uv[2 * cx + (swapUV ? 0 : 1)] = ChromaVOf(r, g, b, 4);
    }
  }
}

int BayerChannelAt(TSkyFormat format, int32_t x, int32_t y) {
  // The top-left block's colours, row by row, as channels (0 blue, 1 green, 2 red).
  static constexpr int kBlocks[4][4] = {
      {0, 1, 1, 2},  // BGGR
      {1, 0, 2, 1},  // GBRG
      {1, 2, 0, 1},  // GRBG
      {2, 1, 1, 0},  // RGGB
  };
  // Depends on the enumerators' order: the four 8-bit mosaics must follow the order of kBlocks
  // from BGGR8 on, and the 16-bit ones must repeat it a multiple of four later, so that the
  // remainder drops the depth. GRBG at (1, 0) is layout 2, index 1, which is red.
  const int layout = (static_cast<int>(format) - static_cast<int>(TSkyFormat::BGGR8)) % 4;
  return kBlocks[layout][(y & 1) * 2 + (x & 1)];
}

void PackBayer(const TSkyFrame& f, TSkyFormat format, TPlane out) {
  const bool sixteen = IsBayer16SkyFormat(format);
  for (int32_t y = 0; y < f.Height; ++y) {
    const uint8_t* src = f.Bgr.data() + static_cast<size_t>(y) * f.Width * 3u;
    uint8_t* dst = out.Data + static_cast<ptrdiff_t>(y) * out.Stride;
    for (int32_t x = 0; x < f.Width; ++x) {
      const uint8_t v = src[3 * x + BayerChannelAt(format, x, y)];
      if (sixteen) {
        dst[2 * x] = v;  // v * 257: the byte in both halves
        dst[2 * x + 1] = v;
      } else {
        dst[x] = v;
      }
    }
  }
}

// The weights add up to 256, so white gives (256 * 255 + 128) >> 8 = 255 and inputs of 0 to 255
// need no clamp.
uint8_t GrayOf(int r, int g, int b) {
  return static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

void PackGray8(const TSkyFrame& f, TPlane out) {
  for (int32_t y = 0; y < f.Height; ++y) {
    const uint8_t* src = f.Bgr.data() + static_cast<size_t>(y) * f.Width * 3u;
    uint8_t* dst = out.Data + static_cast<ptrdiff_t>(y) * out.Stride;
    for (int32_t x = 0; x < f.Width; ++x, src += 3) dst[x] = GrayOf(src[2], src[1], src[0]);
  }
}

void PackGray16(const TSkyFrame& f, TPlane out) {
  for (int32_t y = 0; y < f.Height; ++y) {
    const uint8_t* src = f.Bgr.data() + static_cast<size_t>(y) * f.Width * 3u;
    uint8_t* dst = out.Data + static_cast<ptrdiff_t>(y) * out.Stride;
    for (int32_t x = 0; x < f.Width; ++x, src += 3) {
      const uint8_t g = GrayOf(src[2], src[1], src[0]);  // g * 257: the byte in both halves
      dst[2 * x] = g;
      dst[2 * x + 1] = g;
    }
  }
}

TPackedLayout PackedLayout(TSkyFormat format, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(std::max(0, width));
  const int32_t h = std::max(0, height);
  TPackedLayout l;
  // Appends a plane at the current end of the frame, so the order of the calls is the order of the
  // planes in memory. I420 at 5 x 3 puts 15 bytes of Y at 0, 6 of U at 15 and 6 of V at 21, 27 in
  // all.
  auto add = [&l](size_t rowBytes, int32_t rows) {
    l.Planes[l.PlaneCount++] = TPackedPlane{l.FrameBytes, rowBytes, rows};
    l.FrameBytes += rowBytes * static_cast<size_t>(rows);
  };
  switch (format) {
    case TSkyFormat::YUY2:
      add(2 * ((w + 1) / 2 * 2), h);
      break;
    case TSkyFormat::I420:
      add(w, h);
      add((w + 1) / 2, (h + 1) / 2);
      add((w + 1) / 2, (h + 1) / 2);
      break;
    case TSkyFormat::BGR:
      add(3 * w, h);
      break;
    case TSkyFormat::GRAY8:
      add(w, h);
      break;
    case TSkyFormat::GRAY16:
      add(2 * w, h);
      break;
    case TSkyFormat::NV12:
    case TSkyFormat::NV21:
      add(w, h);
      add(2 * ((w + 1) / 2), (h + 1) / 2);
      break;
    case TSkyFormat::MJPG422:
    case TSkyFormat::MJPG420:
      // An upper bound rather than the real size, and PlaneCount stays 0. Empty frames are kept
      // away from tjBufSize, whose error value would turn into a huge size.
      l.FrameBytes = w > 0 && h > 0
                         ? tjBufSize(static_cast<int>(w), h,
                                     format == TSkyFormat::MJPG422 ? TJSAMP_422 : TJSAMP_420)
                         : 0;
      break;
    default:  // the Bayer mosaics
      add(IsBayer16SkyFormat(format) ? 2 * w : w, h);
      break;
  }
  return l;
}

namespace {

// One compressor per thread, made on first use and destroyed with the thread.
struct TJpegCompressor {
  tjhandle Handle = tjInitCompress();
  ~TJpegCompressor() {
    if (Handle != nullptr) tjDestroy(Handle);
  }
};

size_t CompressJpeg(const TSkyFrame& f, bool subsample420, uint8_t* out, size_t capacity) {
  thread_local TJpegCompressor compressor;
  // A compressor that could not be created, or an empty frame, gives 0 bytes.
  if (compressor.Handle == nullptr || f.Width <= 0 || f.Height <= 0) return 0;
  unsigned char* dst = out;
  unsigned long size = static_cast<unsigned long>(capacity);
  // The pitch of 0 means rows without padding, as in Bgr. TJFLAG_NOREALLOC keeps TurboJPEG writing
  // into the caller's buffer, which must therefore hold the tjBufSize bound for the same size and
  // subsampling; size comes back as the real length.
  const int r = tjCompress2(compressor.Handle, f.Bgr.data(), f.Width, 0, f.Height, TJPF_BGR, &dst,
                            &size, subsample420 ? TJSAMP_420 : TJSAMP_422, 90, TJFLAG_NOREALLOC);
  return r == 0 && dst == out ? static_cast<size_t>(size) : 0;
}

}  // namespace

size_t PackFrame(const TSkyFrame& f, TSkyFormat format, uint8_t* out) {
  const TPackedLayout l = PackedLayout(format, f.Width, f.Height);
  // Must come before the planes are used, since a compressed layout has none.
  if (IsCompressedSkyFormat(format))
    return CompressJpeg(f, format == TSkyFormat::MJPG420, out, l.FrameBytes);
  auto plane = [&](int i) {
    return TPlane{out + l.Planes[i].Offset, static_cast<int32_t>(l.Planes[i].RowBytes)};
  };
  switch (format) {
    case TSkyFormat::YUY2:
      PackYUY2(f, plane(0));
      break;
    case TSkyFormat::I420:
      PackI420(f, plane(0), plane(1), plane(2));
      break;
    case TSkyFormat::BGR:
      PackBGR(f, plane(0));
      break;
    case TSkyFormat::GRAY8:
      PackGray8(f, plane(0));
      break;
    case TSkyFormat::GRAY16:
      PackGray16(f, plane(0));
      break;
    case TSkyFormat::NV12:
    case TSkyFormat::NV21:
      PackNV12(f, plane(0), plane(1), format == TSkyFormat::NV21);
      break;
    case TSkyFormat::MJPG422:
    case TSkyFormat::MJPG420:
      break;
    default:
      PackBayer(f, format, plane(0));
      break;
  }
  return l.FrameBytes;
}

}  // namespace orvista::skysim
