/*
 * Turns the caps a device advertises into a flat list of concrete formats, names them for the user
 * and picks the one to start with. CaptureFormatsFromCaps splits the caps into structures without
 * lists, asks SizesOf and RatesOf what each one allows, and writes fixed caps text for every
 * pairing of size and rate. That text is what identifies a format: duplicates are found by it, and
 * Label reads details from it that the FourCC does not carry. DefaultCaptureFormat relies on the
 * list order to settle ties.
 */
#include "platform/gstgraph/gst_capture_formats.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "image/fourcc.h"
#include "platform/gstgraph/gst_caps_util.h"
#include "platform/gstgraph/gst_frame_packing.h"
#include "platform/gstgraph/gst_runtime.h"

namespace orvista::gstgraph {
namespace {

constexpr std::pair<int32_t, int32_t> kCommonSizes[] = {
    {160, 120},  {176, 144},  {320, 240},  {352, 288},   {640, 480},   {800, 600},
    {1024, 768}, {1280, 720}, {1280, 960}, {1280, 1024}, {1920, 1080}, {3840, 2160}};

// True when a width or height field admits x, be it a fixed int or a range with both ends
// included. A missing field or another type admits nothing.
bool InIntField(const GValue* v, int32_t x) {
  if (v == nullptr) return false;
  if (G_VALUE_HOLDS_INT(v)) return g_value_get_int(v) == x;
  if (GST_VALUE_HOLDS_INT_RANGE(v)) {
    const int32_t lo = gst_value_get_int_range_min(v);
    const int32_t hi = gst_value_get_int_range_max(v);
    // The step counts from the low end: in 160 to 1920 by 32, 320 passes (160 % 32 is 0) and 176
    // does not (16 is left). The floor of 1 keeps the modulo from dividing by zero.
    const int32_t step = std::max(1, gst_value_get_int_range_step(v));
    return x >= lo && x <= hi && (x - lo) % step == 0;
  }
  return false;
}

// The sizes a structure offers: its fixed size, or the common sizes its ranges allow.
std::vector<std::pair<int32_t, int32_t>> SizesOf(const GstStructure* s) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  const GValue* w = gst_structure_get_value(s, "width");
  const GValue* h = gst_structure_get_value(s, "height");
  if (w != nullptr && h != nullptr && G_VALUE_HOLDS_INT(w) && G_VALUE_HOLDS_INT(h)) {
    sizes.emplace_back(g_value_get_int(w), g_value_get_int(h));
    return sizes;
  }
  // Also reached when only one side is a range: width 640 with height 1 to 1080 leaves just 640 x
  // 480. A structure lacking either field matches nothing and so yields no formats.
  for (const auto& size : kCommonSizes)
    if (InIntField(w, size.first) && InIntField(h, size.second)) sizes.push_back(size);
  return sizes;
}

// The rates a range may offer besides the one nearest 30/1: the usual camera rates.
constexpr int32_t kCommonRates[] = {5,   10,  15,  20,  25,  30,  50,  60,  75,
                                    100, 120, 150, 200, 240, 250, 300, 500, 1000};

// The rates a structure offers: its fixed rate; for a range, the one nearest 30/1 first (the
// default a device fixates to), then the common rates inside the range, slowest first; nothing
// when it states none.
std::vector<std::pair<int32_t, int32_t>> RatesOf(GstStructure* s) {
  std::vector<std::pair<int32_t, int32_t>> rates;
  const GValue* r = gst_structure_get_value(s, "framerate");
  if (r == nullptr) return rates;
  if (GST_VALUE_HOLDS_FRACTION(r)) {
    rates.emplace_back(gst_value_get_fraction_numerator(r), gst_value_get_fraction_denominator(r));
    return rates;
  }
  if (!GST_VALUE_HOLDS_FRACTION_RANGE(r)) return rates;
  // Fixating overwrites the field, so it is done on a copy; r, and the bounds read from it below,
  // point into s and must stay intact.
  GstStructure* copy = gst_structure_copy(s);
  int32_t num = 0;
  int32_t den = 0;
  if (gst_structure_fixate_field_nearest_fraction(copy, "framerate", 30, 1) &&
      gst_structure_get_fraction(copy, "framerate", &num, &den) && den > 0)
    rates.emplace_back(num, den);
  gst_structure_free(copy);
  const GValue* lo = gst_value_get_fraction_range_min(r);
  const GValue* hi = gst_value_get_fraction_range_max(r);
  for (int32_t fps : kCommonRates) {
    GValue v = G_VALUE_INIT;
    g_value_init(&v, GST_TYPE_FRACTION);
    gst_value_set_fraction(&v, fps, 1);
    // Both ends count as inside. A range of 15/2 to 60/1 gives 30 first, then 10, 15, 20, 25, 50
    // and 60; the second 30 is skipped by the search below.
    const bool inside = gst_value_compare(&v, lo) != GST_VALUE_LESS_THAN &&
                        gst_value_compare(&v, hi) != GST_VALUE_GREATER_THAN;
    g_value_unset(&v);
    const std::pair<int32_t, int32_t> rate{fps, 1};
    if (inside && std::find(rates.begin(), rates.end(), rate) == rates.end()) rates.push_back(rate);
  }
  return rates;
}

}  // namespace

std::string TGstCaptureFormat::Label() const {
  char text[128];
  std::string code = FourCCText(FourCC);
  while (!code.empty() && code.back() == ' ') code.pop_back();
  // What the code alone does not say: a JPEG's chroma sampling, a Bayer word's depth.
  if (Caps.find("sampling=(string)YCbCr-4:2:0") != std::string::npos) code += " 4:2:0";
  if (Caps.find("sampling=(string)YCbCr-4:2:2") != std::string::npos) code += " 4:2:2";
  // CaptureFormatsFromCaps writes the format field right before width, so the depth is followed by
  // a comma: "bggr12le," adds " 12-bit".
  for (const char* depth : {"10le", "12le", "14le", "16le"}) {
    if (Caps.rfind("video/x-bayer", 0) == 0 &&
        Caps.find(std::string(depth) + ",") != std::string::npos)
      code += std::string(" ") + std::string(depth, 2) + "-bit";
  }
  if (FpsNum > 0 && FpsDen > 0) {
    // 30/1 prints as "30 fps", 30000/1001 as "29.97 fps".
    if (FpsNum % FpsDen == 0)
      std::snprintf(text, sizeof text, "%s  %d x %d  %d fps", code.c_str(), Width, Height,
                    FpsNum / FpsDen);
    else
      std::snprintf(text, sizeof text, "%s  %d x %d  %.2f fps", code.c_str(), Width, Height,
                    static_cast<double>(FpsNum) / FpsDen);
  } else {
    std::snprintf(text, sizeof text, "%s  %d x %d", code.c_str(), Width, Height);
  }
  return text;
}

std::vector<TGstCaptureFormat> CaptureFormatsFromCaps(const std::string& capsText) {
  std::vector<TGstCaptureFormat> formats;
  if (!EnsureGstRuntime()) return formats;
  TCapsRef caps(gst_caps_from_string(capsText.c_str()));
  if (!caps || gst_caps_is_any(caps.get()) || gst_caps_is_empty(caps.get())) return formats;
  // One structure per value of every list (formats, sizes, rates given as lists).
  TCapsRef normal(gst_caps_normalize(gst_caps_ref(caps.get())));
  // Normalizing expands lists only; ranges are still there for SizesOf and RatesOf to resolve.
  for (guint i = 0; i < gst_caps_get_size(normal.get()); ++i) {
    GstStructure* s = gst_caps_get_structure(normal.get(), i);
    const char* format = gst_structure_get_string(s, "format");
    const uint32_t fourcc =
        FourCCForStream(gst_structure_get_name(s), format != nullptr ? format : "");
    std::vector<std::pair<int32_t, int32_t>> rates = RatesOf(s);
    // The 0/0 entry makes the rate loop run once per size; its zero denominator keeps a framerate
    // out of the caps built below.
    if (rates.empty()) rates.emplace_back(0, 0);  // a format without a stated rate
    for (const auto& size : SizesOf(s)) {
      for (const auto& rate : rates) {
        GstStructure* fixed = gst_structure_new_empty(gst_structure_get_name(s));
        if (format != nullptr) gst_structure_set(fixed, "format", G_TYPE_STRING, format, nullptr);
        gst_structure_set(fixed, "width", G_TYPE_INT, size.first, "height", G_TYPE_INT, size.second,
                          nullptr);
        if (rate.second > 0)
          gst_structure_set(fixed, "framerate", GST_TYPE_FRACTION, rate.first, rate.second,
                            nullptr);
        // Keep the other fixed fields (pixel aspect ratio, colorimetry...) the device states.
        const gint n = gst_structure_n_fields(s);
        for (gint f = 0; f < n; ++f) {
          const char* name = gst_structure_nth_field_name(s, static_cast<guint>(f));
          // The chosen size and rate are already set and must not be overwritten by the device's
          // ranges.
          if (gst_structure_has_field(fixed, name)) continue;
          const GValue* v = gst_structure_get_value(s, name);
          // Fields that are still ranges are left out, since one of them would make the caps no
          // longer fixed.
          if (gst_value_is_fixed(v)) gst_structure_set_value(fixed, name, v);
        }
        // The caps take ownership of the structure, so it is not freed separately.
        TCapsRef one(gst_caps_new_full(fixed, nullptr));
        TGstCaptureFormat entry;
        entry.Width = size.first;
        entry.Height = size.second;
        entry.FourCC = fourcc;
        entry.FpsNum = rate.first;
        entry.FpsDen = rate.second;
        entry.Caps = TakeString(gst_caps_to_string(one.get()));
        // Equality compares the caps text alone, so overlapping structures add a format once, at
        // its first position.
        if (std::find(formats.begin(), formats.end(), entry) == formats.end())
          formats.push_back(std::move(entry));
      }
    }
  }
  return formats;
}

int32_t DefaultCaptureFormat(const std::vector<TGstCaptureFormat>& formats) {
  int32_t best = -1;
  // One worse than the worst rank, 3, so the first entry of a non-empty list is always taken.
  int best_rank = 4;
  for (size_t i = 0; i < formats.size(); ++i) {
    const TGstCaptureFormat& f = formats[i];
    const bool decodable =
        f.FourCC == kFourCC_YUY2 || f.FourCC == kFourCC_I420 || f.FourCC == kFourCC_RGB;
    // Decodability weighs 2 and size 1, so a decodable 1280 x 720 (rank 1) beats an undecodable
    // 640 x 480 (rank 2).
    const int rank = (decodable ? 0 : 2) + (f.Width == 640 && f.Height == 480 ? 0 : 1);
    // Strictly less keeps the earliest of equals. Rate is not ranked, so among entries differing
    // only in rate the first listed wins, which for a rate range is the one nearest 30.
    if (rank < best_rank) {
      best_rank = rank;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

}  // namespace orvista::gstgraph
