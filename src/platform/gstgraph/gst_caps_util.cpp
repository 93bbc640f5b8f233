// Only inline helpers live in gst_caps_util.h; this unit keeps the header compiled on its own.
#include "platform/gstgraph/gst_caps_util.h"
