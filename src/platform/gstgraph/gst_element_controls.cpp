/*
 * Turns what a GStreamer element exposes into a flat list of integer-valued controls and writes
 * changed values back. Read gathers colour balance channels first, then the properties that
 * UserProperty admits, converting each through ReadProperty. The prefix of a control's id records
 * which of the two sources it came from, and Set uses it to find the channel or property again. No
 * list is cached: each call asks the element afresh, so the only state kept is one reference to
 * that element. Reading and writing must agree on the scale of floating-point values, which is why
 * both get it from DoubleDecimals.
 */
#include "platform/gstgraph/gst_element_controls.h"

#include <gst/gst.h>
#include <gst/video/colorbalance.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/gstgraph/gst_caps_util.h"

namespace orvista::gstgraph {
namespace {

// The prefixes keep a channel and a property of the same name apart, and they are part of the ids
// callers hold, so Read and Set must use the same ones.
constexpr const char* kBalancePrefix = "balance:";
constexpr const char* kPropertyPrefix = "property:";

GstElement* AsElement(void* p) { return static_cast<GstElement*>(p); }

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char holds for non-ASCII bytes where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A cast to the interface, not a new reference: the result lives only as long as the element does.
// Null means the element has no colour balance.
GstColorBalance* BalanceOf(GstElement* element) {
  return GST_IS_COLOR_BALANCE(element) ? GST_COLOR_BALANCE(element) : nullptr;
}

// Matches the label exactly, case included, and returns the first hit. The list and its channels
// belong to the element, so nothing here is freed and the result must not be unreferenced.
GstColorBalanceChannel* FindChannel(GstColorBalance* balance, const std::string& label) {
  for (const GList* c = gst_color_balance_list_channels(balance); c != nullptr; c = c->next) {
    auto* channel = GST_COLOR_BALANCE_CHANNEL(c->data);
    if (channel->label != nullptr && label == channel->label) return channel;
  }
  return nullptr;
}

// Decides which properties become controls. Read and Set both ask it, so an id naming another
// property is refused even if the element has it. Its type list is also what lets the last branch
// of ReadProperty and of Set assume an enumeration: a type added here needs its own branch in
// both.
bool UserProperty(const GParamSpec* spec) {
  const GParamFlags f = spec->flags;
  if (!(f & G_PARAM_WRITABLE) || !(f & G_PARAM_READABLE) || (f & G_PARAM_CONSTRUCT_ONLY))
    return false;
  // Either flag is enough. Properties with neither are left out because a change might not take
  // effect while the element is streaming.
  if (!(f & (GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING))) return false;
  const GType t = G_PARAM_SPEC_VALUE_TYPE(spec);
  return t == G_TYPE_INT || t == G_TYPE_UINT || t == G_TYPE_DOUBLE || t == G_TYPE_BOOLEAN ||
         G_TYPE_IS_ENUM(t);
}

// A double property is offered in fixed steps: as many decimals (up to 3) as give its range at
// least 1000 steps, its ends kept within +-1e12 so that the scaled values stay exact in int64.
constexpr double kDoubleLimit = 1e12;
constexpr int kMaxDecimals = 3;

double DoubleMin(const GParamSpecDouble* s) { return std::max(s->minimum, -kDoubleLimit); }
double DoubleMax(const GParamSpecDouble* s) { return std::min(s->maximum, kDoubleLimit); }

// A range of 0 to 10 gives 10, then 100, then 1000 steps, so it stops at 2 decimals. A range of 0
// to 1 reaches the limit of 3, and one of 1000 or more gets 0, which keeps large ranges from being
// scaled up further.
int DoubleDecimals(const GParamSpecDouble* s) {
  const double range = DoubleMax(s) - DoubleMin(s);
  int decimals = 0;
  while (decimals < kMaxDecimals && range * std::pow(10.0, decimals) < 1000.0) ++decimals;
  return decimals;
}

// Rounds instead of truncating, because the product can land just below the wanted step: 0.29 with
// 2 decimals computes as slightly less than 29 and must still give 29.
int64_t ToSteps(double value, int decimals) {
  return std::llround(value * std::pow(10.0, decimals));
}

// Fills control from the property's spec and its current value. The spec must have passed
// UserProperty, and control must be freshly made, since Choices is appended to and Decimals is set
// only for doubles.
bool ReadProperty(GstElement* element, const GParamSpec* spec, TGstControl& control) {
  const GType t = G_PARAM_SPEC_VALUE_TYPE(spec);
  control.Id = std::string(kPropertyPrefix) + spec->name;
  control.Label = g_param_spec_get_nick(const_cast<GParamSpec*>(spec));
  GValue value = G_VALUE_INIT;
  g_value_init(&value, t);
  g_object_get_property(G_OBJECT(element), spec->name, &value);
  if (t == G_TYPE_INT) {
    auto* s = G_PARAM_SPEC_INT(spec);
    control.Kind = TGstControl::TKind::Range;
    control.Min = s->minimum;
    control.Max = s->maximum;
    control.Default = s->default_value;
    control.Value = g_value_get_int(&value);
  } else if (t == G_TYPE_UINT) {
    auto* s = G_PARAM_SPEC_UINT(spec);
    control.Kind = TGstControl::TKind::Range;
    control.Min = s->minimum;
    control.Max = s->maximum;
    control.Default = s->default_value;
    control.Value = g_value_get_uint(&value);
  } else if (t == G_TYPE_DOUBLE) {
    auto* s = G_PARAM_SPEC_DOUBLE(spec);
    control.Kind = TGstControl::TKind::Range;
    // Must be set before the four values below, which are all counted in steps of this size. For a
    // range of 0 to 10, Decimals is 2, so Max is 1000 and a current value of 1.5 becomes 150.
    control.Decimals = DoubleDecimals(s);
    control.Min = ToSteps(DoubleMin(s), control.Decimals);
    control.Max = ToSteps(DoubleMax(s), control.Decimals);
    control.Default =
        std::clamp(ToSteps(s->default_value, control.Decimals), control.Min, control.Max);
    // The element may hold a value beyond the limits of DoubleMin and DoubleMax; clamping keeps
    // Value inside the range that is offered.
    control.Value =
        std::clamp(ToSteps(g_value_get_double(&value), control.Decimals), control.Min, control.Max);
  } else if (t == G_TYPE_BOOLEAN) {
    control.Kind = TGstControl::TKind::Toggle;
    control.Min = 0;
    control.Max = 1;
    control.Default = G_PARAM_SPEC_BOOLEAN(spec)->default_value ? 1 : 0;
    control.Value = g_value_get_boolean(&value) ? 1 : 0;
  } else {
    auto* s = G_PARAM_SPEC_ENUM(spec);
    control.Kind = TGstControl::TKind::Choice;
    for (guint i = 0; i < s->enum_class->n_values; ++i) {
      // The enumeration's own number is stored, not its position in the table, because Set looks
      // the value up by that number.
      const GEnumValue& e = s->enum_class->values[i];
      control.Choices.emplace_back(e.value, e.value_nick != nullptr ? e.value_nick : e.value_name);
    }
    if (!control.Choices.empty()) {
      control.Min = control.Choices.front().first;
      control.Max = control.Choices.back().first;
    }
    control.Default = s->default_value;
    control.Value = g_value_get_enum(&value);
  }
  g_value_unset(&value);
  return true;
}

}  // namespace

// The element is held as void* so that the header needs no GStreamer types. Null is accepted: Read
// then returns an empty list and Set returns false.
TGstElementControls::TGstElementControls(void* element) : Element(element) {
  if (Element != nullptr) gst_object_ref(AsElement(Element));
}

TGstElementControls::~TGstElementControls() {
  if (Element != nullptr) gst_object_unref(AsElement(Element));
}

std::vector<TGstControl> TGstElementControls::Read() const {
  std::vector<TGstControl> controls;
  GstElement* element = AsElement(Element);
  if (element == nullptr) return controls;
  // Lower-case labels of the channels already listed, used below to recognise properties that
  // repeat them. Ids keep the original spelling, which FindChannel needs.
  std::vector<std::string> balanceNames;
  if (GstColorBalance* balance = BalanceOf(element)) {
    for (const GList* c = gst_color_balance_list_channels(balance); c != nullptr; c = c->next) {
      auto* channel = GST_COLOR_BALANCE_CHANNEL(c->data);
      // A channel without a label could not be given an id, and one whose range is empty or
      // reversed leaves nothing to adjust.
      if (channel->label == nullptr || channel->min_value >= channel->max_value) continue;
      TGstControl control;
      control.Id = std::string(kBalancePrefix) + channel->label;
      control.Label = channel->label;
      control.Kind = TGstControl::TKind::Range;
      control.Min = channel->min_value;
      control.Max = channel->max_value;
      // A balance channel carries its limits but no default, so the middle of the range stands in:
      // 100 for a range of -100 to 300.
      control.Default = (channel->min_value + channel->max_value) / 2;
      control.Value = gst_color_balance_get_value(balance, channel);
      balanceNames.push_back(Lower(channel->label));
      controls.push_back(std::move(control));
    }
  }
  guint count = 0;
  // The array is ours to free, while the specs in it belong to the class; hence the single g_free
  // after the loop.
  GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
  for (guint i = 0; i < count; ++i) {
    const GParamSpec* spec = specs[i];
    if (!UserProperty(spec)) continue;
    // A property that repeats a balance channel ("brightness") is shown once, as the channel.
    const std::string nick = Lower(g_param_spec_get_nick(const_cast<GParamSpec*>(spec)));
    // Both the nick and the name are compared, since either may be the one that equals the
    // channel's label.
    if (std::find(balanceNames.begin(), balanceNames.end(), nick) != balanceNames.end() ||
        std::find(balanceNames.begin(), balanceNames.end(), Lower(spec->name)) !=
            balanceNames.end())
      continue;
    TGstControl control;
    if (ReadProperty(element, spec, control)) controls.push_back(std::move(control));
  }
  g_free(specs);
  return controls;
}

// Reads every control to find one, so a caller wanting several values does better with a single
// Read. value is left untouched when the id is not found.
bool TGstElementControls::Get(const std::string& id, int64_t& value) const {
  for (const TGstControl& c : Read()) {
    if (c.Id == id) {
      value = c.Value;
      return true;
    }
  }
  return false;
}

bool TGstElementControls::Set(const std::string& id, int64_t value) {
  GstElement* element = AsElement(Element);
  if (element == nullptr) return false;
  // rfind with position 0 tests only the start of the string, so this means "begins with the
  // prefix".
  if (id.rfind(kBalancePrefix, 0) == 0) {
    GstColorBalance* balance = BalanceOf(element);
    if (balance == nullptr) return false;
    GstColorBalanceChannel* channel =
        FindChannel(balance, id.substr(std::string(kBalancePrefix).size()));
    if (channel == nullptr) return false;
    // Clamped while still 64 bits wide: narrowing first could wrap a large value round to an
    // unrelated one inside the range.
    value = std::clamp<int64_t>(value, channel->min_value, channel->max_value);
    gst_color_balance_set_value(balance, channel, static_cast<gint>(value));
    return true;
  }
  if (id.rfind(kPropertyPrefix, 0) != 0) return false;
  const std::string name = id.substr(std::string(kPropertyPrefix).size());
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name.c_str());
  if (spec == nullptr || !UserProperty(spec)) return false;
  const GType t = G_PARAM_SPEC_VALUE_TYPE(spec);
  GValue v = G_VALUE_INIT;
  g_value_init(&v, t);
  if (t == G_TYPE_INT) {
    auto* s = G_PARAM_SPEC_INT(spec);
    g_value_set_int(&v, static_cast<gint>(std::clamp<int64_t>(value, s->minimum, s->maximum)));
  } else if (t == G_TYPE_UINT) {
    auto* s = G_PARAM_SPEC_UINT(spec);
    g_value_set_uint(&v, static_cast<guint>(std::clamp<int64_t>(value, s->minimum, s->maximum)));
  } else if (t == G_TYPE_DOUBLE) {
    auto* s = G_PARAM_SPEC_DOUBLE(spec);
    // Undoes ToSteps: 150 with 2 decimals becomes 1.5. The clamp that follows uses the property's
    // real limits, because a limit rounded to a whole step may lie slightly outside them.
    const double scaled = static_cast<double>(value) / std::pow(10.0, DoubleDecimals(s));
    g_value_set_double(&v, std::clamp(scaled, s->minimum, s->maximum));
  } else if (t == G_TYPE_BOOLEAN) {
    g_value_set_boolean(&v, value != 0);
  } else {
    // Enumeration numbers may have gaps, so a value that is not a member is refused instead of
    // being moved to a neighbour.
    if (g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, static_cast<gint>(value)) ==
        nullptr) {
      g_value_unset(&v);
      return false;
    }
    g_value_set_enum(&v, static_cast<gint>(value));
  }
  g_object_set_property(G_OBJECT(element), name.c_str(), &v);
  g_value_unset(&v);
  return true;
}

}  // namespace orvista::gstgraph
