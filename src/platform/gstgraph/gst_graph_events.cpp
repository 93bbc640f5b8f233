/*
 * Keeps graph events in a mutex-guarded queue, first in, first out, and tells one replaceable
 * listener about each new event.
 */
#include "platform/gstgraph/gst_graph_events.h"

namespace orvista::gstgraph {

void TGraphEvents::SetNotify(TNotify notify) {
  std::lock_guard<std::mutex> hold(Lock);
  Notify = std::move(notify);
}

void TGraphEvents::Post(TGraphEvent event) {
  std::lock_guard<std::mutex> hold(Lock);
  Queue.push_back(std::move(event));
  // Called after the push, so work it schedules finds the event queued.
  if (Notify) Notify();
}

bool TGraphEvents::Get(TGraphEvent& event) {
  std::lock_guard<std::mutex> hold(Lock);
  if (Queue.empty()) return false;
  event = std::move(Queue.front());
  Queue.pop_front();
  return true;
}

void TGraphEvents::Clear() {
  std::lock_guard<std::mutex> hold(Lock);
  Queue.clear();
}

}  // namespace orvista::gstgraph
