#include "platform/skysim/sky_layer.h"

#include <algorithm>

namespace orvista::skysim {
namespace {

// One box pass of radius r along a line of n samples (stride apart), into out (contiguous).
// Samples outside the line read as bg. The sum of 2r + 1 samples is divided with rounding.
void BoxLine(const uint16_t* in, size_t stride, int32_t n, int32_t r, uint16_t bg, uint16_t* out) {
  const int32_t width = 2 * r + 1;
  auto at = [&](int32_t i) -> uint32_t {
    return (i < 0 || i >= n) ? bg : in[static_cast<size_t>(i) * stride];
  };
  uint32_t sum = 0;
  for (int32_t i = -r; i <= r; ++i) sum += at(i);
  const uint32_t half = static_cast<uint32_t>(width) / 2u;
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<uint16_t>((sum + half) / static_cast<uint32_t>(width));
    sum += at(i + r + 1);
    sum -= at(i - r);
  }
}

// Two box passes along every row of one channel.
void TentRows(TSceneLayer& layer, int channel, int32_t r) {
  const int32_t w = layer.Width;
  const uint16_t bg = layer.Background[static_cast<size_t>(channel)];
  std::vector<uint16_t> a(static_cast<size_t>(w)), b(a.size());
  for (int32_t y = 0; y < layer.Height; ++y) {
    uint16_t* row = layer.Row(y) + channel;
    BoxLine(row, 3, w, r, bg, a.data());
    BoxLine(a.data(), 1, w, r, bg, b.data());
    for (int32_t x = 0; x < w; ++x) row[static_cast<size_t>(x) * 3] = b[static_cast<size_t>(x)];
  }
}

// One box pass of radius r down the columns of every channel, a whole row at a time (running
// column sums), so memory is read in order. Rows outside the layer read as background.
void BoxColumns(const TSceneLayer& in, int32_t r, TSceneLayer& out) {
  const size_t n = static_cast<size_t>(in.Width) * 3u;
  const uint32_t width = static_cast<uint32_t>(2 * r + 1), half = width / 2u;
  std::vector<uint32_t> sum(n, 0);
  auto add = [&](int32_t y, bool subtract) {
    if (y < 0 || y >= in.Height) {
      for (size_t i = 0; i < n; ++i) {
        const uint32_t v = in.Background[i % 3u];
        sum[i] = subtract ? sum[i] - v : sum[i] + v;
      }
      return;
    }
    const uint16_t* row = in.Row(y);
    if (subtract) {
      for (size_t i = 0; i < n; ++i) sum[i] -= row[i];
    } else {
      for (size_t i = 0; i < n; ++i) sum[i] += row[i];
    }
  };
  for (int32_t y = -r; y <= r; ++y) add(y, false);
  for (int32_t y = 0; y < in.Height; ++y) {
    uint16_t* dst = out.Row(y);
    for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint16_t>((sum[i] + half) / width);
    add(y + r + 1, false);
    add(y - r, true);
  }
}

}  // namespace

TSceneLayer BlurLayer(const TSceneLayer& sharp, int32_t radius) {
  TSceneLayer out = sharp;
  if (radius <= 0 || out.Width == 0 || out.Height == 0) return out;
  for (int c = 0; c < 3; ++c) TentRows(out, c, radius);
  TSceneLayer tmp = out;
  BoxColumns(out, radius, tmp);
  BoxColumns(tmp, radius, out);
  return out;
}

}  // namespace orvista::skysim
