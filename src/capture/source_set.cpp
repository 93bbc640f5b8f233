/*
 * Routes every device pick through one list of sources, so that opening, stopping and dialog
 * lookup follow the same path. Open stops what runs, selects and starts the picked device, and
 * only on success records the source and its dialog names. Later calls reach that source through
 * OpenSource, which asks it again whether it is still open.
 */
#include "capture/source_set.h"

namespace orvista {

namespace {

// DialogName returns a reference, so its fallback must be an object that outlives the call.
const std::string kNoDialog;

}  // namespace

TzelSourceSet::~TzelSourceSet() {
  // No device may deliver into a window that is going away, and no camera-graph callback may
  // reach a destroyed source: stop every open device first.
  StopAll();
  // A vector promises no order when destroying its elements; resetting one by one keeps list
  // order.
  for (TzelSourceEntry& entry : Entries) entry.Source.reset();
}

void TzelSourceSet::Add(std::unique_ptr<TzelAbstractVideoAquisitionLayer> source,
                        TzelDialogInstaller install) {
  if (!source) return;
  Entries.push_back({std::move(source), std::move(install)});
}

void TzelSourceSet::RefreshDevices() {
  for (TzelSourceEntry& entry : Entries) entry.Source->RefreshDevices();
}

void TzelSourceSet::InstallDialogs(const TzelDialogParents& parents) {
  for (TzelSourceEntry& entry : Entries)
    if (entry.InstallDialogs) entry.InstallDialogs(parents);
}

bool TzelSourceSet::Open(int index, int32_t device) {
  // A pick that names no device changes nothing: the open device keeps running.
  if (index < 0 || index >= Count() || device < 0 || device >= At(index).DeviceCount())
    return false;
  StopAll();
  // Cleared before the attempt, so a failed open leaves null here instead of the previous source.
  Opened = nullptr;
  ImageSettingsDialog.clear();
  CaptureFormatDialog.clear();
  TzelAbstractVideoAquisitionLayer& source = At(index);
  source.SelectDevice(device);
  if (!source.IsOpen()) {
    // Whatever the failed open built is closed; the source told why.
    source.Stop();
    return false;
  }
  source.Start();
  // Start can also end with the device closed; Opened then stays null.
  if (!source.IsOpen()) return false;
  Opened = &source;
  // A later dialog of the same kind overwrites the earlier name.
  for (int32_t i = 0; i < source.SettingsDialogCount(); ++i) {
    const TzelVideoSettingsDialog dialog = source.GetSettingsDialog(i);
    if (dialog.Kind == TzelVideoSettingsDialog::kImageSettings)
      ImageSettingsDialog = dialog.Name;
    else if (dialog.Kind == TzelVideoSettingsDialog::kCaptureFormat)
      CaptureFormatDialog = dialog.Name;
  }
  return true;
}

bool TzelSourceSet::IsAction(int index, int32_t device) const {
  return index >= 0 && index < Count() && device >= 0 && device < At(index).DeviceCount() &&
         At(index).IsAction(device);
}

void TzelSourceSet::RunAction(int index, int32_t device) {
  if (IsAction(index, device)) At(index).RunAction(device);
}

// StopAll leaves Opened set, so the pointer alone does not prove an open device.
TzelAbstractVideoAquisitionLayer* TzelSourceSet::OpenSource() const {
  return Opened && Opened->IsOpen() ? Opened : nullptr;
}

void TzelSourceSet::StopAll() {
  // Tests the selection, not IsOpen, so a source with a device selected but not open is stopped
  // too.
  for (TzelSourceEntry& entry : Entries)
    if (entry.Source->CurrentDevice() > -1) entry.Source->Stop();
}

const std::string& TzelSourceSet::DialogName(int32_t kind) const {
  if (!OpenSource()) return kNoDialog;
  if (kind == TzelVideoSettingsDialog::kImageSettings) return ImageSettingsDialog;
  if (kind == TzelVideoSettingsDialog::kCaptureFormat) return CaptureFormatDialog;
  return kNoDialog;
}

void TzelSourceSet::ShowDialog(int32_t kind) {
  TzelAbstractVideoAquisitionLayer* source = OpenSource();
  const std::string& name = DialogName(kind);
  if (source && !name.empty()) source->ShowSettingsDialogByName(name);
}

}  // namespace orvista
