// The controls of a capture element: colour balance channels and the properties a user may change
// while streaming, read and applied on real elements.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gstgraph/gst_element_controls.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/skysim/sky_plugin.h"

namespace orvista::gstgraph {
namespace {

// A new element has a floating reference. Sinking it makes the caller the owner, so each test ends
// with gst_object_unref.
GstElement* Make(const char* factory) {
  EXPECT_TRUE(EnsureGstRuntime());
  GstElement* e = gst_element_factory_make(factory, nullptr);
  EXPECT_NE(e, nullptr) << factory;
  return GST_ELEMENT(gst_object_ref_sink(e));
}

// Returns a pointer into list, valid as long as list is, or null when the id is absent.
const TGstControl* Find(const std::vector<TGstControl>& list, const std::string& id) {
  auto it =
      std::find_if(list.begin(), list.end(), [&](const TGstControl& c) { return c.Id == id; });
  return it == list.end() ? nullptr : &*it;
}

TEST(GstControls, OnlyPropertiesChangeableWhileStreamingAreOffered) {
  GstElement* src = Make("videotestsrc");
  TGstElementControls controls(src);
  const auto list = controls.Read();
  const TGstControl* colour = Find(list, "property:foreground-color");
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->Kind, TGstControl::TKind::Range);
  // The property is an unsigned 32-bit number, so its top fits the 64-bit control value but would
  // turn negative in a 32-bit int.
  EXPECT_EQ(colour->Max, 0xFFFFFFFFll);
  // Construct-only and fixed-while-playing properties are not offered.
  for (const char* id : {"property:name", "property:num-buffers", "property:is-live",
                         "property:pattern", "property:do-timestamp"})
    EXPECT_EQ(Find(list, id), nullptr) << id;

  EXPECT_TRUE(controls.Set("property:foreground-color", 0x12345678));
  guint argb = 0;
  // Read from the element directly, so the check does not depend on Get.
  g_object_get(src, "foreground-color", &argb, nullptr);
  EXPECT_EQ(argb, 0x12345678u);
  EXPECT_TRUE(controls.Set("property:foreground-color", -5));  // clamped to the range
  int64_t value = 1;
  ASSERT_TRUE(controls.Get("property:foreground-color", value));
  EXPECT_EQ(value, 0);
  // Set refuses an unknown property, a real one that Read does not offer, and an id without a
  // known prefix. It therefore keeps to the same limits as the list.
  EXPECT_FALSE(controls.Set("property:no-such-thing", 1));
  EXPECT_FALSE(controls.Set("property:num-buffers", 3));
  EXPECT_FALSE(controls.Set("nothing", 3));
  gst_object_unref(src);
}

TEST(GstControls, EnumerationsAreChoicesAndTakeOnlyTheirValues) {
  GstElement* flip = Make("videoflip");
  TGstElementControls controls(flip);
  const auto list = controls.Read();
  const TGstControl* method = Find(list, "property:method");
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->Kind, TGstControl::TKind::Choice);
  ASSERT_GE(method->Choices.size(), 4u);
  EXPECT_EQ(method->Choices[1].second, "clockwise");
  EXPECT_TRUE(controls.Set("property:method", 1));
  int64_t value = 0;
  ASSERT_TRUE(controls.Get("property:method", value));
  EXPECT_EQ(value, 1);
  // A choice is not clamped as a range is: 999 is no value of the enumeration, so Set fails and
  // the earlier 1 stays in force.
  EXPECT_FALSE(controls.Set("property:method", 999));
  ASSERT_TRUE(controls.Get("property:method", value));
  EXPECT_EQ(value, 1);
  gst_object_unref(flip);
}

TEST(GstControls, ColourBalanceChannelsComeFirstAndAreClamped) {
  GstElement* balance = Make("videobalance");
  TGstElementControls controls(balance);
  const auto list = controls.Read();
  ASSERT_GE(list.size(), 4u);
  // rfind with position 0 matches only at the start, so this tests for the prefix.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i].Id.rfind("balance:", 0), 0u) << list[i].Id;
  // The channel is not repeated as a property of the same name.
  EXPECT_EQ(Find(list, "property:brightness"), nullptr);
  const TGstControl* brightness = Find(list, "balance:BRIGHTNESS");
  ASSERT_NE(brightness, nullptr);
  // Five above the top is accepted and cut back to Max. The channel counts in whole numbers while
  // the element's property is a double from -1 to 1, so the check below on the property covers the
  // scaling as well.
  EXPECT_TRUE(controls.Set("balance:BRIGHTNESS", brightness->Max + 5));
  int64_t value = 0;
  ASSERT_TRUE(controls.Get("balance:BRIGHTNESS", value));
  EXPECT_EQ(value, brightness->Max);
  gdouble property = 0;
  g_object_get(balance, "brightness", &property, nullptr);
  EXPECT_DOUBLE_EQ(property, 1.0);  // the channel's top maps to the property's top
  gst_object_unref(balance);
}

// The sky simulator's element: every property a user may change while it streams is offered,
// floating-point ones (exposure, gain, seeing, drift) in fixed steps, and a change reaches it.
TEST(GstControls, EveryChangeableSkySimulatorPropertyIsOffered) {
  ASSERT_TRUE(EnsureGstRuntime());
  ASSERT_TRUE(skysim::RegisterSkySimulator());
  GstElement* sky = Make("orvistaskysrc");
  TGstElementControls controls(sky);
  const auto list = controls.Read();
  guint count = 0;
  GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(sky), &count);
  int changeable = 0;
  for (guint i = 0; i < count; ++i) {
    const GParamFlags f = specs[i]->flags;
    if (!(f & G_PARAM_WRITABLE) || (f & G_PARAM_CONSTRUCT_ONLY) ||
        !(f & (GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING)))
      continue;
    ++changeable;
    EXPECT_NE(Find(list, std::string("property:") + specs[i]->name), nullptr) << specs[i]->name;
  }
  g_free(specs);
  EXPECT_GE(changeable, 8);  // scene, exposure, gain, seeing, drift, cap, flat panel, seed

  struct TCase {
    const char* Name;
    double Min, Max, Set, Expect;  // Set in the property's units; Expect what the element holds
  };
  for (const TCase& t :
       {TCase{"exposure", 0.1, 1000.0, 12.5, 12.5}, TCase{"gain", 1.0, 40.0, 2.25, 2.25},
        TCase{"seeing", 0.0, 10.0, 3.5, 3.5}, TCase{"drift", 0.0, 50.0, 99.0, 50.0}}) {
    const std::string id = std::string("property:") + t.Name;
    const TGstControl* c = Find(list, id);
    ASSERT_NE(c, nullptr) << t.Name;
    EXPECT_EQ(c->Kind, TGstControl::TKind::Range) << t.Name;
    const double unit = std::pow(10.0, -c->Decimals);
    EXPECT_DOUBLE_EQ(c->Min * unit, t.Min) << t.Name;
    EXPECT_DOUBLE_EQ(c->Max * unit, t.Max) << t.Name;
    EXPECT_GE(c->Max - c->Min, 1000) << t.Name;  // at least 1000 steps over the range
    EXPECT_TRUE(controls.Set(id, std::llround(t.Set / unit))) << t.Name;
    gdouble held = -1;
    g_object_get(sky, t.Name, &held, nullptr);
    EXPECT_NEAR(held, t.Expect, 1e-9) << t.Name;
    int64_t value = 0;
    ASSERT_TRUE(controls.Get(id, value));
    EXPECT_EQ(value, std::llround(t.Expect / unit)) << t.Name;
  }
  gst_object_unref(sky);
}

TEST(GstControls, NoElementNoControls) {
  TGstElementControls none(nullptr);
  EXPECT_TRUE(none.Empty());
  EXPECT_FALSE(none.Set("property:pattern", 1));
}

}  // namespace
}  // namespace orvista::gstgraph
