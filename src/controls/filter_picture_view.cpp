#include "controls/filter_picture_view.h"

#include <QPainter>

#include "theme/theme.h"

namespace orvista {

TFilterPictureView::TFilterPictureView(QWidget* parent) : QWidget(parent) {}

void TFilterPictureView::SetImage(const QImage& image) {
  Picture = image.convertToFormat(QImage::Format_RGB32);
  update();
}

void TFilterPictureView::paintEvent(QPaintEvent*) {
  if (Picture.isNull()) return;
  QPainter p(this);
  // At night in red, like every picture the program shows.
  p.drawImage(0, 0, TzelTheme::NightPicture(Picture));
}

}  // namespace orvista
