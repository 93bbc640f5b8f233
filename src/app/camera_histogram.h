// The histogram of a frame as the source delivered it, before the queue: at the samples' own
// depth (16-bit sources in 65536 values), so clipping shows at 0 and at the top of the camera's
// significant bits, not at the queue's 8-bit reduction.
//
// What is counted, by code: GREY/Y800 and Y16 their one sample; YUY2, I420/IYUV, NV12, NV21
// their luma; 24-bit BGR (code 0) its blue, green and red; the Bayer mosaics (8 and 16 bits)
// each sample as the colour of its site (both green sites as green). Other codes (JPEG, unknown)
// are not counted. A frame shorter than its code and size need is not counted either.
//
// Threads: plain C++ without Qt; any thread, one histogram per thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvista {

struct TCameraHistogram {
  // Channel order as THistogram's: blue, green, red; a one-channel frame uses kGrey.
  static constexpr int kBlue = 0;
  static constexpr int kGreen = 1;
  static constexpr int kRed = 2;
  static constexpr int kGrey = 1;

  int Bits = 8;        // 8 or 16: Counts hold 1 << Bits values each
  bool Mono = true;    // one channel (kGrey) or three
  uint32_t Top = 255;  // the highest value of the significant bits (samples above count there)
  std::array<std::vector<uint32_t>, 3> Counts;  // only the channels used are sized
  std::array<uint64_t, 3> Samples{};            // samples counted per channel
  bool operator==(const TCameraHistogram&) const = default;
};

// Whether a frame of this code is counted, and at how many bits.
bool IsCameraHistogramFormat(uint32_t fourcc);
int CameraSampleBits(uint32_t fourcc);

// Counts a frame of code fourcc, width x height, size bytes at data. significantBits (9..16)
// sets Top for 16-bit samples (2^bits - 1); 8-bit samples always reach 255. Answers false, with
// histogram emptied (no channel sized), for a code it does not count or a frame too short.
bool CountCameraFrame(uint32_t fourcc, int32_t width, int32_t height, const uint8_t* data,
                      size_t size, int significantBits, TCameraHistogram& histogram);

// The same in parts, so helper threads can share a frame: Prepare sizes and clears histogram
// for the frame (false as CountCameraFrame), CountCameraRows adds rows [first, last) of the
// frame (a histogram prepared for it), AddCameraHistogram adds one part's counts to another's.
// CountCameraFrame is Prepare, all rows, and nothing else.
bool PrepareCameraHistogram(uint32_t fourcc, int32_t width, int32_t height, const uint8_t* data,
                            size_t size, int significantBits, TCameraHistogram& histogram);
void CountCameraRows(uint32_t fourcc, int32_t width, const uint8_t* data, int32_t first,
                     int32_t last, TCameraHistogram& histogram);
void AddCameraHistogram(TCameraHistogram& into, const TCameraHistogram& part);

// The counts at 0 and at Top (Top and above) of a channel.
uint64_t CameraCountAtZero(const TCameraHistogram& histogram, int channel);
uint64_t CameraCountAtTop(const TCameraHistogram& histogram, int channel);

}  // namespace orvista
