/*
 * Joins the video sources to the processing queue and shows what the queue reports back. Picking a
 * device stops the running source and starts the chosen one; its frames go to Queue.ProcessFrame,
 * and the results return through the view interfaces the window implements. Messages have three
 * places: source errors under the preview panel, capture errors over the picture, other reports in
 * the status line. Settings are loaded by UseSettingsFolder and written back when the window
 * closes.
 */
#include "app/preview_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace orvista {

// Paints the queue's screen image unscaled.
class TScreenWidget : public QWidget {
 public:
  // Keeps a reference, not a copy: each paint shows what the queue's image holds at that moment,
  // and the image object must outlive the painting.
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

// ErrorLabel is declared before Queue because Queue takes it here. The widgets are made only in
// the body, after Queue, so nothing may call the view functions before that part has run.
TPreviewWindow::TPreviewWindow(
    std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources)
    : Queue(*this, *this, ErrorLabel), Sources(std::move(sources)) {
  setWindowTitle(QStringLiteral("Orvista"));
  setStyleSheet(QStringLiteral("background: rgb(32,32,32); color: white;"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  cb_Devices = new QComboBox(this);
  cb_Devices->setMinimumWidth(360);
  btn_SelectFormat = new QPushButton(QStringLiteral("Select capturing format"), this);
  lbl_FrameCount = new QLabel(QStringLiteral("Captured Frames: 0"), this);
  lbl_FrameCount->setObjectName(QStringLiteral("lbl_FrameCount"));
  bar->addWidget(cb_Devices);
  bar->addWidget(btn_SelectFormat);
  bar->addStretch(1);
  bar->addWidget(lbl_FrameCount);
  img_screen = new TScreenWidget(Queue.Screen(), this);
  // A child of the picture and outside any layout, so it floats over the image at a fixed place.
  lbl_CaptureError = new QLabel(img_screen);
  lbl_CaptureError->setObjectName(QStringLiteral("lbl_CaptureError"));
  lbl_CaptureError->setGeometry(40, 40, 560, 38);
  lbl_CaptureError->setWordWrap(true);
  lbl_CaptureError->setStyleSheet(QStringLiteral("color: rgb(255,64,64); background: transparent;"));
  QFont errorFont = lbl_CaptureError->font();
  errorFont.setPixelSize(16);
  lbl_CaptureError->setFont(errorFont);
  // Without an explicit hide the label would appear together with its parent.
  lbl_CaptureError->hide();
  lbl_Status = new QLabel(this);
  lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
  lbl_Status->setWordWrap(true);
  layout->addLayout(bar);
  auto* sourceColumn = new QVBoxLayout();
  pnl_Capture = new QWidget(this);
  pnl_Capture->setObjectName(QStringLiteral("pnl_Capture"));
  // The preview rectangle plus its margins: 1 + 320 wide, 16 + 240 high.
  pnl_Capture->setFixedSize(321, 256);
  auto* captureTitle = new QLabel(QStringLiteral("Captured Frame"), pnl_Capture);
  captureTitle->setGeometry(0, 0, 321, 16);
  auto* noDevice =
      new QLabel(QStringLiteral("Nothing to look at... No Device Initialized"), pnl_Capture);
  noDevice->setGeometry(1, 16, 320, 240);
  noDevice->setAlignment(Qt::AlignCenter);
  lbl_SourceStatus = new QLabel(this);
  lbl_SourceStatus->setObjectName(QStringLiteral("lbl_SourceStatus"));
  lbl_SourceStatus->setFixedWidth(321);
  lbl_SourceStatus->setWordWrap(true);
  sourceColumn->addWidget(pnl_Capture);
  sourceColumn->addWidget(lbl_SourceStatus);
  sourceColumn->addStretch(1);
  auto* middle = new QHBoxLayout();
  middle->addWidget(img_screen, 1);
  middle->addLayout(sourceColumn);
  layout->addLayout(middle, 1);
  layout->addWidget(lbl_Status);

  // Comes after the widgets: ScreenResized uses img_screen without a check, should either call
  // report a new size.
  Queue.ResizeProcessing(640, 480);
  Queue.RebuildStackRing(1);
  // The panel's native window is the preview parent every source places its preview surface in.
  const auto previewParent = static_cast<TNativeWindow>(pnl_Capture->winId());
  // The devices are refreshed before FillDeviceList counts them, and the callbacks are set before
  // the first device is selected, so its first errors and frames are not lost.
  for (auto& source : Sources) {
    source->RefreshDevices();
    source->SetPreviewWindow(previewParent, 1, 16, 320, 240);
    source->SetOnError([this](const std::string& message) { ShowSourceError(message); });
    source->SetOnFrame([this](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data,
                              uint32_t size) { Queue.ProcessFrame(w, h, fourcc, data, size); });
  }
  FillDeviceList();
  // Connected only after the list is filled: adding the first item changes the current index and
  // would start a device halfway through. That change went unheard, so the first device is started
  // by hand below.
  connect(cb_Devices, &QComboBox::currentIndexChanged, this, &TPreviewWindow::cb_DevicesChange);
  connect(btn_SelectFormat, &QPushButton::clicked, this, &TPreviewWindow::btn_SelectFormatClick);
  if (!DeviceEntries.empty()) cb_DevicesChange(0);
}

// Sources is declared after Queue and therefore destroyed before it, so the frame callbacks go
// before the queue they call.
TPreviewWindow::~TPreviewWindow() {
  // No frame may reach the queue once the window is going away.
  StopSources();
}

// Keeps the rows of cb_Devices and DeviceEntries in step. With two devices in the first source and
// one in the second, row 2 is the second source's device 0. The entries only point to sources;
// Sources owns them.
void TPreviewWindow::FillDeviceList() {
  DeviceEntries.clear();
  cb_Devices->clear();
  for (auto& source : Sources) {
    for (int32_t i = 0; i < source->DeviceCount(); ++i) {
      DeviceEntries.emplace_back(source.get(), i);
      cb_Devices->addItem(QString::fromStdString(source->GetDevice(i).Name));
    }
  }
}

void TPreviewWindow::cb_DevicesChange(int index) {
  // Clearing the combo box reports index -1.
  if (index < 0 || static_cast<size_t>(index) >= DeviceEntries.size()) return;
  // The old device may belong to another source, so all are stopped, and before the counter is
  // reset, so that no late frame counts for the new device.
  StopSources();
  Queue.FrameCount = 0;
  FrameCountChanged(0);
  auto [source, device] = DeviceEntries[static_cast<size_t>(index)];
  // Cleared before SelectDevice: an error raised during the selection sets it again, and
  // ShowSourceInfo then leaves that message standing.
  SourceErrorShown = false;
  lbl_SourceStatus->clear();
  source->SelectDevice(device);
  ShowSourceInfo(*source);
}

void TPreviewWindow::ShowSourceInfo(const TzelAbstractVideoAquisitionLayer& source) {
  if (SourceErrorShown) return;
  // Drops the red of an earlier error.
  lbl_SourceStatus->setStyleSheet(QString());
  lbl_SourceStatus->setText(QString::fromStdString(source.DeviceInfo()));
}

void TPreviewWindow::ShowSourceError(const std::string& message) {
  SourceErrorShown = true;
  lbl_SourceStatus->setStyleSheet(QStringLiteral("color: rgb(255,64,64);"));
  lbl_SourceStatus->setText(QString::fromStdString(message));
}

void TPreviewWindow::btn_SelectFormatClick() {
  for (auto& source : Sources)
    if (source->CurrentDevice() > -1) source->ShowSettingsDialogByName("Video Format");
}

void TPreviewWindow::FrameCountChanged(int32_t count) {
  lbl_FrameCount->setText(QStringLiteral("Captured Frames: %1").arg(count));
}

// The picture is painted unscaled, so the layout must leave it its full size; a negative size
// counts as 0.
void TPreviewWindow::ScreenResized(int32_t width, int32_t height) {
  img_screen->setMinimumSize(width > 0 ? width : 0, height > 0 ? height : 0);
}

// Only schedules a paint, so several updates in a row can end in one.
void TPreviewWindow::ScreenUpdated() { img_screen->update(); }

void TPreviewWindow::ShowCaptureError(const std::string& text) {
  lbl_CaptureError->setText(QString::fromStdString(text));
  lbl_CaptureError->show();
}

void TPreviewWindow::HideCaptureError() { lbl_CaptureError->hide(); }

void TPreviewWindow::StopSources() {
  for (auto& source : Sources)
    if (source->CurrentDevice() > -1) source->Stop();
}

void TPreviewWindow::ReportError(const std::string& message) {
  // Shown in the window only: the program writes nothing to the terminal in normal use. The text
  // goes after five seconds unless a newer one replaced it.
  const QString text = QString::fromStdString(message);
  lbl_Status->setText(text);
  // The label is the timer's context, so a pending timer dies with it. If A is reported at 0 s and
  // B at 3 s, A's timer finds B at 5 s and leaves it; B goes at 8 s.
  QTimer::singleShot(5000, lbl_Status, [label = lbl_Status, text] {
    if (label->text() == text) label->clear();
  });
}

void TPreviewWindow::UseSettingsFolder(const TFolderResolver& folders) {
  TStartupSettings start = LoadStartupSettings(folders);
  CaptureSettings = std::move(start.Settings);
  SettingsFile = std::move(start.FileName);
  SaveSettingsAtClose = start.SaveAtClose;
  // Stays until another message replaces it: the user must get to read where the file went.
  if (!start.Error.empty()) lbl_Status->setText(QString::fromStdString(start.Error));
}

// A failed save does not keep the window open: after the warning the event still goes on to
// QWidget.
void TPreviewWindow::closeEvent(QCloseEvent* event) {
  if (SaveSettingsAtClose) {
    try {
      SaveSettings(SettingsFile, CaptureSettings);
    } catch (const TSettingsError& e) {
      // The window is going away: a message box is the one place left to tell the user.
      QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
    }
  }
  QWidget::closeEvent(event);
}

}  // namespace orvista
