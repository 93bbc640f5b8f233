/*
 * Runs the frame subtraction filter through its pins, together with the graph that switches its
 * routine and the averages that time it. A test binds textures to the input and output pins, sets
 * Enabled, picks a routine through SetUseMMX and calls Run, which writes into the output texture.
 * The graph then makes the same routine choice for the filters added to it, limited by the
 * processor features it was built with. A fixed random seed and a fake clock keep results
 * repeatable.
 */
#include "pipeline/subtract_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pipeline/image_graph.h"
#include "pipeline/timing_average.h"

namespace orvista {
namespace {

TEST(TimingAverage, ConstantSampleApproachesItFromZero) {
  TimingAverage t;
  // The first three updates each add 8, a fifth of the sample. After that an update closes a third
  // of the remaining gap: 24 + (40 - 24) / 3 = 29.3333, then 29.3333 + 10.6667 / 3 = 32.8889.
  const float expected[] = {8.0f, 16.0f, 24.0f, 29.3333f, 32.8889f, 35.2593f};
  for (float e : expected) {
    t.Update(40.0f);
    EXPECT_NEAR(t.Average, e, 1e-3f);
  }
  for (int i = 0; i < 200; ++i) t.Update(40.0f);
  EXPECT_NEAR(t.Average, 40.0f, 1e-3f);
}

TEST(ImageFilter, PinsByPositionNameAndNothingElse) {
  TzelImageSubtractFilter f;
  TRGBTexture a, b;
  EXPECT_EQ(f.Name, "zelImgFilterSubtract");
  EXPECT_EQ(f.Caption, "Frame Subtract Filter");
  EXPECT_FALSE(f.Enabled);
  // Pin names match regardless of case, and inputs and outputs are looked up separately, so the
  // input name PIN_IN gives -1 among the outputs.
  EXPECT_EQ(f.FindInputPin("pin_frame"), 1);
  EXPECT_EQ(f.FindOutputPin("PIN_IN"), -1);
  f.SetInput(std::string("pin_in"), &a);
  f.SetInput(1.4, &b);  // a floating position is rounded to a pin
  EXPECT_EQ(f.GetInput(0), &a);
  EXPECT_EQ(f.GetInput(std::string("PIN_FRAME")), &b);
  f.SetInput(2, &b);                       // outside the array
  f.SetInput(std::string("nothing"), &b);  // unknown name
  f.SetInput(std::monostate{}, &b);        // unsupported kind
  EXPECT_EQ(f.GetInput(0), &a);
  EXPECT_EQ(f.GetInput(2), nullptr);
  EXPECT_EQ(f.GetInput(std::monostate{}), nullptr);
  EXPECT_EQ(f.GetOutput(-1), nullptr);
}

// Subtracts a frame from a copy of in with one routine.
TPixelData Subtract(const TPixelData& in, const TPixelData& frame, bool mmx) {
  TRGBTexture a, r;
  a.SetSize(static_cast<int32_t>(in.size()), 1);
  r.SetSize(static_cast<int32_t>(in.size()), 1);
  a.Image.Pixels = in;
  r.Image.Pixels = frame;
  TzelImageSubtractFilter f;
  f.SetInput(std::string("PIN_IN"), &a);
  f.SetInput(std::string("PIN_FRAME"), &r);
  // The same texture is input and output, so the routine works in place and the result is read
  // back from a.
  f.SetOutput(std::string("PIN_OUT"), &a);
  f.Enabled = true;
  f.SetUseMMX(mmx);
  EXPECT_EQ(f.OnProcess, mmx ? &SubtractMMX : &SubtractScalar);
  f.Run();
  return a.Image.Pixels;
}

TEST(SubtractFilter, WorkedExampleWithBothRoutines) {
  // (blue 10, green 200, red 50) - (20, 100, 50) = (0, 100, 0)
  for (bool mmx : {false, true}) {
    EXPECT_EQ(Subtract({MakePixel(50, 200, 10)}, {MakePixel(50, 100, 20)}, mmx),
              (TPixelData{MakePixel(0, 100, 0)}))
        << "mmx " << mmx;
  }
}

TEST(SubtractFilter, RoutinesAgreeOnOddCountsTailsAndRandomFrames) {
  std::mt19937 rng(7);
  for (size_t n : {1u, 2u, 3u, 17u, 1001u}) {
    TPixelData in(n), frame(n);
    for (size_t i = 0; i < n; ++i) {
      // Byte 3 stays zero because the routines treat it differently: the scalar one clears it, the
      // other subtracts it with saturation. With zeros on both sides the results can be compared
      // whole.
      in[i] = rng() & 0x00FFFFFFu;
      frame[i] = rng() & 0x00FFFFFFu;
    }
    const TPixelData scalar = Subtract(in, frame, false);
    EXPECT_EQ(Subtract(in, frame, true), scalar) << n;
    // This relies on the fixed seed: a last pair that subtracts to no change, such as a black
    // frame pixel, would fail here even with a correct routine.
    EXPECT_NE(scalar.back(), in.back() & 0x00FFFFFFu) << "tail pixel must be processed, n=" << n;
  }
  // A black reference changes nothing.
  EXPECT_EQ(Subtract({0x123456, 0xABCDEF, 0x0F0F0F}, {0, 0, 0}, true),
            (TPixelData{0x123456, 0xABCDEF, 0x0F0F0F}));
}

TEST(SubtractFilter, DisabledOrUnboundFilterChangesNothingButIsTimed) {
  TRGBTexture a, r;
  a.SetSize(2, 1);
  r.SetSize(2, 1);
  a.Fill(0x00808080);
  r.Fill(0x00010101);
  TzelImageSubtractFilter f;
  double now = 0.0;
  f.Clock = [&] { return now += 2.5; };  // each reading 2.5 ms later
  f.SetInput(std::string("PIN_IN"), &a);
  f.SetInput(std::string("PIN_FRAME"), &r);
  f.SetOutput(std::string("PIN_OUT"), &a);
  f.Run();  // not enabled
  // A difference of 2.5 means that one clock step lies between the start and end readings, even
  // though no pixels were processed.
  EXPECT_EQ(f.RunTime.Last, 2.5f);
  f.Enabled = true;
  f.SetOutput(std::string("PIN_OUT"), nullptr);
  f.Run();  // output unbound
  EXPECT_EQ(a.Image.Pixels, (TPixelData{0x00808080, 0x00808080}));
  EXPECT_EQ(f.RunTime.Last, 2.5f);
}

TEST(ImageGraph, IdsSimdSwitchAndUnaccountedTime) {
  TCpuFeatures mmxOnly;
  mmxOnly.CpuIdAvailable = mmxOnly.HasMMX = true;
  TzelImageGraph g(mmxOnly);
  TzelImageSubtractFilter a, b, c;
  g.Add(&a);
  g.Add(&b);
  g.Add(&a);  // already in the graph
  g.Add(&c);
  EXPECT_EQ(g.Count(), 3);
  EXPECT_EQ(a.Id, 1);
  EXPECT_EQ(b.Id, 2);
  // Adding a twice used up no id, so c gets 3 and sits at index 2.
  EXPECT_EQ(c.Id, 3);
  EXPECT_EQ(g.IndexOfId(3), 2);
  EXPECT_EQ(g.Items(3), nullptr);

  g.SetSIMD(1);
  EXPECT_TRUE(g.SIMDEnabled);
  EXPECT_EQ(a.OnProcess, &SubtractMMX);
  EXPECT_FALSE(a.UseSSE || a.UseSSE2 || a.UseSSE3);
  g.SetSIMD(7);  // unknown mode: nothing changes
  EXPECT_EQ(b.OnProcess, &SubtractMMX);
  g.SetSIMD(0);
  EXPECT_FALSE(g.SIMDEnabled);
  EXPECT_EQ(c.OnProcess, &SubtractScalar);

  // Without any processor feature, asking for SIMD leaves the switch off and the filter on its
  // scalar routine.
  TzelImageGraph none{TCpuFeatures{}};
  none.Add(&a);
  none.SetSIMD(1);
  EXPECT_FALSE(none.SIMDEnabled);
  EXPECT_EQ(a.OnProcess, &SubtractScalar);

  // 40 ms frames with 10 ms decoding: unaccounted = total - decode - filters, never negative.
  const double ms = 1.0;
  // Each average starts from zero and takes a fifth of its first sample: total 40 / 5 = 8, decode
  // 10 / 5 = 2, render (25 - 20) / 5 = 1.
  g.RecordTimings(0, 0, 10 * ms, 20 * ms, 25 * ms, 40 * ms);
  EXPECT_FLOAT_EQ(g.TotalTime.Average, 8.0f);
  EXPECT_FLOAT_EQ(g.DecodeTime.Average, 2.0f);
  EXPECT_FLOAT_EQ(g.RenderTime.Average, 1.0f);
  // The filter average now exceeds the whole frame: 8 - 2 - 100 = -94, which must come out as 0.
  a.RunTime.Average = 100.0f;
  EXPECT_EQ(g.UnaccountedTime(), 0.0f);
}

TEST(CpuFeatures, DetectionOnThisProcessor) {
  const TCpuFeatures f = DetectCpuFeatures();
#if defined(__x86_64__)
  // Every x86-64 processor has CPUID, MMX, SSE and SSE2.
  EXPECT_TRUE(f.CpuIdAvailable && f.HasMMX && f.HasSSE && f.HasSSE2);
#else
  EXPECT_FALSE(f.CpuIdAvailable || f.HasMMX);
#endif
}

}  // namespace
}  // namespace orvista
