#include "platform/avicap/preview_render.h"

#include <algorithm>

#include "platform/avicap/v4l2_format_map.h"

namespace orvista::avicap {
namespace {

uint32_t Clamp8(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

}  // namespace

uint32_t PreviewPixelFromYUV(int y, int u, int v) {
  // Fixed-point arithmetic scaled by 256; adding 128 before the shift rounds. With u and v at 128,
  // y 235 gives (298 * 219 + 128) >> 8 = 255 in each channel, while y 255 would give 278 and is
  // clamped.
  const int c = 298 * (y - 16);
  const int d = u - 128;
  const int e = v - 128;
  const uint32_t r = Clamp8((c + 409 * e + 128) >> 8);
  const uint32_t g = Clamp8((c - 100 * d - 208 * e + 128) >> 8);
  const uint32_t b = Clamp8((c + 516 * d + 128) >> 8);
  return (r << 16) | (g << 8) | b;
}

bool RenderPreview(const TRawFrame& frame, int32_t windowWidth, int32_t windowHeight, bool scale,
                   std::vector<uint32_t>& out, int32_t& outWidth, int32_t& outHeight) {
  outWidth = 0;
  outHeight = 0;
  const uint32_t pf = frame.PixelFormat;
  const bool semiPlanar = pf == kFourCC_NV12 || pf == kFourCC_NV21;
  const bool grey = pf == kFourCC_GREY || pf == kFourCC_Y800;
  const bool y16 = pf == kFourCC_Y16;
  if (pf != kPixYUYV && pf != kPixYU12 && pf != kPixBGR3 && !semiPlanar && !grey && !y16)
    return false;
  if (frame.Width <= 0 || frame.Height <= 0 || windowWidth <= 0 || windowHeight <= 0) return false;
  const TRowPlan plan = PlanRows(pf, frame.Width, frame.Height, frame.BytesPerLine);
  if (!frame.Data || frame.Size < plan.SourceBytes) return false;

  const int32_t w = std::min(frame.Width, windowWidth);
  const int32_t h = std::min(frame.Height, windowHeight);
  out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  const size_t rowBytes = pf == kPixYUYV || y16 ? frame.Width * 2u
                          : pf == kPixBGR3      ? frame.Width * 3u
                                                : static_cast<size_t>(frame.Width);
  const size_t stride = std::max<size_t>(frame.BytesPerLine, rowBytes);
  const size_t chromaRow = (rowBytes + 1) / 2;
  const size_t chromaStride = std::max(stride / 2, chromaRow);
  const size_t chromaRows = (static_cast<size_t>(frame.Height) + 1) / 2;
  const uint8_t* uPlane = frame.Data + stride * frame.Height;
  const uint8_t* vPlane = uPlane + chromaStride * chromaRows;

  for (int32_t oy = 0; oy < h; ++oy) {
    const size_t sy = scale ? static_cast<size_t>(oy) * frame.Height / h : oy;
    const uint8_t* row = frame.Data + sy * stride;
    uint32_t* dst = out.data() + static_cast<size_t>(oy) * w;
    for (int32_t ox = 0; ox < w; ++ox) {
      const size_t sx = scale ? static_cast<size_t>(ox) * frame.Width / w : ox;
      if (pf == kPixBGR3) {
        const uint8_t* p = row + sx * 3;
        dst[ox] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      } else if (grey || y16) {
        // Y16 shows its top byte, the queue's default.
        dst[ox] = uint32_t{y16 ? row[2 * sx + 1] : row[sx]} * 0x010101u;
      } else if (semiPlanar) {
        // One chroma plane of pairs after the luma rows, with the luma rows' stride.
        const uint8_t* pair = frame.Data + stride * frame.Height +
                              (sy / 2) * std::max(stride, 2 * ((rowBytes + 1) / 2)) +
                              (sx & ~size_t{1});
        const bool swap = pf == kFourCC_NV21;
        dst[ox] = PreviewPixelFromYUV(row[sx], pair[swap ? 1 : 0], pair[swap ? 0 : 1]);
      } else if (pf == kPixYUYV) {
        const uint8_t* pair = row + (sx & ~size_t{1}) * 2;
        if (sx + 1 == static_cast<size_t>(frame.Width) && (sx & 1) == 0) {
          // The last pixel of an odd-width row has only its Y and U in the row: it takes the V
          // of the pair before it (no colour in a row of one pixel), as the queue's decoder does.
          dst[ox] = PreviewPixelFromYUV(pair[0], pair[1], sx > 0 ? pair[-1] : 128);
        } else {
          dst[ox] = PreviewPixelFromYUV(pair[(sx & 1) * 2], pair[1], pair[3]);
        }
      } else {
        const size_t ci = (sy / 2) * chromaStride + sx / 2;
        dst[ox] = PreviewPixelFromYUV(row[sx], uPlane[ci], vPlane[ci]);
      }
    }
  }
  outWidth = w;
  outHeight = h;
  return true;
}

}  // namespace orvista::avicap
