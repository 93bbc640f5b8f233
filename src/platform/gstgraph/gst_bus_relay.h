// A bus sync handler that can be detached safely. GStreamer calls a bus's sync handler on the
// posting thread without holding any lock, so the handler's data must outlive every call: the
// relay is owned by the bus itself (freed when the bus is), and Detach() waits for a running
// call and turns every later call into a no-op, so what the handler points at may then go away.
//
// Threads: Install and Detach on the main thread; the handler runs on whatever thread posts.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <mutex>

namespace orvista::gstgraph {

class TBusRelay {
 public:
  using THandler = std::function<void(GstMessage* message)>;

  // Installs handler as bus's sync handler; every message is dropped after the handler saw it
  // (nobody pops this bus, so nothing may pile up in it).
  static std::shared_ptr<TBusRelay> Install(GstBus* bus, THandler handler);
  // After this returns the handler is not running and is never called again.
  void Detach();

 private:
  static GstBusSyncReply OnMessage(GstBus* bus, GstMessage* message, gpointer data);

  std::mutex Lock;
  THandler Handler;
};

}  // namespace orvista::gstgraph
