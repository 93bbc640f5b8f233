// The X11 preview surface with real windows on a private Xvfb: the child window it makes inside
// the parent, the picture it shows, and what happens when the surface or the parent goes away.
#include "platform/x11/x11_preview_surface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "x_test_windows.h"

// After gtest: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>

namespace orvista::x11 {
namespace {

using test::SolidWindow;
using test::TPrivateXServer;
using test::TTestWindow;
using test::TWindowSpec;
using test::TXConnection;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x808080;

struct Geometry {
  int X, Y, Width, Height;
  bool Viewable;
};
Geometry GeometryOf(const TXConnection& x, uint32_t window) {
  XWindowAttributes a{};
  EXPECT_TRUE(XGetWindowAttributes(x.Dpy(), window, &a));
  return {a.x, a.y, a.width, a.height, a.map_state == IsViewable};
}

// A 2 x 2 picture (red, green / blue, white) in rows of 3 pixels, the third a grey that must never
// show; byte 3 holds junk, which must not matter either.
struct Picture {
  std::vector<uint32_t> Pixels{
      0xAB000000 | kRed, 0x12000000 | kGreen, kGrey, 0xFF000000 | kBlue, kWhite, kGrey};
  TPreviewImage Image() const { return {Pixels.data(), 2, 2, 3}; }
};

class X11PreviewSurface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<TPrivateXServer>(640, 480);
    ASSERT_FALSE(Server->Name().empty()) << "Xvfb could not be started";
    X = std::make_unique<TXConnection>(Server->Name());
  }
  static void TearDownTestSuite() {
    X.reset();
    Server.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(X);
    Factory = MakeX11PreviewSurfaceFactory(Server->Name());
  }

  static std::unique_ptr<TPrivateXServer> Server;
  static std::unique_ptr<TXConnection> X;
  TPreviewSurfaceFactory Factory;
};
std::unique_ptr<TPrivateXServer> X11PreviewSurface::Server;
std::unique_ptr<TXConnection> X11PreviewSurface::X;

TEST_F(X11PreviewSurface, AChildWindowAtThePreviewRectangleShowsThePicture) {
  TTestWindow parent(*X, SolidWindow(20, 20, 200, 150, kWhite));
  std::unique_ptr<TPreviewSurface> s = Factory();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NativeWindow(), 0u);
  ASSERT_TRUE(s->Place(parent.Id(), 10, 20, 64, 48));
  const uint32_t child = static_cast<uint32_t>(s->NativeWindow());
  ASSERT_NE(child, 0u);
  EXPECT_EQ(X->Children(parent.Id()), std::vector<uint32_t>{child});
  const Geometry g = GeometryOf(*X, child);
  EXPECT_EQ(g.X, 10);
  EXPECT_EQ(g.Y, 20);
  EXPECT_EQ(g.Width, 64);
  EXPECT_EQ(g.Height, 48);
  EXPECT_TRUE(g.Viewable);

  const Picture p;
  ASSERT_TRUE(s->Present(p.Image(), /*stretch=*/true));
  // Stretched over the whole window: each picture pixel covers a 32 x 24 quarter.
  EXPECT_EQ(X->WindowPixel(child, 0, 0), kRed);
  EXPECT_EQ(X->WindowPixel(child, 31, 23), kRed);
  EXPECT_EQ(X->WindowPixel(child, 32, 0), kGreen);
  EXPECT_EQ(X->WindowPixel(child, 63, 23), kGreen);
  EXPECT_EQ(X->WindowPixel(child, 0, 24), kBlue);
  EXPECT_EQ(X->WindowPixel(child, 63, 47), kWhite);
  // The parent shows the picture there and is untouched around it.
  EXPECT_EQ(X->WindowPixel(parent.Id(), 10, 20), kRed);
  EXPECT_EQ(X->WindowPixel(parent.Id(), 9, 20), kWhite);
  EXPECT_EQ(X->WindowPixel(parent.Id(), 74, 67), kWhite);

  // At its own size: top-left corner, the rest black.
  ASSERT_TRUE(s->Present(p.Image(), /*stretch=*/false));
  EXPECT_EQ(X->WindowPixel(child, 0, 0), kRed);
  EXPECT_EQ(X->WindowPixel(child, 1, 0), kGreen);
  EXPECT_EQ(X->WindowPixel(child, 0, 1), kBlue);
  EXPECT_EQ(X->WindowPixel(child, 1, 1), kWhite);
  EXPECT_EQ(X->WindowPixel(child, 2, 0), 0u);
  EXPECT_EQ(X->WindowPixel(child, 63, 47), 0u);

  // An empty picture draws nothing.
  EXPECT_FALSE(s->Present({}, true));
  EXPECT_FALSE(s->Present({p.Pixels.data(), 2, 2, 1}, true));  // stride shorter than a row
}

TEST_F(X11PreviewSurface, MovesHidesAndChangesParentOnPlace) {
  TTestWindow first(*X, SolidWindow(0, 0, 200, 150, kWhite));
  TTestWindow second(*X, SolidWindow(300, 0, 200, 150, kWhite));
  std::unique_ptr<TPreviewSurface> s = Factory();
  ASSERT_TRUE(s);
  const Picture p;
  ASSERT_TRUE(s->Place(first.Id(), 0, 0, 20, 20));
  const uint32_t child = static_cast<uint32_t>(s->NativeWindow());

  ASSERT_TRUE(s->Place(first.Id(), 50, 60, 40, 30));
  EXPECT_EQ(GeometryOf(*X, child).X, 50);
  EXPECT_EQ(GeometryOf(*X, child).Height, 30);

  // Hidden by SetVisible and by an empty rectangle or no parent; a hidden surface draws nothing.
  s->SetVisible(false);
  EXPECT_FALSE(GeometryOf(*X, child).Viewable);
  EXPECT_FALSE(s->Present(p.Image(), true));
  s->SetVisible(true);
  EXPECT_TRUE(GeometryOf(*X, child).Viewable);
  EXPECT_TRUE(s->Place(first.Id(), 50, 60, 0, 30));
  EXPECT_FALSE(GeometryOf(*X, child).Viewable);
  EXPECT_TRUE(s->Place(0, 50, 60, 40, 30));
  EXPECT_FALSE(GeometryOf(*X, child).Viewable);
  EXPECT_FALSE(s->Present(p.Image(), true));

  // Into another parent of the same depth: the same window, moved over.
  ASSERT_TRUE(s->Place(second.Id(), 5, 6, 40, 30));
  EXPECT_EQ(s->NativeWindow(), child);
  EXPECT_TRUE(X->Children(first.Id()).empty());
  EXPECT_EQ(X->Children(second.Id()), std::vector<uint32_t>{child});
  ASSERT_TRUE(s->Present(p.Image(), true));
  EXPECT_EQ(X->WindowPixel(second.Id(), 5, 6), kRed);
  EXPECT_EQ(X->WindowPixel(second.Id(), 44, 35), kWhite);
}

TEST_F(X11PreviewSurface, TheWindowIsDestroyedWithTheSurface) {
  TTestWindow parent(*X, SolidWindow(0, 0, 100, 100, kWhite));
  std::unique_ptr<TPreviewSurface> s = Factory();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->Place(parent.Id(), 0, 0, 50, 50));
  ASSERT_EQ(X->Children(parent.Id()).size(), 1u);
  s.reset();
  EXPECT_TRUE(X->Children(parent.Id()).empty());
  EXPECT_EQ(X->WindowPixel(parent.Id(), 10, 10), kWhite);
}

TEST_F(X11PreviewSurface, SurvivesAParentThatVanishedAndStartsAgainInANewOne) {
  auto parent = std::make_unique<TTestWindow>(*X, SolidWindow(0, 0, 100, 100, kWhite));
  std::unique_ptr<TPreviewSurface> s = Factory();
  ASSERT_TRUE(s);
  const Picture p;
  ASSERT_TRUE(s->Place(parent->Id(), 0, 0, 50, 50));
  ASSERT_TRUE(s->Present(p.Image(), true));
  const uint32_t oldParent = parent->Id();
  parent.reset();  // the server destroys our child with it

  EXPECT_FALSE(s->Present(p.Image(), true));
  EXPECT_EQ(s->NativeWindow(), 0u);
  EXPECT_FALSE(s->Place(oldParent, 0, 0, 50, 50));
  s->SetVisible(false);
  s->SetVisible(true);

  TTestWindow next(*X, SolidWindow(0, 0, 100, 100, kWhite));
  ASSERT_TRUE(s->Place(next.Id(), 10, 10, 50, 50));
  ASSERT_TRUE(s->Present(p.Image(), true));
  EXPECT_EQ(X->WindowPixel(next.Id(), 10, 10), kRed);
  s.reset();
  EXPECT_TRUE(X->Children(next.Id()).empty());
}

TEST(X11PreviewSurfaceFactory, MakesNoSurfaceWithoutADisplay) {
  const TPreviewSurfaceFactory factory = MakeX11PreviewSurfaceFactory(":4093");
  EXPECT_EQ(factory(), nullptr);
  EXPECT_EQ(factory(), nullptr);
}

}  // namespace
}  // namespace orvista::x11
