// What a V4L2 capture node offers as pixel formats, frame sizes and frame intervals, flattened
// into lists a dialog can show. Ranges (stepwise and continuous) are expanded into the common
// sizes and rates they contain plus their two ends.
//
// Threads: main thread (they run ioctls through the seam of v4l2_syscalls.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvista::avicap {

struct TV4L2Fraction {
  uint32_t Numerator = 0;
  uint32_t Denominator = 0;
  bool operator==(const TV4L2Fraction&) const = default;
};

struct TV4L2FrameSize {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<TV4L2Fraction> Intervals;  // seconds per frame; empty when the device lists none
};

struct TV4L2PixelFormat {
  uint32_t PixelFormat = 0;
  std::string Description;
  bool Compressed = false;
  std::vector<TV4L2FrameSize> Sizes;  // empty when the device enumerates no sizes
};

// The format the stream should run with; an Interval of 0/0 leaves the rate to the device.
struct TV4L2FormatChoice {
  uint32_t PixelFormat = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  TV4L2Fraction Interval;
};

// Every pixel format of the capture node fd with its sizes and intervals; uncompressed formats
// first, the device's order otherwise. Empty when the node enumerates nothing.
std::vector<TV4L2PixelFormat> EnumerateFormats(int fd);

// The sizes of a stepwise or continuous range: its minimum, the common sizes that lie on the
// range's steps, its maximum; ascending, without repeats.
std::vector<TV4L2FrameSize> ExpandSizeRange(uint32_t minWidth, uint32_t maxWidth,
                                            uint32_t stepWidth, uint32_t minHeight,
                                            uint32_t maxHeight, uint32_t stepHeight);
// The intervals of a stepwise or continuous range: the common rates inside it plus both ends,
// shortest interval (fastest rate) first, without repeats.
std::vector<TV4L2Fraction> ExpandIntervalRange(TV4L2Fraction min, TV4L2Fraction max,
                                               TV4L2Fraction step);

}  // namespace orvista::avicap
