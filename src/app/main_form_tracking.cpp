// Target selection by clicking the processed frame, and the tracking marks over it.
#include <QLabel>

#include "app/main_form.h"
#include "app/screen_widgets.h"
#include "pipeline/target_tracker.h"

namespace orvista {

void Tfrm_MainForm::ConnectTracking() {
  img_screen->OnMouseMove = [this](const QPoint& pos) { img_screenMouseMove(pos); };
  img_marker->OnMouseMove = [this](const QPoint& global) { img_markerMouseMove(global); };
  img_marker->OnClick = [this] { img_markerClick(); };
}

void Tfrm_MainForm::img_screenMouseMove(const QPoint& pos) {
  const auto [x, y] = TTargetTracker::MarkerPositionForCursor(pos.x(), pos.y());
  img_marker->move(img_screen->x() + x, img_screen->y() + y);
}

void Tfrm_MainForm::img_markerMouseMove(const QPoint& globalPos) {
  // Centred on the pointer, but never left of or above the picture; nothing holds it back at the
  // right and bottom (the selection is moved into the frame when it is taken).
  const QPoint inScreen = img_screen->mapFromGlobal(globalPos);
  const int left = std::max(img_screen->x(), img_screen->x() + inScreen.x() - 32);
  const int top = std::max(img_screen->y(), img_screen->y() + inScreen.y() - 32);
  img_marker->move(left, top);
}

void Tfrm_MainForm::img_markerClick() {
  Queue.SelectTarget(img_marker->x() - img_screen->x(), img_marker->y() - img_screen->y());
}

void Tfrm_MainForm::TargetMarkerMoved(int32_t x, int32_t y) {
  img_target->move(img_screen->pos() + QPoint(x, y));
}

void Tfrm_MainForm::TrackerMarkerMoved(int32_t x, int32_t y) {
  img_tracker->move(img_screen->pos() + QPoint(x, y));
}

void Tfrm_MainForm::TargetSelected(int32_t x, int32_t y,
                                   const std::vector<uint8_t>& templateBitmap) {
  TargetMarkerMoved(x, y);
  TrackerMarkerMoved(x, y);
  img_target->show();
  img_tracker->show();
  img_targetview->SetPicture(
      QImage::fromData(templateBitmap.data(), static_cast<int>(templateBitmap.size()), "BMP"));
  lbl_TargetView->show();
}

}  // namespace orvista
