// The window's video sources as one set: the sources in the device list's order, the one whose
// device is open, and how each one's settings dialogs are installed.
//
// Each kind of source is one entry: the source itself and the function that installs its
// settings dialogs over the window (none for a source without dialogs). A new kind of source is
// a new entry, nothing else: the device list, the pick, the settings buttons, the stopping and
// the shutdown all go through the set.
//
// At most one source has a device open: Open stops every open source before it opens the
// device picked. A device whose open fails (the source reported why through its error event) is
// closed again at once, so the set then has no open source. A source that stops by itself (a
// device unplugged, a stream error) no longer counts as open.
//
// The set holds no widgets: the dialog parents only pass through it to the installers.
//
// Threads: main (GUI) thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/video_source.h"
#include "image/frame_formats.h"

class QWidget;

namespace orvista {

struct TOrvistaSettings;

// Where the settings dialogs of a source appear; both live as long as the set's sources.
struct TzelDialogParents {
  QWidget* Window = nullptr;   // the main window: dialogs are modal over it
  QWidget* Preview = nullptr;  // the preview panel the sources show their previews in
  // The queue's 16-bit shift and debayering, which the format dialogs show and change (main
  // thread; either empty: the dialogs show no such choice).
  std::function<TRawDecodeOptions()> RawDecodeOptions = {};
  std::function<void(const TRawDecodeOptions&)> SetRawDecodeOptions = {};
  // The window's settings record (loaded after the dialogs are installed, saved at close), for
  // sources that keep a setting of their own in it; may be null.
  TOrvistaSettings* Settings = nullptr;
};

// Installs one source's settings dialogs (e.g. source.SetPinDialog(...)) over parents.
using TzelDialogInstaller = std::function<void(const TzelDialogParents& parents)>;

struct TzelSourceEntry {
  std::unique_ptr<TzelAbstractVideoAquisitionLayer> Source;
  TzelDialogInstaller InstallDialogs;  // may be empty
};

class TzelSourceSet {
 public:
  TzelSourceSet() = default;
  // Stops every open source, then destroys the sources in list order.
  ~TzelSourceSet();
  TzelSourceSet(TzelSourceSet&&) noexcept = default;
  TzelSourceSet& operator=(TzelSourceSet&&) = delete;
  TzelSourceSet(const TzelSourceSet&) = delete;
  TzelSourceSet& operator=(const TzelSourceSet&) = delete;

  // Appends a source at the end of the list (a null source is left out). install may capture the
  // source itself: the set keeps both together for the source's life.
  void Add(std::unique_ptr<TzelAbstractVideoAquisitionLayer> source,
           TzelDialogInstaller install = {});
  void Add(TzelSourceEntry entry) { Add(std::move(entry.Source), std::move(entry.InstallDialogs)); }

  int Count() const { return static_cast<int>(Entries.size()); }
  // The source at position index of the list (0 <= index < Count()).
  TzelAbstractVideoAquisitionLayer& At(int index) const { return *Entries.at(index).Source; }

  // Every source lists its devices again, in list order; open devices keep running.
  void RefreshDevices();
  // Every entry installs its dialogs over parents.
  void InstallDialogs(const TzelDialogParents& parents);

  // The user picked device of the source at position index: every open source is stopped (in
  // list order), then the device is selected and started. True when it is open afterwards; false
  // when the open failed (the source is stopped again) and for an index or device outside the
  // lists (which changes nothing: the open device keeps running).
  // The names of the open device's settings dialogs are remembered until the next Open.
  bool Open(int index, int32_t device);
  // Whether that entry is an action of its source (TzelAbstractVideoAquisitionLayer::IsAction)
  // rather than a device; false outside the lists. RunAction runs it; every open source keeps
  // running, and the open source and its dialogs stay as they were.
  bool IsAction(int index, int32_t device) const;
  void RunAction(int index, int32_t device);
  // The source whose device the last Open opened while it is still open, or null.
  TzelAbstractVideoAquisitionLayer* OpenSource() const;
  // Stops every source with a device selected, in list order.
  void StopAll();

  // The name of the open device's settings dialog of kind (TzelVideoSettingsDialog::Kind; the last
  // one listed of that kind), or empty when it offers none.
  const std::string& DialogName(int32_t kind) const;
  // Shows that dialog of the open source; nothing when no source is open or none is offered.
  void ShowDialog(int32_t kind);

 private:
  std::vector<TzelSourceEntry> Entries;
  TzelAbstractVideoAquisitionLayer* Opened = nullptr;
  std::string ImageSettingsDialog;
  std::string CaptureFormatDialog;
};

}  // namespace orvista
