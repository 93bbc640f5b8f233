// Target selection by clicking the processed frame, and the tracking marks over it.
#include <QCursor>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/main_form.h"
#include "app/screen_widgets.h"
#include "pipeline/target_tracker.h"

namespace orvista {

// Wires the picture and the selection mark to the same handlers. The picture reports positions in
// its own coordinates, the mark in global ones, so the mark's are mapped back to the picture
// before use. The saved zoom is applied last; through SetViewZoom that also places the three marks
// and fills the zoom caption.
void Tfrm_MainForm::ConnectTracking() {
  img_screen->OnMouseMove = [this](const QPoint& pos) { img_screenMouseMove(pos); };
  img_marker->OnMouseMove = [this](const QPoint& global) { img_markerMouseMove(global); };
  img_marker->OnClick = [this] { img_markerClick(); };
  // The wheel zooms at the pointer, a drag pans, over the picture and over the mark alike. The
  // anchor is the middle of the view pixel under the pointer.
  const auto wheel = [this](int steps, const QPointF& at) {
    // A pointer at 10.8 gives the anchor 10.5, so every position within one view pixel zooms about
    // the same point.
    const QPointF middle = QPointF(std::floor(at.x()), std::floor(at.y())) + QPointF(0.5, 0.5);
    // One zoom step per wheel step: 3 zooms in three times, -2 zooms out twice, 0 does nothing.
    for (int i = 0; i < std::abs(steps); ++i) steps > 0 ? ZoomViewIn(middle) : ZoomViewOut(middle);
  };
  img_screen->OnWheel = wheel;
  img_marker->OnWheel = [this, wheel](int steps, const QPointF& global) {
    wheel(steps, img_screen->mapFromGlobal(global));
  };
  img_screen->OnDrag = [this](const QPointF& delta) { PanView(delta); };
  img_marker->OnDrag = [this](const QPointF& delta) { PanView(delta); };
  SetViewZoom(TViewTransform::ZoomFromName(QString::fromStdString(CaptureSettings.ViewZoom)));
}

// Empty when the pointer is outside the picture or the picture is hidden; otherwise the middle of
// the pixel under it, the same kind of anchor the wheel uses.
std::optional<QPointF> Tfrm_MainForm::PointerOverScreen() const {
  const QPoint at = img_screen->mapFromGlobal(QCursor::pos());
  if (!img_screen->rect().contains(at) || !img_screen->isVisible()) return std::nullopt;
  return QPointF(at) + QPointF(0.5, 0.5);
}

// Every zoom change ends here, so the stored setting, the marks and the caption stay in step with
// the mapping.
void Tfrm_MainForm::SetViewZoom(TViewZoom zoom, std::optional<QPointF> anchor) {
  if (anchor)
    ScreenMapping.SetZoom(zoom, *anchor);
  else
    ScreenMapping.SetZoom(zoom);
  CaptureSettings.ViewZoom = TViewTransform::ZoomName(zoom).toStdString();
  ApplyViewMapping();
}

void Tfrm_MainForm::ZoomViewIn(std::optional<QPointF> anchor) {
  // Without an anchor the zoom holds the middle of the picture widget still.
  const QPointF at =
      anchor.value_or(QPointF(img_screen->width() / 2.0, img_screen->height() / 2.0));
  ScreenMapping.ZoomIn(at);
  // The mapping has already stepped; passing its resulting zoom back with the same anchor stores
  // the zoom's name and redraws.
  SetViewZoom(ScreenMapping.Zoom(), at);
}

void Tfrm_MainForm::ZoomViewOut(std::optional<QPointF> anchor) {
  const QPointF at =
      anchor.value_or(QPointF(img_screen->width() / 2.0, img_screen->height() / 2.0));
  ScreenMapping.ZoomOut(at);
  SetViewZoom(ScreenMapping.Zoom(), at);
}

void Tfrm_MainForm::PanView(const QPointF& delta) {
  if (!ScreenMapping.CanPan()) return;
  ScreenMapping.PanBy(delta);
  ApplyViewMapping();
}

// The marks' positions are kept in frame pixels, so their view rectangles must be worked out again
// after each zoom or pan. FrameToView answers in the picture's coordinates; adding the picture's
// position turns them into its parent's.
void Tfrm_MainForm::ApplyViewMapping() {
  const auto place = [this](TMarkerPicture* mark, const QPoint& frame) {
    const QRectF r = ScreenMapping.FrameToView(
        QRect(frame, QSize(TMarkerPicture::kSize, TMarkerPicture::kSize)));
    mark->SetViewRect(r.toRect().translated(img_screen->pos()));
  };
  place(img_marker, MarkerFrame);
  place(img_target, TargetFrame);
  place(img_tracker, TrackerFrame);
  lbl_Zoom->setText(ScreenMapping.Caption());
  img_screen->update();
  img_overlay->update();
}

void Tfrm_MainForm::PlaceSelectionMarker(const QPoint& pixel, bool centred) {
  // The pointer's pixel, held to the frame (the bars around a fitted frame select its edge).
  const QSize frame = ScreenMapping.FrameSize();
  // In a frame 640 wide, x = 700 becomes 639 and -5 becomes 0. The inner max keeps the upper bound
  // at 0 for an empty frame, since std::clamp needs bounds in order.
  const QPoint p(std::clamp(pixel.x(), 0, std::max(0, frame.width() - 1)),
                 std::clamp(pixel.y(), 0, std::max(0, frame.height() - 1)));
  if (centred) {
    const auto [x, y] = TTargetTracker::MarkerPositionForCursor(p.x(), p.y());
    MarkerFrame = QPoint(x, y);
  } else {
    // Centred on the pointer, but never left of or above the picture; nothing holds it back at
    // the right and bottom (the selection is moved into the frame when it is taken).
    MarkerFrame = QPoint(std::max(0, p.x() - 32), std::max(0, p.y() - 32));
  }
  const QRectF r = ScreenMapping.FrameToView(
      QRect(MarkerFrame, QSize(TMarkerPicture::kSize, TMarkerPicture::kSize)));
  img_marker->SetViewRect(r.toRect().translated(img_screen->pos()));
}

void Tfrm_MainForm::img_screenMouseMove(const QPoint& pos) {
  PlaceSelectionMarker(ScreenMapping.ViewToFramePixel(QPointF(pos) + QPointF(0.5, 0.5)), true);
}

// Differs from a move over the picture in the placement: here the corner is 32 pixels left of and
// above the pointer, stopped at 0, so a pointer at (100, 20) puts it at (68, 0).
void Tfrm_MainForm::img_markerMouseMove(const QPoint& globalPos) {
  const QPoint inScreen = img_screen->mapFromGlobal(globalPos);
  PlaceSelectionMarker(ScreenMapping.ViewToFramePixel(QPointF(inScreen) + QPointF(0.5, 0.5)),
                       false);
}

// The queue gets the mark's top left corner in frame pixels, so the current zoom and pan do not
// affect what is selected.
void Tfrm_MainForm::img_markerClick() { Queue.SelectTarget(MarkerFrame.x(), MarkerFrame.y()); }

// Keeps the frame position as well as moving the mark, because ApplyViewMapping needs it at the
// next zoom or pan.
void Tfrm_MainForm::TargetMarkerMoved(int32_t x, int32_t y) {
  TargetFrame = QPoint(x, y);
  img_target->SetViewRect(ScreenMapping.FrameToView(QRect(TargetFrame, QSize(64, 64)))
                              .toRect()
                              .translated(img_screen->pos()));
}

void Tfrm_MainForm::TrackerMarkerMoved(int32_t x, int32_t y) {
  TrackerFrame = QPoint(x, y);
  img_tracker->SetViewRect(ScreenMapping.FrameToView(QRect(TrackerFrame, QSize(64, 64)))
                               .toRect()
                               .translated(img_screen->pos()));
}

// Both marks start at the selected place and are positioned before they are shown, so neither
// appears at its old spot. MagnifierCentre follows TrackerFrame once img_target is visible.
void Tfrm_MainForm::TargetSelected(int32_t x, int32_t y,
                                   const std::vector<uint8_t>& templateBitmap) {
  TargetMarkerMoved(x, y);
  TrackerMarkerMoved(x, y);
  img_target->show();
  img_tracker->show();
  // The template arrives as a complete BMP file in memory; bytes that do not decode give a null
  // image.
  img_targetview->SetPicture(
      QImage::fromData(templateBitmap.data(), static_cast<int>(templateBitmap.size()), "BMP"));
  lbl_TargetView->show();
}

}  // namespace orvista
