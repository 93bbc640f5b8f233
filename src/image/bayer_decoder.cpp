/*
 * Turns Bayer mosaics into 32-bit pixels along two paths: plain per-pixel reference functions, and
 * a decoder that hands the frame to the fast routines with scratch buffers it keeps between
 * frames. Both paths first check that the buffer holds the whole frame, and nothing after that
 * checks sizes again. The references read samples through one view that mirrors coordinates and
 * narrows 16-bit words. The edge-aware reference runs in two passes, because red and blue need the
 * finished greens of the neighbouring rows.
 */
#include "image/bayer_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "image/bayer_rule.h"

namespace orvista {
namespace {

using bayer::Mirror;

// The frame's samples as bytes, neighbours outside mirrored.
class TMosaic {
 public:
  TMosaic(const uint8_t* data, size_t w, size_t h, bool sixteen, uint32_t shift)
      : Data(data), W(w), H(h), Sixteen(sixteen), Shift(shift) {}
  int At(ptrdiff_t x, ptrdiff_t y) const {
    // The index counts samples, not bytes, so 16-bit frames double it below. Mirroring both
    // coordinates lets callers ask for sites up to two steps outside the frame.
    const size_t i = Mirror(y, H) * W + Mirror(x, W);
    return Sixteen ? bayer::Scale16(Data + 2 * i, Shift) : Data[i];
  }

 private:
  const uint8_t* Data;
  size_t W, H;
  bool Sixteen;
  uint32_t Shift;
};

bool HoldsBayerFrame(TBayerFormat Format, const uint8_t* Data, uint32_t Size,
                     const TRGBTexture& Texture) {
  const size_t bytes = BayerFrameBytes(Texture, Format.Sixteen);
  // Requiring bytes > 0 also turns away an empty texture, so the loops and the mirroring can rely
  // on at least one row and column.
  return Data != nullptr && bytes > 0 && Size >= bytes;
}

uint32_t ClampByte(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// Edge-aware green at every site of a byte mosaic (plane: w x h bytes), into green.
void EdgeAwareGreen(const TMosaic& s, size_t w, size_t h, uint8_t layout, uint8_t* green) {
  for (size_t y = 0; y < h; ++y) {
    const uint32_t parity = bayer::RowParity(layout, y);
    const auto yi = static_cast<ptrdiff_t>(y);
    for (size_t x = 0; x < w; ++x) {
      const auto xi = static_cast<ptrdiff_t>(x);
      const int c = s.At(xi, yi);
      // The parity is that of the row's red or blue columns; the other columns are green already
      // and keep their sample.
      if ((x & 1) != parity) {
        green[y * w + x] = static_cast<uint8_t>(c);
        continue;
      }
      const int l = s.At(xi - 1, yi), r = s.At(xi + 1, yi);
      const int u = s.At(xi, yi - 1), d = s.At(xi, yi + 1);
      const int ll = s.At(xi - 2, yi), rr = s.At(xi + 2, yi);
      const int uu = s.At(xi, yi - 2), dd = s.At(xi, yi + 2);
      const int gradH = std::abs(l - r) + std::abs(2 * c - ll - rr);
      const int gradV = std::abs(u - d) + std::abs(2 * c - uu - dd);
      // The neighbours' mean is corrected by the curvature of the site's own colour. With l = r =
      // 100, c = 60 and ll = rr = 50 this is 400 + 120 - 100 = 420, and (420 + 2) >> 2 gives 105.
      const int estH = 2 * (l + r) + 2 * c - ll - rr;  // four times the estimate
      const int estV = 2 * (u + d) + 2 * c - uu - dd;
      // On a tie the two sums together are eight times the estimate, hence + 4 and >> 3. The
      // result can leave the byte range: l = r = c = 0 with ll = rr = 255 gives -127, so it is
      // clamped before the store.
      const int g = gradH < gradV   ? (estH + 2) >> 2
                    : gradV < gradH ? (estV + 2) >> 2
                                    : (estH + estV + 4) >> 3;
      green[y * w + x] = static_cast<uint8_t>(ClampByte(g));
    }
  }
}

// Second pass: adds the neighbours' mean colour difference to the green of the site. It needs the
// complete green plane, since it reads greens from the rows above and below.
void EdgeAwareColours(const TMosaic& s, const uint8_t* green, size_t w, size_t h, uint8_t layout,
                      uint32_t* out) {
  auto g = [&](ptrdiff_t x, ptrdiff_t y) -> int { return green[Mirror(y, h) * w + Mirror(x, w)]; };
  // The colour difference (sample - green) at a site.
  auto diff = [&](ptrdiff_t x, ptrdiff_t y) { return s.At(x, y) - g(x, y); };
  for (size_t y = 0; y < h; ++y) {
    const bool red = bayer::RowIsRed(layout, y);
    const uint32_t parity = bayer::RowParity(layout, y);
    const auto yi = static_cast<ptrdiff_t>(y);
    for (size_t x = 0; x < w; ++x) {
      const auto xi = static_cast<ptrdiff_t>(x);
      const int gc = g(xi, yi);
      uint32_t own, other;
      if ((x & 1) == parity) {
        own = static_cast<uint32_t>(s.At(xi, yi));
        // The sum may be negative and the shift rounds down: differences adding up to -5 give (-5
        // + 2) >> 2 = -1, so a green of 100 yields 99.
        other = ClampByte(gc + ((diff(xi - 1, yi - 1) + diff(xi + 1, yi - 1) +
                                 diff(xi - 1, yi + 1) + diff(xi + 1, yi + 1) + 2) >>
                                2));
      } else {
        // At a green site the row's own colour lies left and right, the other colour above and
        // below.
        own = ClampByte(gc + ((diff(xi - 1, yi) + diff(xi + 1, yi) + 1) >> 1));
        other = ClampByte(gc + ((diff(xi, yi - 1) + diff(xi, yi + 1) + 1) >> 1));
      }
      out[y * w + x] = bayer::BayerPixel(red, own, static_cast<uint32_t>(gc), other);
    }
  }
}

}  // namespace

size_t BayerFrameBytes(const TRGBTexture& Texture, bool Sixteen) {
  return (Sixteen ? 2 : 1) * Texture.PixelCount();
}

void ScaleSamples16_C(const uint8_t* src, size_t count, uint32_t shift, uint8_t* dst) {
  for (size_t i = 0; i < count; ++i) dst[i] = bayer::Scale16(src + 2 * i, shift);
}

void DebayerBilinear_C(TBayerFormat Format, const uint8_t* Data, uint32_t Size, uint32_t Shift16,
                       TRGBTexture& Texture) {
  if (!HoldsBayerFrame(Format, Data, Size, Texture)) return;
  const auto w = static_cast<size_t>(Texture.Width());
  const auto h = static_cast<size_t>(Texture.Height());
  const auto layout = static_cast<uint8_t>(Format.Layout);
  const TMosaic s(Data, w, h, Format.Sixteen, Shift16);
  for (size_t y = 0; y < h; ++y) {
    const bool red = bayer::RowIsRed(layout, y);
    const uint32_t parity = bayer::RowParity(layout, y);
    const auto yi = static_cast<ptrdiff_t>(y);
    for (size_t x = 0; x < w; ++x) {
      const auto xi = static_cast<ptrdiff_t>(x);
      auto at = [&](int dx, int dy) { return static_cast<uint32_t>(s.At(xi + dx, yi + dy)); };
      uint32_t own, green, other;
      if ((x & 1) == parity) {
        // At a red or blue site the side neighbours are all green and the diagonal ones all carry
        // the other colour.
        own = at(0, 0);
        green = bayer::Mean4(at(-1, 0), at(1, 0), at(0, -1), at(0, 1));
        other = bayer::Mean4(at(-1, -1), at(1, -1), at(-1, 1), at(1, 1));
      } else {
        own = bayer::Mean2(at(-1, 0), at(1, 0));
        green = at(0, 0);
        other = bayer::Mean2(at(0, -1), at(0, 1));
      }
      Texture.Data()[y * w + x] = bayer::BayerPixel(red, own, green, other);
    }
  }
}

void DebayerEdgeAware_C(TBayerFormat Format, const uint8_t* Data, uint32_t Size, uint32_t Shift16,
                        TRGBTexture& Texture) {
  if (!HoldsBayerFrame(Format, Data, Size, Texture)) return;
  const auto w = static_cast<size_t>(Texture.Width());
  const auto h = static_cast<size_t>(Texture.Height());
  const TMosaic s(Data, w, h, Format.Sixteen, Shift16);
  // Holds the greens of the whole frame, where the fast routine gets by with a ring of three rows.
  std::vector<uint8_t> green(w * h);
  EdgeAwareGreen(s, w, h, static_cast<uint8_t>(Format.Layout), green.data());
  EdgeAwareColours(s, green.data(), w, h, static_cast<uint8_t>(Format.Layout), Texture.Data());
}

bool TBayerDecoder::Decode(TBayerFormat Format, const uint8_t* Data, uint32_t Size,
                           const TRawDecodeOptions& Options, TRGBTexture& Texture,
                           std::string& Error) {
  if (!HoldsBayerFrame(Format, Data, Size, Texture)) return true;
  const auto w = static_cast<size_t>(Texture.Width());
  const auto h = static_cast<size_t>(Texture.Height());
  const uint32_t shift = std::min<uint32_t>(Options.Shift16, 8);
  // Scratch memory is sized before the texture is written, so a failed allocation leaves the
  // picture unchanged. Resizing to the size of the previous frame allocates nothing.
  try {
    if (Options.Debayer == TDebayerMethod::EdgeAware) {
      // The 16-bit frame is converted once, then read as bytes.
      const uint8_t* bytes = Data;
      if (Format.Sixteen) {
        Plane.resize(w * h);
        ScaleSamples16(Data, w * h, shift, Plane.data());
        bytes = Plane.data();
      }
      Green.resize(3 * w);
      // Format may still say sixteen here although the samples are bytes by now; the routine takes
      // only the layout from it.
      DebayerEdgeAware(Format, bytes, Green.data(), Texture);
      return true;
    }
    if (Format.Sixteen) Rows.resize(3 * w);
  } catch (const std::bad_alloc&) {
    Error = "not enough memory to debayer the frame";
    return false;
  }
  // For 8-bit frames Rows may be empty: the ring is used only for converted 16-bit rows, and byte
  // rows are read straight from Data.
  DebayerBilinear(Format, Data, shift, Rows.data(), Texture);
  return true;
}

}  // namespace orvista
