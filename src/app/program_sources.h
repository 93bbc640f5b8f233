// The program's real video sources, made and wired the way the program runs them: the camera
// drivers (V4L2), the camera graph (GStreamer, with the sky simulator registered as a camera) and
// the desktop with its windows and the INDI cameras, each with the installer of its settings
// dialogs; on X11 each shows its preview on a surface of its own.
//
// Threads: main (GUI) thread only, after the QApplication exists.
#pragma once

#include "capture/source_set.h"

namespace orvista {

// Where the camera-graph property pages open, in the preview panel's coordinates.
inline constexpr int kPropertyPageX = 30;
inline constexpr int kPropertyPageY = 30;

// The sources in the device list's order. The sky simulator is registered with GStreamer first,
// so the camera graph lists it like any camera. The window installs their dialogs over itself.
TzelSourceSet CreateProgramSources();

}  // namespace orvista
