// The capture settings dialog: capture folder, image format, still-file and sequence-folder
// prefixes, the snapshot interval of sequences, and what the record button records (image
// sequence or SER video) with its limits and SER header texts. Modal, created for one use: it is
// filled from a copy of the settings record and writes back only when the user confirms with OK.
//
// Layout (themed frame, 400 x 424 outer size; client coordinates):
//   "Still Image Capture Settings" panel: "Capture Path:" ed_CapturePath + "Browse..." (Label6),
//     "Image Format:" cb_ImageFormat, "File Name Prefix:" ed_StillImgPrefix
//   "Motion Image Series Settings" panel: "Folder Name Prefix: " ed_MotionFolderPrefix,
//     "Snapshot Interval:" ed_SnapshotInterval "seconds."
//   btn_OK, btn_Cancel at the right, under the two panels (where they always were).
//   "Recording Settings" panel below them: "Record:" cb_RecordingKind ("Image sequence",
//     "SER video: camera frames", "SER video: processed frames"), "Stop After:"
//     ed_RecordFrameLimit "frames," ed_RecordSecondsLimit "seconds" (0 shows "no limit"),
//     "Observer:" ed_SerObserver, "Instrument:" ed_SerInstrument, "Telescope:" ed_SerTelescope.
//
// Threads: main (GUI) thread only; the folder chooser runs on it too.
#pragma once

#include <QString>
#include <functional>

#include "output/orvista_settings.h"
#include "theme/themed_window.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace orvista {

class TzelFlatButton;
class TzelLinkLabel;

// Asks the user for a folder, starting at start; answers the chosen folder, or empty text when
// the user cancelled.
using TFolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

// The folder chooser of the product: Qt's own folder-selection dialog in the theme, opened at
// start or its nearest existing parent (ChooseFolderInTheme).
QString ChooseFolderWithDialog(QWidget* parent, const QString& start);

class Tfrm_CaptureSettingsDLG : public TzelThemedDialog {
 public:
  // The recording limits' upper ends (frames, seconds); 0 is no limit.
  static constexpr int kMaxFrameLimit = 2147483647;
  static constexpr int kMaxSecondsLimit = 864000;
  // The SER header holds 40 bytes per text.
  static constexpr int kSerTextLength = 40;
  // The snapshot interval's range, in seconds.
  static constexpr double kMinInterval = 0.01;
  static constexpr double kMaxInterval = 86400.0;

  explicit Tfrm_CaptureSettingsDLG(QWidget* parent = nullptr);

  // Puts the record's values into the controls. A format outside 0..2 selects the first item;
  // an interval outside the range (or not a number) is shown clamped into it. Runs the validation.
  void FillFrom(const TOrvistaSettings& settings);
  // Copies the controls back into the record's five capture fields and its six recording
  // fields, texts unchanged and untrimmed; the overlay texts are left alone.
  void CopyTo(TOrvistaSettings& settings) const;

  // Replaces the folder-selection dialog that "Browse..." runs (tests give a scripted chooser).
  void SetFolderChooser(TFolderChooser chooser) { ChooseFolder = std::move(chooser); }

  // Enables btn_OK exactly when the path and both prefixes hold more than blanks and control
  // characters. Runs on every edit of the three texts.
  void ed_CapturePathChange();
  // "Browse...": runs the folder chooser; a chosen folder replaces the path's text.
  void Label6Click();

  QLineEdit* ed_CapturePath;
  TzelLinkLabel* Label6;
  QComboBox* cb_ImageFormat;
  QLineEdit* ed_StillImgPrefix;
  QLineEdit* ed_MotionFolderPrefix;
  QDoubleSpinBox* ed_SnapshotInterval;
  TzelFlatButton* btn_OK;
  TzelFlatButton* btn_Cancel;
  QComboBox* cb_RecordingKind;
  QSpinBox* ed_RecordFrameLimit;
  QSpinBox* ed_RecordSecondsLimit;
  QLineEdit* ed_SerObserver;
  QLineEdit* ed_SerInstrument;
  QLineEdit* ed_SerTelescope;

 protected:
  // Return or Enter confirms like OK, but only while OK is enabled; Escape cancels.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Confirm();

  TFolderChooser ChooseFolder;
};

// Runs the dialog on settings: creates it, fills it from the record, shows it modally and frees
// it. OK copies the controls back into settings and answers true; Cancel, Escape or the frame's
// close button answer false and leave settings untouched. The caller shows the new capture path
// after a true answer, e.g. the main window's btn_CaptureSettingsClick:
//   if (ExecuteCaptureSettings(Settings, this))
//     lbl_CapturePath->setText(QString::fromStdString(Settings.CapturePath));
// chooseFolder replaces the folder-selection dialog (tests only; empty = the real dialog).
bool ExecuteCaptureSettings(TOrvistaSettings& settings, QWidget* parent = nullptr,
                            TFolderChooser chooseFolder = {});

// True when text holds nothing but characters with codes up to 32 (blanks, tabs, line breaks,
// control characters): what the capture dialogs count as an empty entry.
bool IsBlankEntry(const QString& text);

}  // namespace orvista
