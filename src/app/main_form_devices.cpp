// The device list: every source's devices under a header line per source, picking a device,
// refreshing the list, the open device's two settings dialogs, and what the sources tell the
// status line (their errors, what the open device delivers).
#include <QLabel>

#include "app/device_list_box.h"
#include "app/main_form.h"
#include "app/rate_readout.h"
#include "theme/image_button.h"
#include "theme/titled_panel.h"

namespace orvista {

void Tfrm_MainForm::ConnectDeviceList() {
  // activated: only the user's picks (mouse or keys), also of the item already chosen;
  // selections the window makes itself do not reopen anything.
  connect(cb_Devices, &QComboBox::activated, this, &Tfrm_MainForm::cb_DevicesChange);
  connect(btn_RefreshDevices, &QAbstractButton::clicked, this,
          &Tfrm_MainForm::btn_RefreshDevicesClick);
  connect(btn_CaptureSource, &QAbstractButton::clicked, this,
          &Tfrm_MainForm::btn_CaptureSourceClick);
  connect(btn_CaptureFormat, &QAbstractButton::clicked, this,
          &Tfrm_MainForm::btn_CaptureFormatClick);
}

namespace {

TRawDecodeOptions RawDecodeOptionsOf(const TOrvistaSettings& s) {
  TRawDecodeOptions o;
  o.Shift16 = static_cast<uint8_t>(s.RawShift16 >= 0 && s.RawShift16 <= 8 ? s.RawShift16 : 8);
  o.Debayer =
      s.DebayerMethod == kDebayerEdgeAware ? TDebayerMethod::EdgeAware : TDebayerMethod::Bilinear;
  return o;
}

}  // namespace

void Tfrm_MainForm::ApplyRawDecodeSettings() {
  Queue.SetRawDecodeOptions(RawDecodeOptionsOf(CaptureSettings));
}

TzelDialogParents Tfrm_MainForm::DialogParents() {
  // A format dialog's OK changes the queue's rule and the settings saved at close.
  TzelDialogParents parents{this, pnl_Capture};
  parents.Settings = &CaptureSettings;
  parents.RawDecodeOptions = [this] { return Queue.RawDecodeOptions(); };
  parents.SetRawDecodeOptions = [this](const TRawDecodeOptions& o) {
    Queue.SetRawDecodeOptions(o);
    CaptureSettings.RawShift16 = o.Shift16;
    CaptureSettings.DebayerMethod =
        o.Debayer == TDebayerMethod::EdgeAware ? kDebayerEdgeAware : kDebayerBilinear;
  };
  return parents;
}

void Tfrm_MainForm::RefreshDeviceInfo() {
  const TzelAbstractVideoAquisitionLayer* open = SourceSet.OpenSource();
  if (open == nullptr || open->CurrentDevice() < 0) {
    StatusLine.Raise(TStatusKind::DeviceInfo, std::string());
    return;
  }

  // What arrives, not what the source says it delivers: the device's name with the format and
  // size of the last frame, built as the rate readout builds them.
  const QString device = QString::fromStdString(open->GetDevice(open->CurrentDevice()).Name);
  StatusLine.Raise(TStatusKind::DeviceInfo,
                   DeviceArrivalText(device, FrameSeen, LastFrameFormat.Width,
                                     LastFrameFormat.Height, LastFrameFormat.FourCC)
                       .toStdString());
}

void Tfrm_MainForm::FillDeviceList() {
  cb_Devices->clear();
  for (int s = 0; s < SourceSet.Count(); ++s) {
    const TzelAbstractVideoAquisitionLayer& source = SourceSet.At(s);
    cb_Devices->AddHeader(QString::fromStdString(source.Name()));
    for (int32_t i = 0; i < source.DeviceCount(); ++i)
      cb_Devices->AddDevice(QString::fromStdString(source.GetDevice(i).Name), s, i);
  }
  // A filled list shows no selection until the user picks an item.
  cb_Devices->setCurrentIndex(-1);
}

void Tfrm_MainForm::btn_RefreshDevicesClick() {
  const int chosen = cb_Devices->currentIndex();
  const QString text = chosen >= 0 ? cb_Devices->itemText(chosen) : QString();
  const int source = chosen >= 0 ? cb_Devices->Source(chosen) : -1;
  const int32_t device = chosen >= 0 ? cb_Devices->Device(chosen) : -1;

  SourceSet.RefreshDevices();
  FillDeviceList();
  if (chosen < 0) return;

  // The same text under the same source; among equal names the entry at the same place first.
  // Selecting it does not reopen anything: the open device keeps running.
  int found = -1;
  for (int i = 0; i < cb_Devices->count(); ++i) {
    if (cb_Devices->Source(i) != source || cb_Devices->itemText(i) != text) continue;
    if (found < 0) found = i;
    if (cb_Devices->Device(i) == device) {
      found = i;
      break;
    }
  }
  cb_Devices->setCurrentIndex(found);
}

void Tfrm_MainForm::cb_DevicesChange(int index) {
  if (index < 0) return;
  const QString text = cb_Devices->itemText(index);
  if (text.isEmpty() || TzelDeviceListBox::IsHeader(text)) return;
  if (SourceSet.IsAction(cb_Devices->Source(index), cb_Devices->Device(index))) {
    // An action (the INDI server dialog) is no device: the list shows the open device again and
    // that device, its recording and its messages go on.
    const TzelAbstractVideoAquisitionLayer* open = SourceSet.OpenSource();
    int shown = -1;
    for (int i = 0; open != nullptr && i < cb_Devices->count() && shown < 0; ++i)
      if (cb_Devices->Source(i) >= 0 && &SourceSet.At(cb_Devices->Source(i)) == open &&
          cb_Devices->Device(i) == open->CurrentDevice())
        shown = i;
    cb_Devices->setCurrentIndex(shown);
    SourceSet.RunAction(cb_Devices->Source(index), cb_Devices->Device(index));
    return;
  }

  Queue.ResetFrameCount();
  ShowSettingsButtons(false);
  // The messages about the previous device and its frames end with the pick; a failure of
  // this one is raised again while it opens.
  StatusLine.Clear(TStatusKind::SourceError);
  StatusLine.Clear(TStatusKind::StageError);
  StatusLine.Clear(TStatusKind::Notice);
  StatusLine.Clear(TStatusKind::DeviceInfo);
  // A recording belongs to the device it began with.
  EndSerRecording("another device was picked");
  FrameSeen = false;

  // The entry's own index: two windows of the same name each open as themselves. Every open
  // source is stopped first.
  if (SourceSet.Open(cb_Devices->Source(index), cb_Devices->Device(index)))
    ShowSettingsButtons(true);
  RefreshDeviceInfo();
  // The rates and drops count from the pick.
  ResetRates();
}

void Tfrm_MainForm::ShowSettingsButtons(bool show) {
  btn_CaptureSource->setVisible(
      show && !SourceSet.DialogName(TzelVideoSettingsDialog::kImageSettings).empty());
  btn_CaptureFormat->setVisible(
      show && !SourceSet.DialogName(TzelVideoSettingsDialog::kCaptureFormat).empty());
}

void Tfrm_MainForm::btn_CaptureSourceClick() {
  SourceSet.ShowDialog(TzelVideoSettingsDialog::kImageSettings);
}

void Tfrm_MainForm::btn_CaptureFormatClick() {
  SourceSet.ShowDialog(TzelVideoSettingsDialog::kCaptureFormat);
}

void Tfrm_MainForm::ShowSourceError(const std::string& message) {
  StatusLine.Raise(TStatusKind::SourceError, message);
  // A source that failed to open or stopped by itself offers no dialogs any more.
  if (!SourceSet.OpenSource()) {
    EndSerRecording("the device stopped: " + message);
    ShowSettingsButtons(false);
    RefreshDeviceInfo();
  }
}

}  // namespace orvista
