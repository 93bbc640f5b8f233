// The device list: every source's devices under a header line per source, picking a device,
// refreshing the list, and the open device's two settings dialogs.
#include <QLabel>
#include <array>

#include "app/device_list_box.h"
#include "app/main_form.h"
#include "theme/image_button.h"

namespace orvista {

namespace {

// Slots in the list's order: camera drivers, camera graph, desktop.
constexpr std::array<int, 3> kListOrder = {0, 1, 2};
// The order in which open sources are stopped and asked for their dialogs: camera drivers,
// desktop, camera graph.
constexpr std::array<int, 3> kOpenSourceOrder = {0, 2, 1};

}  // namespace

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

void Tfrm_MainForm::ShowDeviceInfo() {
  if (SourceErrorShown) return;
  ForEachOpenSource([this](TzelAbstractVideoAquisitionLayer& source) {
    ShowStatus(QString::fromStdString(source.DeviceInfo()), false);
  });
}

void Tfrm_MainForm::FillDeviceList() {
  cb_Devices->clear();
  for (int slot : kListOrder) {
    const auto& source = Sources[slot];
    if (!source) continue;
    cb_Devices->AddHeader(QString::fromStdString(source->Name()));
    for (int32_t i = 0; i < source->DeviceCount(); ++i)
      cb_Devices->AddDevice(QString::fromStdString(source->GetDevice(i).Name), slot, i);
  }
  // A filled list shows no selection until the user picks an item.
  cb_Devices->setCurrentIndex(-1);
}

void Tfrm_MainForm::btn_RefreshDevicesClick() {
  const int chosen = cb_Devices->currentIndex();
  const QString text = chosen >= 0 ? cb_Devices->itemText(chosen) : QString();
  const int slot = chosen >= 0 ? cb_Devices->Slot(chosen) : -1;
  const int32_t device = chosen >= 0 ? cb_Devices->Device(chosen) : -1;

  for (int s : kListOrder)
    if (Sources[s]) Sources[s]->RefreshDevices();
  FillDeviceList();
  if (chosen < 0) return;

  // The same text under the same source; among equal names the entry at the same place first.
  // Selecting it does not reopen anything: the open device keeps running.
  int found = -1;
  for (int i = 0; i < cb_Devices->count(); ++i) {
    if (cb_Devices->Slot(i) != slot || cb_Devices->itemText(i) != text) continue;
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

  StopSources();
  Queue.ResetFrameCount();
  btn_CaptureSource->hide();
  btn_CaptureFormat->hide();
  SourceDialogName.clear();
  FormatDialogName.clear();
  SourceErrorShown = false;
  ShowStatus(QString(), false);

  const int slot = cb_Devices->Slot(index);
  if (slot < 0 || !Sources[slot]) return;
  TzelAbstractVideoAquisitionLayer& source = *Sources[slot];
  // The entry's own index: two windows of the same name each open as themselves.
  source.SelectDevice(cb_Devices->Device(index));
  source.Start();
  for (int32_t i = 0; i < source.SettingsDialogCount(); ++i) {
    const TzelVideoSettingsDialog dialog = source.GetSettingsDialog(i);
    if (dialog.Kind == TzelVideoSettingsDialog::kImageSettings) {
      SourceDialogName = dialog.Name;
      btn_CaptureSource->show();
    } else if (dialog.Kind == TzelVideoSettingsDialog::kCaptureFormat) {
      FormatDialogName = dialog.Name;
      btn_CaptureFormat->show();
    }
  }
  ShowDeviceInfo();
}

void Tfrm_MainForm::btn_CaptureSourceClick() {
  ForEachOpenSource([this](TzelAbstractVideoAquisitionLayer& source) {
    source.ShowSettingsDialogByName(SourceDialogName);
  });
}

void Tfrm_MainForm::btn_CaptureFormatClick() {
  ForEachOpenSource([this](TzelAbstractVideoAquisitionLayer& source) {
    source.ShowSettingsDialogByName(FormatDialogName);
  });
}

void Tfrm_MainForm::ForEachOpenSource(
    const std::function<void(TzelAbstractVideoAquisitionLayer&)>& action) {
  for (int slot : kOpenSourceOrder) {
    if (Sources[slot] && Sources[slot]->CurrentDevice() > -1) action(*Sources[slot]);
  }
}

void Tfrm_MainForm::ShowSourceError(const std::string& message) {
  // Stays until another device is picked.
  SourceErrorShown = true;
  ShowStatus(QString::fromStdString(message), true);
}

}  // namespace orvista
