// Starting GStreamer once per process.
//
// Threads: any thread; the first call initialises, every later call only reads the result.
#pragma once

namespace orvista::gstgraph {

// Initialises GStreamer (without touching the program's arguments) on the first call. Returns
// false when it could not be initialised; every layer function then behaves as if no device
// existed.
bool EnsureGstRuntime();

}  // namespace orvista::gstgraph
