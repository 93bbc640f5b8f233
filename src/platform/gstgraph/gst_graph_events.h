// The graph's event queue: what the pipeline and the device watch report (an error that ends the
// stream, the device leaving the system), posted from whatever thread noticed it and drained on
// the main thread.
//
// Threads: Post from any thread (GStreamer's streaming threads, the thread that removes a
// device); Get, Clear and SetNotify from the main thread. A notify function runs on the posting
// thread, inside the queue's lock: it must only schedule work (post a message to the main
// thread) and never call back into the queue.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace orvista::gstgraph {

// Event codes of the graph, as the source knows them.
inline constexpr int32_t kGraphEventErrorAbort = 3;     // the stream ended with an error
inline constexpr int32_t kGraphEventDeviceLost = 0x1F;  // the device left the system

struct TGraphEvent {
  int32_t Code = 0;
  std::string Text;  // what GStreamer said, for the user; may be empty
};

class TGraphEvents {
 public:
  using TNotify = std::function<void()>;

  // Replaces the function told about every new event. Once it returns, the previous function is
  // not running and will never be called again, so its target may be destroyed.
  void SetNotify(TNotify notify);
  // Queues event and calls the notify function.
  void Post(TGraphEvent event);
  // Takes the oldest event; false when none is queued. Never waits.
  bool Get(TGraphEvent& event);
  void Clear();

 private:
  std::mutex Lock;
  std::deque<TGraphEvent> Queue;
  TNotify Notify;
};

}  // namespace orvista::gstgraph
