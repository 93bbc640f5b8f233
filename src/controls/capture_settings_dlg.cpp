/*
 * Edits the capture and recording values of a settings record through a modal form.
 * ExecuteCaptureSettings drives it: the constructor builds the controls, FillFrom loads the
 * record, the modal loop runs, and CopyTo stores the controls after a confirmed close. The enabled
 * state of btn_OK is the shared validity flag: ed_CapturePathChange derives it from three texts
 * and Confirm checks it, so mouse and keyboard follow the same rule. The two combo boxes exchange
 * plain item indexes with the record, so the order of their items is part of what is stored.
 */
#include "controls/capture_settings_dlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "theme/flat_button.h"
#include "theme/placement.h"
#include "theme/theme_labels.h"
#include "theme/themed_dialogs.h"
#include "theme/titled_panel.h"

namespace orvista {
namespace {

// The column of the controls: right of the longest field label, "Folder Name Prefix: ".
constexpr int kControlLeft = 124;

// The field label in front of a control, vertically centred on a 20-pixel control row at y.
void AddFieldLabel(QWidget* parent, const char* name, const QString& text, int y) {
  // The 14-pixel label sits 3 pixels below the row's top because (20 - 14) / 2 = 3. It spans x 8
  // to 122, which leaves 2 pixels before the control column at 124.
  Place(new TzelFieldLabel(text, parent), name, 8, y + 3, kControlLeft - 10, 14);
}

}  // namespace

// Matches the TFolderChooser signature, so the constructor can install it as the default that
// SetFolderChooser replaces.
QString ChooseFolderWithDialog(QWidget* parent, const QString& start) {
  return ChooseFolderInTheme(parent, QStringLiteral("Capture Path"), start);
}

// all_of answers true for an empty range, so empty text counts as blank without a separate test.
// Codes above 32 count as content, so a no-break space (160) makes an entry non-blank.
bool IsBlankEntry(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 32; });
}

// Creates the controls first, connects their signals next and validates last. ed_CapturePathChange
// reads three edits and btn_OK, so it must not run before all four exist.
Tfrm_CaptureSettingsDLG::Tfrm_CaptureSettingsDLG(QWidget* parent)
    : TzelThemedDialog(parent), ChooseFolder(&ChooseFolderWithDialog) {
  setObjectName(QStringLiteral("frm_CaptureSettingsDLG"));
  setWindowTitle(QStringLiteral("Capture Settings"));
  setModal(true);
  setFixedSize(400, 424);
  QWidget* client = Client();  // 394 x 384

  // Controls inside a titled panel use that panel's coordinates, so the y values start again near
  // 22 in each panel, below its caption.
  auto* still = Place(new TzelTitledPanel(QStringLiteral("Still Image Capture Settings"), client),
                      "pnl_StillImageSettings", 6, 6, 382, 102);
  AddFieldLabel(still, "lbl_CapturePath", QStringLiteral("Capture Path:"), 22);
  ed_CapturePath = Place(new QLineEdit(still), "ed_CapturePath", kControlLeft, 22, 192, 20);
  Label6 = Place(new TzelLinkLabel(QStringLiteral("Browse..."), still), "Label6", 322, 25, 54, 14);
  AddFieldLabel(still, "lbl_ImageFormat", QStringLiteral("Image Format:"), 48);
  // As wide as its longest item, "Portable Network Graphics (*.png)", needs.
  cb_ImageFormat = Place(new QComboBox(still), "cb_ImageFormat", kControlLeft, 48, 252, 20);
  // The item index is the stored CaptureFormat: 0 is bmp, 1 is png, 2 is jpg. Reordering the items
  // would change the meaning of existing records.
  cb_ImageFormat->addItems({QStringLiteral("Bitmap Image (*.bmp)"),
                            QStringLiteral("Portable Network Graphics (*.png)"),
                            QStringLiteral("Jpeg Image (*.jpg)")});
  AddFieldLabel(still, "lbl_StillImgPrefix", QStringLiteral("File Name Prefix:"), 74);
  ed_StillImgPrefix = Place(new QLineEdit(still), "ed_StillImgPrefix", kControlLeft, 74, 128, 20);

  auto* motion = Place(new TzelTitledPanel(QStringLiteral("Motion Image Series Settings"), client),
                       "pnl_MotionSettings", 6, 114, 382, 76);
  AddFieldLabel(motion, "lbl_MotionFolderPrefix", QStringLiteral("Folder Name Prefix: "), 22);
  ed_MotionFolderPrefix =
      Place(new QLineEdit(motion), "ed_MotionFolderPrefix", kControlLeft, 22, 128, 20);
  AddFieldLabel(motion, "lbl_SnapshotInterval", QStringLiteral("Snapshot Interval:"), 48);
  ed_SnapshotInterval =
      Place(new QDoubleSpinBox(motion), "ed_SnapshotInterval", kControlLeft, 48, 96, 20);
  ed_SnapshotInterval->setDecimals(2);  // the settings file keeps hundredths of a second
  // The spin box rounds its bounds to the decimals in force, so the decimals are set first. With
  // fewer than two, the lower bound 0.01 would be rounded to 0.
  ed_SnapshotInterval->setRange(kMinInterval, kMaxInterval);
  ed_SnapshotInterval->setSingleStep(1.0);
  // A typed value outside the range is taken as the nearest bound, not thrown away.
  ed_SnapshotInterval->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  ed_SnapshotInterval->setValue(5.0);
  // A widget hands out its font read-only, so the weight is changed on a copy that is then set
  // back.
  QFont bold = ed_SnapshotInterval->font();
  bold.setBold(true);
  ed_SnapshotInterval->setFont(bold);
  Place(new QLabel(QStringLiteral("seconds."), motion), "lbl_Seconds", kControlLeft + 102, 51, 60,
        14);

  btn_OK = Place(new TzelFlatButton(QStringLiteral("OK"), client), "btn_OK", 232, 197, 75, 22);
  btn_Cancel =
      Place(new TzelFlatButton(QStringLiteral("Cancel"), client), "btn_Cancel", 313, 197, 75, 22);

  // Below the buttons, so every control above keeps its place.
  auto* recording = Place(new TzelTitledPanel(QStringLiteral("Recording Settings"), client),
                          "pnl_RecordingSettings", 6, 226, 382, 152);
  AddFieldLabel(recording, "lbl_RecordingKind", QStringLiteral("Record:"), 22);
  cb_RecordingKind = Place(new QComboBox(recording), "cb_RecordingKind", kControlLeft, 22, 252, 20);
  // The item index is the stored RecordingKind, 0 to 2 in this order, and FillFrom falls back to 0
  // for other numbers.
  cb_RecordingKind->addItems({QStringLiteral("Image sequence"),
                              QStringLiteral("SER video: camera frames"),
                              QStringLiteral("SER video: processed frames")});
  AddFieldLabel(recording, "lbl_RecordLimits", QStringLiteral("Stop After:"), 48);
  // Builds one limit box. Qt shows the special text in place of the number when the value equals
  // the minimum, so "no limit" depends on the range starting at 0.
  const auto limit = [&](const char* name, int x, int w, int max) {
    auto* box = Place(new QSpinBox(recording), name, x, 48, w, 20);
    box->setRange(0, max);
    box->setSpecialValueText(QStringLiteral("no limit"));
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return box;
  };
  // The stop row is packed tightly in the 382-pixel panel: frames box 124 to 204, its label from
  // 208 to 250, seconds box 252 to 328, its label from 332 to 378.
  ed_RecordFrameLimit = limit("ed_RecordFrameLimit", kControlLeft, 80, kMaxFrameLimit);
  Place(new QLabel(QStringLiteral("frames,"), recording), "lbl_Frames", kControlLeft + 84, 51, 42,
        14);
  ed_RecordSecondsLimit = limit("ed_RecordSecondsLimit", kControlLeft + 128, 76, kMaxSecondsLimit);
  Place(new QLabel(QStringLiteral("seconds"), recording), "lbl_LimitSeconds", kControlLeft + 208,
        51, 46, 14);
  // Builds one labelled SER text row. The length limit also cuts text set by code, so it applies
  // to what FillFrom loads. The fallback is a placeholder shown while the edit is empty; it is not
  // part of the text, so CopyTo then stores an empty string.
  const auto text = [&](const char* label, const char* labelName, const char* name, int y,
                        const QString& fallback) {
    AddFieldLabel(recording, labelName, QString::fromLatin1(label), y);
    auto* edit = Place(new QLineEdit(recording), name, kControlLeft, y, 252, 20);
    edit->setMaxLength(kSerTextLength);
    edit->setPlaceholderText(fallback);
    return edit;
  };
  ed_SerObserver = text("Observer:", "lbl_SerObserver", "ed_SerObserver", 74,
                        QStringLiteral("as the overlay's Author"));
  ed_SerInstrument = text("Instrument:", "lbl_SerInstrument", "ed_SerInstrument", 100,
                          QStringLiteral("the device's name"));
  ed_SerTelescope = text("Telescope:", "lbl_SerTelescope", "ed_SerTelescope", 126,
                         QStringLiteral("as the overlay's Scope Name"));

  // textChanged is emitted for setText as well as for typing, so filling the form and picking a
  // folder revalidate too. The slot takes no argument, which Qt allows for a signal that carries
  // one.
  for (QLineEdit* edit : {ed_CapturePath, ed_StillImgPrefix, ed_MotionFolderPrefix})
    connect(edit, &QLineEdit::textChanged, this, &Tfrm_CaptureSettingsDLG::ed_CapturePathChange);
  Label6->SetOnClick([this] { Label6Click(); });
  // OK goes through Confirm rather than straight to accept, so that half-typed numbers are taken
  // first. Cancel has nothing to take over and rejects directly.
  connect(btn_OK, &TzelFlatButton::clicked, this, &Tfrm_CaptureSettingsDLG::Confirm);
  connect(btn_Cancel, &TzelFlatButton::clicked, this, &Tfrm_CaptureSettingsDLG::reject);

  // The edits are still empty here and have emitted no signal, so this call is what disables OK at
  // the start.
  ed_CapturePathChange();
}

void Tfrm_CaptureSettingsDLG::FillFrom(const TOrvistaSettings& settings) {
  ed_CapturePath->setText(QString::fromStdString(settings.CapturePath));
  const int format = settings.CaptureFormat;
  // An index outside the list would leave the combo box without a selection, and CopyTo would then
  // store -1.
  cb_ImageFormat->setCurrentIndex(format >= 0 && format < cb_ImageFormat->count() ? format : 0);
  ed_StillImgPrefix->setText(QString::fromStdString(settings.StillImagePrefix));
  ed_MotionFolderPrefix->setText(QString::fromStdString(settings.MotionFolderPrefix));
  double interval = settings.SnapshotInterval;
  // Every comparison with NaN is false, so std::clamp would pass it through unchanged; it is
  // replaced beforehand. Ordinary values need only the clamp: 0 becomes 0.01 and 100000 becomes
  // 86400.
  if (std::isnan(interval)) interval = kMinInterval;
  ed_SnapshotInterval->setValue(std::clamp(interval, kMinInterval, kMaxInterval));
  const int kind = settings.RecordingKind;
  cb_RecordingKind->setCurrentIndex(kind >= 0 && kind < cb_RecordingKind->count() ? kind : 0);
  // A negative limit is shown as 0, "no limit". The upper end is enforced by the box's own range:
  // 1000000 seconds would become 864000.
  ed_RecordFrameLimit->setValue(std::max(0, settings.RecordFrameLimit));
  ed_RecordSecondsLimit->setValue(std::max(0, settings.RecordSecondsLimit));
  ed_SerObserver->setText(QString::fromStdString(settings.SerObserver));
  ed_SerInstrument->setText(QString::fromStdString(settings.SerInstrument));
  ed_SerTelescope->setText(QString::fromStdString(settings.SerTelescope));
  // Setting a text equal to the one already shown emits no textChanged, so the check is run
  // explicitly once everything is loaded.
  ed_CapturePathChange();
}

// Writes straight into the caller's record without checks of its own. It relies on FillFrom having
// selected valid combo items and on Confirm having checked the three required texts.
void Tfrm_CaptureSettingsDLG::CopyTo(TOrvistaSettings& settings) const {
  settings.CapturePath = ed_CapturePath->text().toStdString();
  settings.CaptureFormat = cb_ImageFormat->currentIndex();
  settings.StillImagePrefix = ed_StillImgPrefix->text().toStdString();
  settings.MotionFolderPrefix = ed_MotionFolderPrefix->text().toStdString();
  // Narrowing to float can land just below the minimum: 0.01 becomes about 0.0099999998. The clamp
  // in FillFrom brings it back to 0.01 the next time.
  settings.SnapshotInterval = static_cast<float>(ed_SnapshotInterval->value());
  settings.RecordingKind = cb_RecordingKind->currentIndex();
  settings.RecordFrameLimit = ed_RecordFrameLimit->value();
  settings.RecordSecondsLimit = ed_RecordSecondsLimit->value();
  settings.SerObserver = ed_SerObserver->text().toStdString();
  settings.SerInstrument = ed_SerInstrument->text().toStdString();
  settings.SerTelescope = ed_SerTelescope->text().toStdString();
}

void Tfrm_CaptureSettingsDLG::ed_CapturePathChange() {
  btn_OK->setEnabled(!IsBlankEntry(ed_CapturePath->text()) &&
                     !IsBlankEntry(ed_StillImgPrefix->text()) &&
                     !IsBlankEntry(ed_MotionFolderPrefix->text()));
}

void Tfrm_CaptureSettingsDLG::Label6Click() {
  // SetFolderChooser accepts an empty function, and calling one would throw
  // std::bad_function_call.
  if (!ChooseFolder) return;
  const QString folder = ChooseFolder(this, ed_CapturePath->text());
  // An empty answer means the user cancelled, so the old path stays. A new path needs no
  // validation call here because setText triggers it through textChanged.
  if (!folder.isEmpty()) ed_CapturePath->setText(folder);
}

// Return and Enter end here even while OK is disabled, so the base class cannot act on them. Other
// keys, Escape among them, go on to it.
void Tfrm_CaptureSettingsDLG::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Confirm();
    return;
  }
  TzelThemedDialog::keyPressEvent(event);
}

void Tfrm_CaptureSettingsDLG::Confirm() {
  // The Enter key reaches this method without passing through the button, so the disabled state
  // must be tested here as well.
  if (!btn_OK->isEnabled()) return;
  // A number still being typed counts: take it (clamped into the range) before closing.
  ed_SnapshotInterval->interpretText();
  ed_RecordFrameLimit->interpretText();
  ed_RecordSecondsLimit->interpretText();
  accept();
}

// The dialog lives on the stack for one run, and settings is touched only by the CopyTo after the
// accepted test. An empty chooseFolder is not installed, because it would replace the default
// chooser set by the constructor.
bool ExecuteCaptureSettings(TOrvistaSettings& settings, QWidget* parent,
                            TFolderChooser chooseFolder) {
  Tfrm_CaptureSettingsDLG dialog(parent);
  if (chooseFolder) dialog.SetFolderChooser(std::move(chooseFolder));
  dialog.FillFrom(settings);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.CopyTo(settings);
  return true;
}

}  // namespace orvista
