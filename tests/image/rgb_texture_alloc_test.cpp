// SetSize under allocation failure. This binary replaces the global allocation functions with
// ones that can be told to fail the n-th allocation from now, so every allocation SetSize makes
// can be made to fail in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "image/rgb_texture.h"

namespace {
// Allocations left before the one that fails; negative: none fails. One thread uses it.
long gAllocationsBeforeFailure = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (gAllocationsBeforeFailure == 0) {
    gAllocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (gAllocationsBeforeFailure > 0) --gAllocationsBeforeFailure;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace orvista {
namespace {

TEST(RGBTextureAllocation, FailedSetSizeLeavesTheTextureUnchanged) {
  struct Case {
    int32_t fromW, fromH, toW, toH;
    int allocations;  // that SetSize needs: the pixel array when its length changes, row offsets
  };
  const Case cases[] = {{4, 3, 6, 5, 2}, {4, 3, 2, 2, 2}, {0, 0, 3, 1, 2}, {4, 3, 3, 4, 1}};
  for (const Case& c : cases) {
    int failures = 0;
    for (long failAt = 0;; ++failAt) {
      TRGBTexture t;
      t.SetSize(c.fromW, c.fromH);
      for (size_t i = 0; i < t.PixelCount(); ++i) t.Image.Pixels[i] = static_cast<uint32_t>(i + 1);
      const std::vector<uint32_t> pixels = t.Image.Pixels, rows = t.RowOffsets;

      bool threw = false;
      gAllocationsBeforeFailure = failAt;
      try {
        t.SetSize(c.toW, c.toH);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      gAllocationsBeforeFailure = -1;

      if (!threw) {
        // Every allocation SetSize makes has been made to fail once; this run resized.
        EXPECT_EQ(t.Width(), c.toW);
        EXPECT_EQ(t.Height(), c.toH);
        EXPECT_EQ(t.PixelCount(), static_cast<size_t>(c.toW) * static_cast<size_t>(c.toH));
        EXPECT_EQ(t.RowOffsets.size(), static_cast<size_t>(c.toH));
        break;
      }
      ++failures;
      EXPECT_EQ(t.Width(), c.fromW) << "allocation " << failAt;
      EXPECT_EQ(t.Height(), c.fromH) << "allocation " << failAt;
      EXPECT_EQ(t.Image.Pixels, pixels) << "allocation " << failAt;
      EXPECT_EQ(t.RowOffsets, rows) << "allocation " << failAt;
      ASSERT_LT(failAt, 10) << "SetSize never succeeded";
    }
    EXPECT_GE(failures, c.allocations)
        << c.fromW << "x" << c.fromH << " to " << c.toW << "x" << c.toH;
  }
}

}  // namespace
}  // namespace orvista
