/*
 * Runs GStreamer's initialisation behind a once_flag and gives each caller the stored result; a
 * failure is printed once and never retried, and concurrent first callers wait for the outcome.
 */
#include "platform/gstgraph/gst_runtime.h"

#include <gst/gst.h>

#include <cstdio>
#include <mutex>

namespace orvista::gstgraph {

bool EnsureGstRuntime() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error) == TRUE;
    if (!ready) {
      std::fprintf(stderr, "gstgraph: GStreamer could not start: %s\n",
                   error != nullptr ? error->message : "unknown reason");
      g_clear_error(&error);
    }
  });
  return ready;
}

}  // namespace orvista::gstgraph
