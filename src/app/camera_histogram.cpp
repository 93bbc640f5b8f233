/*
 * Counts the samples of a raw camera frame into one table per channel, indexed by the sample's
 * full value. PrepareCameraHistogram checks the code and the buffer size and sizes the tables;
 * CountCameraRows then fills them without checking again, so it must follow a successful Prepare
 * for the same frame. To split a frame, each helper counts its rows into its own prepared
 * histogram, and AddCameraHistogram sums the parts afterwards.
 */
#include "app/camera_histogram.h"

#include <algorithm>

#include "image/fourcc.h"

namespace orvista {

namespace {

// The colour of the top-left 2 x 2 sites of a Bayer code, row by row; -1 for other codes.
struct TBayerSites {
  // Indexed [y & 1][x & 1], as the pattern repeats every two rows and columns.
  int Site[2][2];
};

// Fills sites and answers true for a mosaic code; otherwise answers false and leaves sites as it
// was, so callers go by the answer.
bool BayerSites(uint32_t fourcc, TBayerSites& sites) {
  constexpr int B = TCameraHistogram::kBlue, G = TCameraHistogram::kGreen,
                R = TCameraHistogram::kRed;
  switch (fourcc) {
    case kFourCC_BGGR8:
    case kFourCC_BGGR16:
      sites = {{{B, G}, {G, R}}};
      return true;
    case kFourCC_GBRG8:
    case kFourCC_GBRG16:
      sites = {{{G, B}, {R, G}}};
      return true;
    case kFourCC_GRBG8:
    case kFourCC_GRBG16:
      sites = {{{G, R}, {B, G}}};
      return true;
    case kFourCC_RGGB8:
    case kFourCC_RGGB16:
      sites = {{{R, G}, {G, B}}};
      return true;
    default:
      return false;
  }
}

bool IsLumaPlanar(uint32_t fourcc) {
  return fourcc == kFourCC_I420 || fourcc == kFourCC_IYUV || fourcc == kFourCC_NV12 ||
         fourcc == kFourCC_NV21;
}

// The bytes a frame of the code and size needs.
uint64_t NeededBytes(uint32_t fourcc, uint64_t pixels, int64_t width, int64_t height) {
  if (fourcc == kFourCC_RGB) return 3 * pixels;
  if (fourcc == kFourCC_YUY2) return 2 * pixels;
  // A full luma plane plus two chroma samples per 2 x 2 block, odd sizes rounded up: 5 x 3 needs
  // 15 + 2 * 3 * 2 = 27 bytes.
  if (IsLumaPlanar(fourcc)) return pixels + 2 * ((width + 1) / 2) * ((height + 1) / 2);
  return pixels * static_cast<uint64_t>(CameraSampleBits(fourcc) / 8);
}

// Reads a little-endian sample byte by byte, so p needs no alignment: 0x34, 0x12 gives 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Unknown codes also answer 8, so this does not tell whether a code is counted;
// IsCameraHistogramFormat does.
int CameraSampleBits(uint32_t fourcc) {
  switch (fourcc) {
    case kFourCC_Y16:
    case kFourCC_BGGR16:
    case kFourCC_GBRG16:
    case kFourCC_GRBG16:
    case kFourCC_RGGB16:
      return 16;
    default:
      return 8;
  }
}

bool IsCameraHistogramFormat(uint32_t fourcc) {
  TBayerSites sites;
  return fourcc == kFourCC_RGB || fourcc == kFourCC_YUY2 || fourcc == kFourCC_GREY ||
         fourcc == kFourCC_Y800 || fourcc == kFourCC_Y16 || IsLumaPlanar(fourcc) ||
         BayerSites(fourcc, sites);
}

bool PrepareCameraHistogram(uint32_t fourcc, int32_t width, int32_t height, const uint8_t* data,
                            size_t size, int significantBits, TCameraHistogram& histogram) {
  // Reset before the checks, so a refused frame leaves no counts of an earlier one behind.
  histogram = TCameraHistogram{};
  if (!IsCameraHistogramFormat(fourcc) || width <= 0 || height <= 0 || data == nullptr)
    return false;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (NeededBytes(fourcc, pixels, width, height) > size) return false;
  TBayerSites sites{};
  const bool bayer = BayerSites(fourcc, sites);
  histogram.Bits = CameraSampleBits(fourcc);
  histogram.Mono = !(bayer || fourcc == kFourCC_RGB);
  // For 12 significant bits Top is 4095; the clamp keeps the shift within 9 to 16 whatever the
  // caller passes.
  histogram.Top =
      histogram.Bits == 16 ? (uint32_t{1} << std::clamp(significantBits, 9, 16)) - 1 : 255u;
  const size_t values = size_t{1} << histogram.Bits;
  for (int c = 0; c < 3; ++c)
    if (!histogram.Mono || c == TCameraHistogram::kGrey) histogram.Counts[c].assign(values, 0);
  return true;
}

// data is the start of the whole frame, not of row first, and first must not be negative because
// it is converted to size_t. Rows are taken as packed, with no padding between them.
void CountCameraRows(uint32_t fourcc, int32_t width, const uint8_t* data, int32_t first,
                     int32_t last, TCameraHistogram& histogram) {
  if (width <= 0 || first >= last) return;
  TBayerSites sites{};
  const bool bayer = BayerSites(fourcc, sites);
  auto& grey = histogram.Counts[TCameraHistogram::kGrey];
  const size_t w = static_cast<size_t>(width);
  const size_t bytes = fourcc == kFourCC_RGB    ? 3
                       : fourcc == kFourCC_YUY2 ? 2
                                                : static_cast<size_t>(histogram.Bits / 8);
  for (size_t y = static_cast<size_t>(first); y < static_cast<size_t>(last); ++y) {
    const uint8_t* row = data + y * w * bytes;
    uint64_t* samples = histogram.Samples.data();
    if (fourcc == kFourCC_RGB) {
      for (size_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) ++histogram.Counts[c][row[3 * x + c]];
      for (int c = 0; c < 3; ++c) samples[c] += w;
    } else if (fourcc == kFourCC_YUY2) {
      // YUY2 alternates luma and chroma bytes, so the luma of pixel x is at byte 2 * x.
      for (size_t x = 0; x < w; ++x) ++grey[row[2 * x]];
      samples[TCameraHistogram::kGrey] += w;
    } else if (bayer) {
      for (size_t x = 0; x < w; ++x) {
        // y is the row within the frame, so a part that starts on an odd row still gets the right
        // colours. Green collects two of every four sites: a 4 x 2 mosaic adds 4 green, 2 red and
        // 2 blue samples.
        const int c = sites.Site[y & 1][x & 1];
        ++histogram.Counts[c][bytes == 2 ? Word(row + 2 * x) : row[x]];
        ++samples[c];
      }
    } else {
      // GREY, Y800, Y16 and the luma plane of the planar codes.
      if (bytes == 2)
        for (size_t x = 0; x < w; ++x) ++grey[Word(row + 2 * x)];
      else
        for (size_t x = 0; x < w; ++x) ++grey[row[x]];
      samples[TCameraHistogram::kGrey] += w;
    }
  }
}

void AddCameraHistogram(TCameraHistogram& into, const TCameraHistogram& part) {
  for (int c = 0; c < 3; ++c) {
    // Channels left unsized in a one-channel histogram have length 0 and are passed over. Bits,
    // Mono and Top are not merged; both sides must come from the same Prepare arguments.
    const size_t n = std::min(into.Counts[c].size(), part.Counts[c].size());
    for (size_t v = 0; v < n; ++v) into.Counts[c][v] += part.Counts[c][v];
    into.Samples[c] += part.Samples[c];
  }
}

bool CountCameraFrame(uint32_t fourcc, int32_t width, int32_t height, const uint8_t* data,
                      size_t size, int significantBits, TCameraHistogram& histogram) {
  if (!PrepareCameraHistogram(fourcc, width, height, data, size, significantBits, histogram))
    return false;
  CountCameraRows(fourcc, width, data, 0, height, histogram);
  return true;
}

uint64_t CameraCountAtZero(const TCameraHistogram& histogram, int channel) {
  const auto& counts = histogram.Counts[channel];
  return counts.empty() ? 0 : counts[0];
}

uint64_t CameraCountAtTop(const TCameraHistogram& histogram, int channel) {
  const auto& counts = histogram.Counts[channel];
  uint64_t n = 0;
  // With 8 bits this is the single count at 255; with 12 significant bits in 16 it sums 4095 to
  // 65535, so stray higher samples count as clipped too.
  for (size_t v = histogram.Top; v < counts.size(); ++v) n += counts[v];
  return n;
}

}  // namespace orvista
