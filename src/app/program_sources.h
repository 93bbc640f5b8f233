// The program's three real video sources, made and wired the way the program runs them: the
// camera drivers (V4L2), the camera graph (GStreamer, with the sky simulator registered as a
// camera) and the desktop with its windows; on X11 each shows its preview on a surface of its own.
//
// Threads: main (GUI) thread only, after the QApplication exists.
#pragma once

#include "app/main_form.h"

namespace orvista {

// Creates the sources in the device list's order. The sky simulator is registered with
// GStreamer first, so the camera graph lists it like any camera.
TMainFormSources CreateProgramSources();

// Installs the sources' settings dialogs, shown modally over the window.
void InstallSourceDialogs(Tfrm_MainForm& window);

}  // namespace orvista
