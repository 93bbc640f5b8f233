#include "platform/gstgraph/gst_bus_relay.h"

namespace orvista::gstgraph {

std::shared_ptr<TBusRelay> TBusRelay::Install(GstBus* bus, THandler handler) {
  auto relay = std::make_shared<TBusRelay>();
  relay->Handler = std::move(handler);
  // The bus keeps the relay alive (posters hold a reference to the bus while they post).
  auto* owner = new std::shared_ptr<TBusRelay>(relay);
  g_object_set_data_full(G_OBJECT(bus), "orvista-bus-relay", owner,
                         [](gpointer p) { delete static_cast<std::shared_ptr<TBusRelay>*>(p); });
  gst_bus_set_sync_handler(bus, &TBusRelay::OnMessage, relay.get(), nullptr);
  return relay;
}

void TBusRelay::Detach() {
  std::lock_guard<std::mutex> hold(Lock);
  Handler = nullptr;
}

GstBusSyncReply TBusRelay::OnMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<TBusRelay*>(data);
  std::lock_guard<std::mutex> hold(self->Lock);
  if (self->Handler) self->Handler(message);
  gst_message_unref(message);  // a sync handler that drops a message owns it
  return GST_BUS_DROP;
}

}  // namespace orvista::gstgraph
