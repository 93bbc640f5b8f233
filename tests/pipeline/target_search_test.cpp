// The target search's kernels (template, reference search, the vector body at every Highway
// target): plain gtest, no Qt, so they also run in the kernels-only build.
#include "pipeline/target_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image/cpu_flags.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using orvista::testing::FillRandomFrame;
using TPoint = std::pair<int32_t, int32_t>;

using SearchFn = std::function<void(const TRGBTexture&, const TRGBTexture&, int32_t, int32_t,
                                    int32_t&, int32_t&)>;

// The reference, then the search at every Highway target this machine runs.
std::vector<std::pair<std::string, SearchFn>> SearchRoutines() {
  std::vector<std::pair<std::string, SearchFn>> r = {
      {"reference", [](const TRGBTexture& f, const TRGBTexture& t, int32_t x, int32_t y,
                       int32_t& nx, int32_t& ny) { SearchTarget_C(f, t, x, y, nx, ny); }}};
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    r.push_back({level.Name, [flags = level.Flags](const TRGBTexture& f, const TRGBTexture& t,
                                                   int32_t x, int32_t y, int32_t& nx, int32_t& ny) {
                   TCpuFlagScope scope(flags);
                   SearchTarget(f, t, x, y, nx, ny);
                 }});
  }
  EXPECT_GT(r.size(), 1u) << "no Highway target to test";
  return r;
}

TEST(TargetTemplate, ExtractsGreyKeepsByteThreeAndRefusesWindowsOutside) {
  TRGBTexture source;
  FillRandomFrame(source, 70, 66, 1);
  source.Image.Pixels[static_cast<size_t>(2 * 70 + 5)] = MakePixel(10, 20, 31);  // sum 61 -> 20
  TRGBTexture tmpl;
  ASSERT_TRUE(ExtractTemplate(source, tmpl, 5, 2));
  ASSERT_EQ(tmpl.Width(), 64);
  ASSERT_EQ(tmpl.Height(), 64);
  EXPECT_EQ(tmpl.GetPixel(0, 0), MakePixel(20, 20, 20));
  const uint32_t p = source.GetPixel(5 + 63, 2 + 63);
  const uint32_t g = (RedOf(p) + GreenOf(p) + BlueOf(p)) / 3;
  EXPECT_EQ(tmpl.GetPixel(63, 63), MakePixel(g, g, g));

  tmpl.Image.Pixels[0] |= 0xAB000000u;
  ASSERT_TRUE(ExtractTemplate(source, tmpl, 6, 2));
  EXPECT_EQ(tmpl.Image.Pixels[0] >> 24, 0xABu);

  const auto before = tmpl.Image.Pixels;
  for (TPoint at : {TPoint{7, 0}, TPoint{0, 3}, TPoint{-1, 0}, TPoint{0, -1}})
    EXPECT_FALSE(ExtractTemplate(source, tmpl, at.first, at.second));
  EXPECT_EQ(tmpl.Image.Pixels, before);

  // The difference reads only the red bytes.
  TRGBTexture a, b;
  a.SetSize(64, 64);
  b.SetSize(64, 64);
  a.Image.Pixels[0] = MakePixel(200, 0, 0);
  b.Image.Pixels[0] = MakePixel(50, 99, 99);
  a.Image.Pixels[4095] = MakePixel(3, 7, 0);
  b.Image.Pixels[4095] = MakePixel(10, 0, 1);
  EXPECT_EQ(TemplateDifference(a, b), 157);
  EXPECT_EQ(TemplateDifference(b, a), 157);
}

// A frame whose pixel at (x, y) is a random colour chosen by key(x, y): pixels with the same key
// are equal, so the key's symmetries place exact copies of the target where a case wants them.
template <typename Key>
void FillKeyed(TRGBTexture& frame, int32_t w, int32_t h, Key key) {
  frame.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = static_cast<uint32_t>(key(x, y)) * 2654435761u + 12345u;
      v ^= v >> 15;
      v *= 2246822519u;
      v ^= v >> 13;
      frame.Image.Pixels[static_cast<size_t>(y * w + x)] = v & 0x00FFFFFFu;
    }
}

TEST(TargetSearch, TiesKeepTheLastPositionThenSmallerDyThenSmallerDx) {
  const int32_t x0 = 20, y0 = 30;  // the last position is (x0 + 32, y0 + 32)
  auto mod = [](int32_t a, int32_t m) { return ((a % m) + m) % m; };
  struct TCase {
    const char* Name;
    std::function<int32_t(int32_t, int32_t)> Key;
    TPoint Target;    // where the template is taken, relative to (x0, y0)
    TPoint Expected;  // relative to (x0, y0)
  };
  const TCase cases[] = {
      // Invariant under (45, -45): copies at (5, 50) and (50, 5); rows come first.
      {"smaller dy wins over smaller dx",
       [&](int32_t x, int32_t y) { return (x + y) * 1000 + mod(x - y, 90); },
       {5, 50},
       {50, 5}},
      // Invariant under (40, 0): copies at (5, 7) and (45, 7).
      {"same dy: smaller dx wins",
       [&](int32_t x, int32_t y) { return mod(x, 40) * 1000 + y; },
       {45, 7},
       {5, 7}},
      // Invariant under (30, 0): copies at (2, 32), (32, 32) and (62, 32), the last position.
      {"a tie with the last position keeps it",
       [&](int32_t x, int32_t y) { return mod(x, 30) * 1000 + y; },
       {32, 32},
       {32, 32}},
      {"a single copy in the far corner",
       [](int32_t x, int32_t y) { return x * 1000 + y; },
       {63, 63},
       {63, 63}},
  };
  for (const TCase& c : cases) {
    TRGBTexture frame;
    FillKeyed(frame, 200, 190, c.Key);
    TRGBTexture tmpl;
    ASSERT_TRUE(ExtractTemplate(frame, tmpl, x0 + c.Target.first, y0 + c.Target.second));
    for (const auto& [name, search] : SearchRoutines()) {
      int32_t nx = -1, ny = -1;
      search(frame, tmpl, x0, y0, nx, ny);
      EXPECT_EQ(TPoint(nx - x0, ny - y0), c.Expected) << c.Name << " (" << name << ")";
    }
  }
}

TEST(TargetSearch, EveryTargetFindsTheReferencePosition) {
  // The reference extracts 4096 candidate textures per search, which is slow in a sanitizer
  // build: a few searches that matter. Random content, two grey levels (ties everywhere), a
  // flat frame (every candidate ties), and an area reaching past the left edge, where the fast
  // routines hand over to the reference.
  struct TCase {
    int Kind;
    TPoint Start, TemplateAt;
  };
  const TCase cases[] = {
      {0, {13, 21}, {57, 40}}, {1, {30, 9}, {44, 70}}, {2, {5, 5}, {0, 0}}, {0, {-7, 5}, {20, 33}}};
  for (const TCase& c : cases) {
    TRGBTexture frame;
    FillRandomFrame(frame, 161, 150, static_cast<uint32_t>(c.Kind + 1));
    if (c.Kind == 1)
      for (uint32_t& p : frame.Image.Pixels) p = (p & 1) ? 0x030303u : 0;
    if (c.Kind == 2) frame.Fill(0x202020);
    TRGBTexture tmpl;
    ASSERT_TRUE(ExtractTemplate(frame, tmpl, c.TemplateAt.first, c.TemplateAt.second));
    int32_t ex = 0, ey = 0;
    SearchTarget_C(frame, tmpl, c.Start.first, c.Start.second, ex, ey);
    for (const auto& [name, search] : SearchRoutines()) {
      if (name == "reference") continue;
      int32_t nx = -1, ny = -1;
      search(frame, tmpl, c.Start.first, c.Start.second, nx, ny);
      EXPECT_EQ(TPoint(nx, ny), TPoint(ex, ey)) << name << " kind " << c.Kind;
    }
  }
}

}  // namespace
}  // namespace orvista
