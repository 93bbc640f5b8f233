/*
 * Runs the simulator source into an appsink and records what arrives, so that a test or benchmark
 * can check timing and throughput. The appsink's signals call static handlers on the streaming
 * thread, which pass each sample to Arrived or mark the end of the stream. The counters, timing
 * records and kept bytes are shared with the reading thread under Lock, and Changed wakes a waiter
 * when they move. Errors take another path: they are read from the pipeline's bus.
 */
#include "sky_rate_probe.h"

#include <gst/app/gstappsink.h>

#include <cstring>

#include "platform/skysim/sky_plugin.h"

namespace orvista::test {

TSkyRateProbe::TSkyRateProbe(const TSkyRunOptions& options) : Options(options) {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    skysim::RegisterSkySimulator();
  });
  Pipeline = gst_pipeline_new("sky-rate");
  SourceElement = gst_element_factory_make("orvistaskysrc", "sky");
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  Sink = gst_element_factory_make("appsink", nullptr);
  // These are set before the pipeline plays, since they decide how the source runs; -1 buffers
  // means no limit.
  g_object_set(SourceElement, "is-live", options.Live ? TRUE : FALSE, "num-buffers",
               static_cast<gint>(options.Buffers), nullptr);
  GstCaps* caps =
      gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, options.Format.c_str(), "width",
                          G_TYPE_INT, options.Width, "height", G_TYPE_INT, options.Height,
                          "framerate", GST_TYPE_FRACTION, options.FpsNum, options.FpsDen, nullptr);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Every buffer is handled in the callback, on the streaming thread; none waits in the sink.
  g_object_set(Sink, "sync", FALSE, "emit-signals", TRUE, "max-buffers", 1u, "drop", FALSE,
               nullptr);
  // The handlers receive a bare pointer to this probe, so it must stay at its address and outlive
  // the streaming thread.
  g_signal_connect(Sink, "new-sample", G_CALLBACK(&TSkyRateProbe::OnSample), this);
  g_signal_connect(Sink, "eos", G_CALLBACK(&TSkyRateProbe::OnEnd), this);
  gst_bin_add_many(GST_BIN(Pipeline), SourceElement, filter, Sink, nullptr);
  gst_element_link_many(SourceElement, filter, Sink, nullptr);
  if (options.Clock != nullptr) gst_pipeline_use_clock(GST_PIPELINE(Pipeline), options.Clock);
}

TSkyRateProbe::~TSkyRateProbe() {
  // Streaming has to stop before the members are destroyed, because the callbacks use the lock,
  // the vectors and the options.
  gst_element_set_state(Pipeline, GST_STATE_NULL);
  gst_object_unref(Pipeline);
}

bool TSkyRateProbe::Start() {
  return gst_element_set_state(Pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

GstFlowReturn TSkyRateProbe::OnSample(GstElement* sink, gpointer self) {
  // The sink holds one buffer and does not drop, so a sample left unpulled would block the source.
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (sample == nullptr) return GST_FLOW_OK;
  static_cast<TSkyRateProbe*>(self)->Arrived(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void TSkyRateProbe::OnEnd(GstElement*, gpointer self) {
  auto* probe = static_cast<TSkyRateProbe*>(self);
  std::lock_guard<std::mutex> hold(probe->Lock);
  probe->Ended = true;
  probe->Changed.notify_all();
}

void TSkyRateProbe::Arrived(GstSample* sample) {
  // Taken before the copying and before waiting for Lock, so neither delays this buffer's own
  // arrival time.
  const auto now = std::chrono::steady_clock::now();
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer == nullptr) return;
  TSkyBufferRecord r;
  r.Pts = GST_BUFFER_PTS(buffer);
  r.Duration = GST_BUFFER_DURATION(buffer);
  r.Offset = GST_BUFFER_OFFSET(buffer);
  r.OffsetEnd = GST_BUFFER_OFFSET_END(buffer);
  r.Discont = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  r.Size = gst_buffer_get_size(buffer);
  std::vector<uint8_t> bytes;
  // With KeepBytes = 2 the first two buffers are kept; at the third the size is 2 and the test
  // fails.
  const bool keep = KeptBytes.size() < Options.KeepBytes;  // streaming thread only writes it
  if (Options.CopyEach || keep) {
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      if (Options.CopyEach) {
        Scratch.resize(map.size);
        std::memcpy(Scratch.data(), map.data, map.size);
      }
      if (keep) bytes.assign(map.data, map.data + map.size);
      gst_buffer_unmap(buffer, &map);
    }
  }
  // Locked only after the bytes are copied, so readers do not wait for a large copy.
  std::lock_guard<std::mutex> hold(Lock);
  if (Arrivals == 0) First = now;
  Last = now;
  ++Arrivals;
  Kept.push_back(r);
  // Pushed even when mapping failed and bytes is empty, so that index i here stays the same buffer
  // as index i in Kept.
  if (keep) KeptBytes.push_back(std::move(bytes));
  Changed.notify_all();
}

bool TSkyRateProbe::WaitForBuffers(uint64_t n, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> hold(Lock);
  while (Arrivals < n && !Ended && std::chrono::steady_clock::now() < until) {
    // A bus error does not signal Changed, so the wait wakes at least every 100 ms to look for
    // one. The timeout can therefore be overrun by about one such slice.
    Changed.wait_for(hold, std::chrono::milliseconds(100));
    // Released while the bus is read so the streaming thread can go on recording; the loop
    // condition is tested again under the lock.
    hold.unlock();
    const bool failed = !BusError().empty();
    hold.lock();
    if (failed) break;
  }
  // Decided by the count alone: if the stream ended or failed after n buffers had arrived, the
  // answer is still true.
  return Arrivals >= n;
}

bool TSkyRateProbe::WaitForEnd(std::chrono::milliseconds timeout) {
  GstBus* bus = gst_element_get_bus(Pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(
      bus, static_cast<GstClockTime>(std::chrono::nanoseconds(timeout).count()),
      static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  // A timeout leaves msg null and so counts as no end of stream, just as an error does.
  const bool eos = msg != nullptr && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg != nullptr) {
    // An error stays readable through BusError.
    if (!eos) gst_bus_post(bus, gst_message_ref(msg));
    // Drops the reference that the pop returned; posting the error again used up the extra one
    // taken for it.
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
  return eos;
}

std::string TSkyRateProbe::BusError() const {
  GstBus* bus = gst_element_get_bus(Pipeline);
  std::string text;
  GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  if (msg != nullptr) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    text = err != nullptr ? err->message : "error";
    g_clear_error(&err);
    // Posting takes over the reference, so msg is not released here.
    gst_bus_post(bus, msg);  // stays for the next reader
  }
  gst_object_unref(bus);
  return text;
}

uint64_t TSkyRateProbe::Count() const {
  std::lock_guard<std::mutex> hold(Lock);
  return Arrivals;
}

double TSkyRateProbe::ArrivalsPerSecond() const {
  std::lock_guard<std::mutex> hold(Lock);
  if (Arrivals < 2) return 0.0;
  const double seconds = std::chrono::duration<double>(Last - First).count();
  // N arrivals span N - 1 intervals: 61 buffers over one second give 60 per second. The zero check
  // avoids a division when both times are equal.
  return seconds > 0.0 ? static_cast<double>(Arrivals - 1) / seconds : 0.0;
}

std::vector<TSkyBufferRecord> TSkyRateProbe::Records() const {
  std::lock_guard<std::mutex> hold(Lock);
  // Returns a copy made under the lock, so the caller can read it while more buffers arrive.
  return Kept;
}

std::vector<uint8_t> TSkyRateProbe::Bytes(size_t i) const {
  std::lock_guard<std::mutex> hold(Lock);
  return i < KeptBytes.size() ? KeptBytes[i] : std::vector<uint8_t>();
}

}  // namespace orvista::test
