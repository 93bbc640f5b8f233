// The mapping between img_screen (640 x 480) and the frame: fit, 1:1, 2x, 4x and panned, at the
// frame sizes the sources deliver, checked against the scale and offset worked out by hand, and
// the rules every mapping keeps (the pixel under a point, the anchor of a zoom step, the bounds
// of a pan).
#include "app/view_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvista {
namespace {

struct TMappingCase {
  QSize Frame;
  TViewZoom Zoom;
  QPointF Pan;  // dragged after the zoom step (from the fitted view, anchored at the centre)
  double Scale;
  QPointF Offset;
};

// view = frame * Scale + Offset.
const TMappingCase kCases[] = {
    {{320, 240}, TViewZoom::Fit, {}, 2.0, {0, 0}},
    {{640, 480}, TViewZoom::Fit, {}, 1.0, {0, 0}},
    {{1280, 720}, TViewZoom::Fit, {}, 0.5, {0, 60}},
    {{1920, 1080}, TViewZoom::Fit, {}, 1.0 / 3.0, {0, 60}},
    {{3840, 2160}, TViewZoom::Fit, {}, 1.0 / 6.0, {0, 60}},
    {{320, 240}, TViewZoom::OneToOne, {}, 1.0, {160, 120}},
    {{640, 480}, TViewZoom::OneToOne, {}, 1.0, {0, 0}},
    {{1280, 720}, TViewZoom::OneToOne, {}, 1.0, {-320, -120}},
    {{1920, 1080}, TViewZoom::OneToOne, {}, 1.0, {-640, -300}},
    {{3840, 2160}, TViewZoom::OneToOne, {}, 1.0, {-1600, -840}},
    {{320, 240}, TViewZoom::Two, {}, 2.0, {0, 0}},
    {{640, 480}, TViewZoom::Two, {}, 2.0, {-320, -240}},
    {{1280, 720}, TViewZoom::Two, {}, 2.0, {-960, -480}},
    {{1920, 1080}, TViewZoom::Two, {}, 2.0, {-1600, -840}},
    {{3840, 2160}, TViewZoom::Two, {}, 2.0, {-3520, -1920}},
    {{320, 240}, TViewZoom::Four, {}, 4.0, {-320, -240}},
    {{640, 480}, TViewZoom::Four, {}, 4.0, {-960, -720}},
    {{1280, 720}, TViewZoom::Four, {}, 4.0, {-2240, -1200}},
    {{1920, 1080}, TViewZoom::Four, {}, 4.0, {-3520, -1920}},
    {{3840, 2160}, TViewZoom::Four, {}, 4.0, {-7360, -4080}},
    // Panned by a drag of (100, 50): a frame that fits at 2x does not move.
    {{320, 240}, TViewZoom::Two, {100, 50}, 2.0, {0, 0}},
    {{640, 480}, TViewZoom::Two, {100, 50}, 2.0, {-220, -190}},
    {{1280, 720}, TViewZoom::Two, {100, 50}, 2.0, {-860, -430}},
    {{1920, 1080}, TViewZoom::Two, {100, 50}, 2.0, {-1500, -790}},
    {{3840, 2160}, TViewZoom::Two, {100, 50}, 2.0, {-3420, -1870}},
    // Dragged far beyond the frame's corner: the frame's edge stops at the view's.
    {{1920, 1080}, TViewZoom::OneToOne, {5000, 5000}, 1.0, {0, 0}},
    {{1920, 1080}, TViewZoom::OneToOne, {-5000, -5000}, 1.0, {640 - 1920, 480 - 1080}},
    {{3840, 2160}, TViewZoom::Four, {-99999, 99999}, 4.0, {640 - 4 * 3840, 0}},
    // Fit never pans.
    {{1920, 1080}, TViewZoom::Fit, {100, 50}, 1.0 / 3.0, {0, 60}},
};

TEST(ViewTransform, MappingTable) {
  for (const TMappingCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.Frame.width() << "x" << c.Frame.height() << " "
                                    << TViewTransform::ZoomName(c.Zoom).toStdString() << " pan "
                                    << c.Pan.x() << "," << c.Pan.y());
    TViewTransform t({640, 480}, c.Frame);
    t.SetZoom(c.Zoom);
    t.PanBy(c.Pan);
    EXPECT_DOUBLE_EQ(t.Scale(), c.Scale);
    EXPECT_DOUBLE_EQ(t.Offset().x(), c.Offset.x());
    EXPECT_DOUBLE_EQ(t.Offset().y(), c.Offset.y());

    // Every view pixel's centre lies in the view square of the frame pixel said to be under it,
    // and that pixel maps back there.
    for (int vy = 0; vy < 480; vy += 7) {
      for (int vx = 0; vx < 640; vx += 11) {
        const QPointF v(vx + 0.5, vy + 0.5);
        const QPoint f = t.ViewToFramePixel(v);
        const QRectF square = t.FrameToView(QRect(f, QSize(1, 1)));
        ASSERT_TRUE(v.x() >= square.left() && v.x() < square.right() && v.y() >= square.top() &&
                    v.y() < square.bottom())
            << vx << "," << vy << " -> " << f.x() << "," << f.y();
        const QPointF back = t.FrameToView(t.ViewToFrame(v));
        ASSERT_NEAR(back.x(), v.x(), 1e-9);
        ASSERT_NEAR(back.y(), v.y(), 1e-9);
      }
    }
    // What the view shows of the frame: all of it when fitted, else the part inside the view.
    const QRect visible = t.VisibleFrameRect();
    if (c.Zoom == TViewZoom::Fit) {
      EXPECT_EQ(visible, QRect(QPoint(0, 0), c.Frame));
    }
    const QRectF drawn = t.FrameToView(visible);
    EXPECT_GE(drawn.right(), std::min(640.0, c.Frame.width() * c.Scale + c.Offset.x()) - 1e-9);
    EXPECT_LE(drawn.left(), std::max(0.0, c.Offset.x()) + 1e-9);
  }
}

// A zoom step keeps the frame point under the pointer (up to the whole-pixel offset a zoomed
// view keeps), at every size, in and out, near the middle and near a corner.
TEST(ViewTransform, ZoomStepsKeepThePointUnderThePointer) {
  for (QSize frame :
       {QSize(320, 240), QSize(640, 480), QSize(1280, 720), QSize(1920, 1080), QSize(3840, 2160)}) {
    for (QPointF at : {QPointF(400.5, 300.5), QPointF(600.5, 100.5)}) {
      TViewTransform t({640, 480}, frame);
      for (int step = 0; step < 3; ++step) {
        const QPointF under = t.ViewToFrame(at);
        t.ZoomIn(at);
        const QPointF now = t.FrameToView(under);
        // Unless the frame's edge stops it (the frame may not leave a gap in the view).
        const bool held = t.Offset().x() == 0 || t.Offset().y() == 0 ||
                          t.Offset().x() == 640 - frame.width() * t.Scale() ||
                          t.Offset().y() == 480 - frame.height() * t.Scale() ||
                          frame.width() * t.Scale() <= 640;
        if (!held) {
          EXPECT_NEAR(now.x(), at.x(), 0.5) << frame.width() << " step " << step;
          EXPECT_NEAR(now.y(), at.y(), 0.5) << frame.width() << " step " << step;
        }
      }
      EXPECT_EQ(t.Zoom(), TViewZoom::Four);
      t.ZoomIn(at);
      EXPECT_EQ(t.Zoom(), TViewZoom::Four);
      for (TViewZoom expected : {TViewZoom::Two, TViewZoom::OneToOne, TViewZoom::Fit}) {
        t.ZoomOut(at);
        EXPECT_EQ(t.Zoom(), expected);
      }
      EXPECT_EQ(t, TViewTransform({640, 480}, frame));
    }
  }
}

TEST(ViewTransform, CaptionsNamesAndANewFrameSize) {
  TViewTransform t({640, 480}, {1920, 1080});
  EXPECT_EQ(t.Caption(), QStringLiteral("Fit 33%"));
  t.SetZoom(TViewZoom::Two);
  EXPECT_EQ(t.Caption(), QStringLiteral("2x"));
  for (TViewZoom z : {TViewZoom::Fit, TViewZoom::OneToOne, TViewZoom::Two, TViewZoom::Four})
    EXPECT_EQ(TViewTransform::ZoomFromName(TViewTransform::ZoomName(z)), z);
  EXPECT_EQ(TViewTransform::ZoomFromName(QStringLiteral(" 4X ")), TViewZoom::Four);
  EXPECT_EQ(TViewTransform::ZoomFromName(QStringLiteral("huge")), TViewZoom::Fit);

  // A smaller frame at the same zoom: still covering the view where it can, never a gap.
  t.PanBy({-5000, -5000});
  t.SetFrameSize({640, 480});
  EXPECT_EQ(t.Zoom(), TViewZoom::Two);
  EXPECT_GE(t.Offset().x(), -640.0);
  EXPECT_LE(t.Offset().x(), 0.0);
  EXPECT_GE(t.Offset().y(), -480.0);
  EXPECT_LE(t.Offset().y(), 0.0);
  // An empty frame shows nothing and maps without dividing by zero.
  t.SetFrameSize({0, 0});
  EXPECT_TRUE(t.VisibleFrameRect().isEmpty());
  t.SetZoom(TViewZoom::Fit);
  EXPECT_TRUE(std::isfinite(t.Scale()));
}

}  // namespace
}  // namespace orvista
