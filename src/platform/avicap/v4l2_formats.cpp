/*
 * Walks a node's formats, their sizes and the intervals of those sizes by raising an index until
 * the ioctl fails, so an error and the end of a list look the same and keep what was gathered so
 * far. EnumerateFormats calls EnumerateSizes, which calls EnumerateIntervals once its size list is
 * complete. When the driver describes a range instead of discrete entries, ExpandSizeRange and
 * ExpandIntervalRange pick the common values on its steps, add both ends, then sort and remove
 * repeats.
 */
#include "platform/avicap/v4l2_formats.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

#include "platform/avicap/v4l2_syscalls.h"

namespace orvista::avicap {
namespace {

// Enumerations stop here even if a device never reports the end of its list.
constexpr uint32_t kMaxEntries = 256;

struct TSize {
  uint32_t W, H;
};
constexpr TSize kCommonSizes[] = {
    {160, 120},  {176, 144},  {320, 240},   {352, 288},   {640, 480},   {800, 600},   {1024, 768},
    {1280, 720}, {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160},
};
constexpr uint32_t kCommonRates[] = {1, 2, 5, 10, 15, 20, 25, 30, 50, 60, 90, 120};

// A step of 0 or 1 accepts every value in the range, which also avoids a modulo by zero. With min
// 160 and step 16, 176 passes and 200 does not, as 40 % 16 is 8.
bool OnStep(uint32_t value, uint32_t min, uint32_t max, uint32_t step) {
  if (value < min || value > max) return false;
  return step <= 1 || (value - min) % step == 0;
}

// a < b for positive fractions, by cross-multiplication.
bool Less(TV4L2Fraction a, TV4L2Fraction b) {
  // Widening to 64 bits first keeps the product of two 32-bit values from overflowing. 1/30 < 1/25
  // becomes 25 < 30.
  return uint64_t{a.Numerator} * b.Denominator < uint64_t{b.Numerator} * a.Denominator;
}
// Equal by value, so 1/30 and 2/60 match here although operator== tells them apart.
bool Same(TV4L2Fraction a, TV4L2Fraction b) { return !Less(a, b) && !Less(b, a); }

std::vector<TV4L2Fraction> EnumerateIntervals(int fd, uint32_t pixelFormat, uint32_t width,
                                              uint32_t height) {
  std::vector<TV4L2Fraction> intervals;
  for (uint32_t i = 0; i < kMaxEntries; ++i) {
    v4l2_frmivalenum e{};
    e.index = i;
    e.pixel_format = pixelFormat;
    e.width = width;
    e.height = height;
    if (XIoctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) != 0) break;
    if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      // A zero numerator or denominator gives no usable interval, so the entry is skipped while
      // the walk goes on.
      if (e.discrete.numerator && e.discrete.denominator)
        intervals.push_back({e.discrete.numerator, e.discrete.denominator});
      continue;
    }
    // A continuous range has no steps (drivers report a step of 1/1 there).
    const auto& s = e.stepwise;
    const TV4L2Fraction step = e.type == V4L2_FRMIVAL_TYPE_CONTINUOUS
                                   ? TV4L2Fraction{}
                                   : TV4L2Fraction{s.step.numerator, s.step.denominator};
    return ExpandIntervalRange({s.min.numerator, s.min.denominator},
                               {s.max.numerator, s.max.denominator}, step);
  }
  return intervals;
}

std::vector<TV4L2FrameSize> EnumerateSizes(int fd, uint32_t pixelFormat) {
  std::vector<TV4L2FrameSize> sizes;
  for (uint32_t i = 0; i < kMaxEntries; ++i) {
    v4l2_frmsizeenum e{};
    e.index = i;
    e.pixel_format = pixelFormat;
    if (XIoctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) != 0) break;
    if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.push_back({e.discrete.width, e.discrete.height, {}});
      continue;
    }
    const auto& s = e.stepwise;
    sizes = ExpandSizeRange(s.min_width, s.max_width, s.step_width, s.min_height, s.max_height,
                            s.step_height);
    // A range is described by a single entry, so there is nothing further to index.
    break;
  }
  // Runs after the loop so that sizes expanded from a range get their intervals just as discrete
  // ones do.
  for (TV4L2FrameSize& size : sizes)
    size.Intervals = EnumerateIntervals(fd, pixelFormat, size.Width, size.Height);
  return sizes;
}

}  // namespace

std::vector<TV4L2FrameSize> ExpandSizeRange(uint32_t minWidth, uint32_t maxWidth,
                                            uint32_t stepWidth, uint32_t minHeight,
                                            uint32_t maxHeight, uint32_t stepHeight) {
  std::vector<TV4L2FrameSize> sizes;
  if (minWidth == 0 || minHeight == 0 || maxWidth < minWidth || maxHeight < minHeight) return sizes;
  // Both ends go in unconditionally and may repeat a common size or each other; sorting brings
  // repeats together so that unique can drop them.
  sizes.push_back({minWidth, minHeight, {}});
  for (const TSize& s : kCommonSizes)
    if (OnStep(s.W, minWidth, maxWidth, stepWidth) && OnStep(s.H, minHeight, maxHeight, stepHeight))
      sizes.push_back({s.W, s.H, {}});
  sizes.push_back({maxWidth, maxHeight, {}});
  auto key = [](const TV4L2FrameSize& s) { return std::pair(s.Width, s.Height); };
  std::sort(sizes.begin(), sizes.end(), [&](auto& a, auto& b) { return key(a) < key(b); });
  sizes.erase(
      std::unique(sizes.begin(), sizes.end(), [&](auto& a, auto& b) { return key(a) == key(b); }),
      sizes.end());
  return sizes;
}

std::vector<TV4L2Fraction> ExpandIntervalRange(TV4L2Fraction min, TV4L2Fraction max,
                                               TV4L2Fraction step) {
  std::vector<TV4L2Fraction> out;
  if (!min.Numerator || !min.Denominator || !max.Numerator || !max.Denominator || Less(max, min))
    return out;
  out.push_back(min);
  for (uint32_t fps : kCommonRates) {
    const TV4L2Fraction f{1, fps};
    // Skipping intervals shorter than min also guarantees min.Denominator >= fps * min.Numerator,
    // so the unsigned subtraction below cannot wrap.
    if (Less(f, min) || Less(max, f)) continue;
    if (step.Numerator && step.Denominator) {
      // (1/fps - min) / step must be a whole number: (md - fps*mn) * sd / (fps * md * sn).
      const uint64_t num =
          (uint64_t{min.Denominator} - uint64_t{fps} * min.Numerator) * step.Denominator;
      // With min and step both 1/60, 30 fps gives num (60 - 30) * 60 = 1800 and den 30 * 60 =
      // 1800, so it is kept; 50 fps gives 600 and 3000, so it is dropped.
      const uint64_t den = uint64_t{fps} * min.Denominator * step.Numerator;
      if (den == 0 || num % den != 0) continue;
    }
    out.push_back(f);
  }
  out.push_back(max);
  std::sort(out.begin(), out.end(), Less);
  out.erase(std::unique(out.begin(), out.end(), Same), out.end());
  return out;
}

std::vector<TV4L2PixelFormat> EnumerateFormats(int fd) {
  std::vector<TV4L2PixelFormat> formats;
  for (uint32_t i = 0; i < kMaxEntries; ++i) {
    v4l2_fmtdesc d{};
    d.index = i;
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (XIoctl(fd, VIDIOC_ENUM_FMT, &d) != 0) break;
    TV4L2PixelFormat f;
    f.PixelFormat = d.pixelformat;
    // The description is a fixed-size array, so strnlen bounds the read should the driver fill it
    // without a terminator.
    f.Description.assign(
        reinterpret_cast<const char*>(d.description),
        strnlen(reinterpret_cast<const char*>(d.description), sizeof d.description));
    f.Compressed = (d.flags & V4L2_FMT_FLAG_COMPRESSED) != 0;
    f.Sizes = EnumerateSizes(fd, d.pixelformat);
    formats.push_back(std::move(f));
  }
  std::stable_partition(formats.begin(), formats.end(),
                        [](const TV4L2PixelFormat& f) { return !f.Compressed; });
  return formats;
}

}  // namespace orvista::avicap
