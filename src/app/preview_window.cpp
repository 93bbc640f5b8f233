#include "app/preview_window.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace orvista {

// Paints the queue's screen image unscaled.
class TScreenWidget : public QWidget {
 public:
  TScreenWidget(const QImage& image, QWidget* parent) : QWidget(parent), Image(image) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!Image.isNull()) p.drawImage(0, 0, Image);
  }

 private:
  const QImage& Image;
};

TPreviewWindow::TPreviewWindow(std::unique_ptr<TzelAbstractVideoAquisitionLayer> source)
    : Queue(*this), Source(std::move(source)) {
  setWindowTitle(QStringLiteral("Orvista"));
  setStyleSheet(QStringLiteral("background: rgb(32,32,32); color: white;"));
  auto* layout = new QVBoxLayout(this);
  lbl_FrameCount = new QLabel(QStringLiteral("Captured Frames: 0"), this);
  img_screen = new TScreenWidget(Queue.Screen(), this);
  lbl_CaptureError = new QLabel(img_screen);
  lbl_CaptureError->setGeometry(40, 40, 560, 38);
  lbl_CaptureError->setWordWrap(true);
  lbl_CaptureError->setStyleSheet(QStringLiteral("color: rgb(255,64,64); background: transparent;"));
  QFont errorFont = lbl_CaptureError->font();
  errorFont.setPixelSize(16);
  lbl_CaptureError->setFont(errorFont);
  lbl_CaptureError->hide();
  lbl_Status = new QLabel(this);
  layout->addWidget(lbl_FrameCount);
  layout->addWidget(img_screen, 1);
  layout->addWidget(lbl_Status);

  Queue.ResizeProcessing(640, 480);
  Source->RefreshDevices();
  Source->SetPreviewWindow(winId(), 0, 0, 640, 480);
  Source->SetOnFrame([this](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data,
                            uint32_t size) { Queue.ProcessFrame(w, h, fourcc, data, size); });
  Source->SelectDevice(0);
  Source->Start();
}

TPreviewWindow::~TPreviewWindow() {
  // No frame may reach the queue once the window is going away.
  Source->Stop();
}

void TPreviewWindow::FrameCountChanged(int32_t count) {
  lbl_FrameCount->setText(QStringLiteral("Captured Frames: %1").arg(count));
}

void TPreviewWindow::ScreenResized(int32_t width, int32_t height) {
  img_screen->setMinimumSize(width > 0 ? width : 0, height > 0 ? height : 0);
}

void TPreviewWindow::ScreenUpdated() { img_screen->update(); }

void TPreviewWindow::ShowCaptureError(const std::string& text) {
  lbl_CaptureError->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  lbl_CaptureError->show();
}

void TPreviewWindow::HideCaptureError() { lbl_CaptureError->hide(); }

void TPreviewWindow::StopSources() { Source->Stop(); }

void TPreviewWindow::ReportError(const std::string& message) {
  std::fprintf(stderr, "orvista: %s\n", message.c_str());
  lbl_Status->setText(QString::fromStdString(message));
  QTimer::singleShot(5000, lbl_Status, [label = lbl_Status] { label->clear(); });
}

}  // namespace orvista
