// The video input device category: every device a GStreamer device provider lists with the class
// "Video/Source" (V4L2 cameras, PipeWire and libcamera cameras, network cameras, the program's
// own simulator), by display name.
//
// Threads: main thread.
#pragma once

#include <string>
#include <vector>

namespace orvista::gstgraph {

// The display names of the video input devices present now, in the order the device monitor
// gives them (an empty list when GStreamer could not start).
std::vector<std::string> EnumerateVideoInputDevices();

}  // namespace orvista::gstgraph
