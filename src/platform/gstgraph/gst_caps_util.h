// Small owning handles over GStreamer references, for the layer's own .cpp files only (this
// header includes GStreamer).
//
// Threads: as the objects they hold.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

namespace orvista::gstgraph {

struct TGstObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) gst_object_unref(object);
  }
};
struct TGstCapsUnref {
  void operator()(GstCaps* caps) const {
    if (caps != nullptr) gst_caps_unref(caps);
  }
};
struct TGFree {
  void operator()(gpointer p) const { g_free(p); }
};

template <class T>
using TGstRef = std::unique_ptr<T, TGstObjectUnref>;
using TCapsRef = std::unique_ptr<GstCaps, TGstCapsUnref>;
using TGString = std::unique_ptr<gchar, TGFree>;

// A new reference to object (null stays null).
template <class T>
TGstRef<T> RefObject(T* object) {
  if (object != nullptr) gst_object_ref(object);
  return TGstRef<T>(object);
}

// Text of a GLib string that the caller owns (freed here); empty for null.
inline std::string TakeString(gchar* text) {
  TGString owner(text);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace orvista::gstgraph
