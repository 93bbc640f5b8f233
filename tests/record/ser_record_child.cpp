// A process that records until it is killed: ser_record_child <folder> <width> <height>.
// Frame n carries n in its first four bytes and a pattern of n in the rest; a full ring is
// retried, so the file's frames are 0, 1, 2, ... without gaps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "record/ser_recording.h"

namespace {

std::string Frame(size_t bytes, uint32_t n) {
  std::string f(bytes, '\0');
  std::memcpy(f.data(), &n, 4);
  for (size_t i = 4; i < bytes; ++i) f[i] = static_cast<char>((n * 13 + i * 7) & 0xFF);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvista::record;
  if (argc != 4) return 2;
  TRecordingOptions o;
  o.Folder = argv[1];
  o.Device = "Crash Test";
  o.Format = {std::atoi(argv[2]), std::atoi(argv[3]), TSerColorId::Mono, 8};
  o.RingBytes = size_t{8} << 20;
  auto start = TSerRecording::Start(o);
  if (!start.Recording) {
    std::fprintf(stderr, "%s\n", start.Error.c_str());
    return 1;
  }
  const size_t bytes = start.Recording->FrameBytes();
  for (uint32_t n = 0;; ++n) {
    const std::string f = Frame(bytes, n);
    TFrameView v{reinterpret_cast<const uint8_t*>(f.data()), f.size(), o.Format, 0, false};
    while (start.Recording->TryPush(v, SerTicksNowUtc()) == TPushResult::RingFull) {
      std::this_thread::yield();
    }
  }
}
