// A picture on a window, shown at its top-left corner without scaling: the test picture and the
// preview of the filter dialog and the frame behind the preview. It keeps the picture's pixels as
// they were set, so what the window shows can be read back exactly.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QImage>
#include <QWidget>

namespace orvista {

class TFilterPictureView : public QWidget {
 public:
  explicit TFilterPictureView(QWidget* parent = nullptr);

  // Replaces the picture and repaints. The picture is kept as QImage::Format_RGB32.
  void SetImage(const QImage& image);
  const QImage& Image() const { return Picture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage Picture;
};

}  // namespace orvista
