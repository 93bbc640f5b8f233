/*
 * Samples a camera frame into a small picture of 0x00RRGGBB pixels. Render checks the arguments
 * and the byte count the code calls for, sizes Pixels, and hands Fit a sampler that knows the byte
 * layout; Fit alone knows the geometry and asks for one frame point per picture pixel. A JPEG
 * takes a detour: DecodeJpeg leaves a scaled picture in Jpeg, whose size then stands in for the
 * frame's. PictureWidth and PictureHeight must be set before DecodeJpeg, which picks its scale by
 * them.
 */
#include "capture/indi_preview.h"

#include <turbojpeg.h>

#include <algorithm>

#include "image/fourcc.h"

namespace orvista {
namespace {

// Copies the byte into all three channels: 0x7F gives 0x7F7F7F. A value above 255 would spill into
// the next channel.
uint32_t Grey(uint32_t v) { return v * 0x010101u; }
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Where the red sample sits in a Bayer code's 2 x 2 cell (blue is opposite it); false for other
// codes. Bytes is 1 or 2.
bool BayerLayout(uint32_t fourcc, int& redX, int& redY, int& bytes) {
  // redX is the column and redY the row, from 0: GRBG starts with G R, so red is at 1, 0. Other
  // codes leave the outputs untouched.
  switch (fourcc) {
    case kFourCC_RGGB8:
      redX = 0, redY = 0, bytes = 1;
      return true;
    case kFourCC_GRBG8:
      redX = 1, redY = 0, bytes = 1;
      return true;
    case kFourCC_GBRG8:
      redX = 0, redY = 1, bytes = 1;
      return true;
    case kFourCC_BGGR8:
      redX = 1, redY = 1, bytes = 1;
      return true;
    case kFourCC_RGGB16:
      redX = 0, redY = 0, bytes = 2;
      return true;
    case kFourCC_GRBG16:
      redX = 1, redY = 0, bytes = 2;
      return true;
    case kFourCC_GBRG16:
      redX = 0, redY = 1, bytes = 2;
      return true;
    case kFourCC_BGGR16:
      redX = 1, redY = 1, bytes = 2;
      return true;
    default:
      return false;
  }
}

// Samples the whole frame (width x height) into the picture, fitted with its aspect kept; the
// bars are black. sample(x, y) gives the pixel of frame point (x, y).
template <class S>
void Fit(int32_t width, int32_t height, std::vector<uint32_t>& pixels, int32_t pw, int32_t ph,
         S&& sample) {
  std::fill(pixels.begin(), pixels.end(), 0u);
  int64_t dw = pw, dh = ph;
  // Compares the aspects by cross products, in 64 bits. A 4000 x 3000 frame in a 320 x 200
  // picture: 800000 < 960000, so the height is filled, dw is 266 and left is 27.
  if (int64_t{width} * ph >= int64_t{height} * pw)
    dh = std::max<int64_t>(1, int64_t{height} * pw / width);
  else
    dw = std::max<int64_t>(1, int64_t{width} * ph / height);
  const int64_t left = (pw - dw) / 2;
  const int64_t top = (ph - dh) / 2;
  for (int64_t oy = 0; oy < dh; ++oy) {
    const int32_t sy = static_cast<int32_t>(oy * height / dh);
    uint32_t* row = pixels.data() + (top + oy) * pw + left;
    for (int64_t ox = 0; ox < dw; ++ox) row[ox] = sample(static_cast<int32_t>(ox * width / dw), sy);
  }
}

}  // namespace

TzelIndiPreviewRenderer::~TzelIndiPreviewRenderer() {
  if (JpegHandle != nullptr) tjDestroy(static_cast<tjhandle>(JpegHandle));
}

bool TzelIndiPreviewRenderer::DecodeJpeg(const uint8_t* data, uint32_t size, int32_t& width,
                                         int32_t& height) {
  if (JpegHandle == nullptr) JpegHandle = tjInitDecompress();
  tjhandle handle = static_cast<tjhandle>(JpegHandle);
  int w = 0, h = 0, sampling = 0, colours = 0;
  if (handle == nullptr ||
      tjDecompressHeader3(handle, data, size, &w, &h, &sampling, &colours) != 0 || w <= 0 || h <= 0)
    return false;
  // The largest scaling factor whose picture fits; the smallest one when none does.
  int factors = 0;
  const tjscalingfactor* f = tjGetScalingFactors(&factors);
  int sw = w, sh = h;
  double best = -1;
  for (int i = 0; f != nullptr && i < factors; ++i) {
    const int fw = TJSCALED(w, f[i]), fh = TJSCALED(h, f[i]);
    const double scale = static_cast<double>(f[i].num) / f[i].denom;
    const bool fits = fw <= PictureWidth && fh <= PictureHeight;
    // A 1600 x 1200 JPEG for a 320 x 200 picture takes 1/8 (200 x 150), as 1/4 gives 400 x 300;
    // Fit enlarges the result. While nothing has fitted, the last entry of the list is taken.
    if ((fits && scale > best) || (best < 0 && i == factors - 1)) {
      best = scale;
      sw = fw;
      sh = fh;
    }
  }
  Jpeg.resize(static_cast<size_t>(sw) * static_cast<size_t>(sh));
  // BGRX bytes read as a little-endian word put red in bits 16 to 23, as Rgb does; a pitch of 0
  // means rows without padding.
  if (tjDecompress2(handle, data, size, reinterpret_cast<unsigned char*>(Jpeg.data()), sw, 0, sh,
                    TJPF_BGRX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0) {
    // libjpeg-turbo 2.1 reads the next header as 0 x 0 after a failure: start afresh.
    tjDestroy(handle);
    JpegHandle = nullptr;
    return false;
  }
  width = sw;
  height = sh;
  return true;
}

bool TzelIndiPreviewRenderer::Render(int32_t width, int32_t height, uint32_t fourcc,
                                     const uint8_t* data, uint32_t size, int32_t pictureWidth,
                                     int32_t pictureHeight) {
  if (width <= 0 || height <= 0 || pictureWidth <= 0 || pictureHeight <= 0 || data == nullptr)
    return false;
  // Counted in 64 bits: 65536 x 65536 would wrap to 0 in 32 and pass the size check.
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
  int redX = 0, redY = 0, bayerBytes = 0;
  const bool bayer = BayerLayout(fourcc, redX, redY, bayerBytes);
  uint64_t needed = 0;
  if (fourcc == kFourCC_GREY || fourcc == kFourCC_Y800)
    needed = pixels;
  else if (fourcc == kFourCC_Y16)
    needed = pixels * 2;
  else if (fourcc == kFourCC_RGB)
    needed = pixels * 3;
  else if (bayer)
    needed = pixels * static_cast<uint64_t>(bayerBytes);
  else if (fourcc != kFourCC_MJPG)
    return false;
  if (size < needed) return false;

  // Changed only after the checks, so a refused frame leaves Picture with a size that matches
  // Pixels.
  PictureWidth = pictureWidth;
  PictureHeight = pictureHeight;
  Pixels.resize(static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight));
  const size_t w = static_cast<size_t>(width);
  if (fourcc == kFourCC_GREY || fourcc == kFourCC_Y800) {
    Fit(width, height, Pixels, pictureWidth, pictureHeight,
        [&](int32_t x, int32_t y) { return Grey(data[y * w + x]); });
  } else if (fourcc == kFourCC_Y16) {
    Fit(width, height, Pixels, pictureWidth, pictureHeight,
        [&](int32_t x, int32_t y) { return Grey(data[(y * w + x) * 2 + 1]); });
  } else if (fourcc == kFourCC_RGB) {
    // Row 0 of the picture is the last row in the buffer: with 480 rows, y = 0 reads row 479.
    const size_t last = static_cast<size_t>(height) - 1;
    Fit(width, height, Pixels, pictureWidth, pictureHeight, [&](int32_t x, int32_t y) {
      const uint8_t* p = data + ((last - y) * w + x) * 3;
      return Rgb(p[2], p[1], p[0]);
    });
  } else if (bayer) {
    const int b = bayerBytes;
    // The top byte of a sample (the only byte of an 8-bit one).
    auto at = [&](size_t x, size_t y) { return uint32_t{data[(y * w + x) * b + (b - 1)]}; };
    if (width == 1 || height == 1) {
      Fit(width, height, Pixels, pictureWidth, pictureHeight,
          [&](int32_t x, int32_t y) { return Grey(at(x, y)); });
    } else {
      Fit(width, height, Pixels, pictureWidth, pictureHeight, [&](int32_t x, int32_t y) {
        // The cell the sample falls in; an odd last column or row takes the cell before it.
        size_t cx = static_cast<size_t>(x & ~1), cy = static_cast<size_t>(y & ~1);
        // With 5 columns, x = 4 gives cx = 4, and 5 >= 5 moves it to 2. It cannot pass below 0,
        // since frames one sample wide or high took the grey branch.
        if (cx + 1 >= w) cx -= 2;
        if (cy + 1 >= static_cast<size_t>(height)) cy -= 2;
        const uint32_t r = at(cx + redX, cy + redY);
        const uint32_t blue = at(cx + 1 - redX, cy + 1 - redY);
        const uint32_t g = (at(cx + 1 - redX, cy + redY) + at(cx + redX, cy + 1 - redY)) / 2;
        return Rgb(r, g, blue);
      });
    }
  } else {
    int32_t jw = 0, jh = 0;
    if (!DecodeJpeg(data, size, jw, jh)) {
      std::fill(Pixels.begin(), Pixels.end(), kUndecodedPixel);
      // True all the same, so that the caller shows the grey picture instead of keeping the last
      // one.
      return true;
    }
    const size_t stride = static_cast<size_t>(jw);
    Fit(jw, jh, Pixels, pictureWidth, pictureHeight,
        [&](int32_t x, int32_t y) { return Jpeg[y * stride + x] & 0xFFFFFFu; });
  }
  return true;
}

}  // namespace orvista
