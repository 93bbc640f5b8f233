/*
 * Builds a 560 x 420 sample window that shows the themed widgets side by side in different states:
 * checked, disabled, selected, partly filled. Nearly every control goes through Place, which names
 * it and sets a fixed rectangle, and its parent is either the client area or one of the panels on
 * it. Controls stored in members can be driven directly; the others can be found by object name.
 * The one action wired up here is the click counter on the browse link.
 */
#include "theme_demo_form.h"

namespace orvista::test {

namespace {

// Returns the widget with its own type, so creating, placing and storing it fit in one expression.
// The rectangle is in the parent's coordinates, so moving a panel moves its contents with it.
template <class W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

}  // namespace

TThemeDemoForm::TThemeDemoForm() {
  setWindowTitle(QStringLiteral("Theme Demo"));
  resize(560, 420);
  QWidget* client = Client();

  // Created without a parent, unlike the other controls, because it goes to the frame's top bar
  // and not to the client area.
  auto* version = new QLabel(QStringLiteral("build number: 1.0.0.0"));
  QFont italic = version->font();
  italic.setItalic(true);
  version->setFont(italic);
  // Has to follow setFont, so that the label is sized for the italic text.
  version->adjustSize();
  Frame().AddToTopBar(version, QPoint(400, 5));

  // Device strip: a titled panel with the device list, image buttons and the option buttons.
  auto* strip =
      Place(new TzelTitledPanel(QStringLiteral("Capture Device & Capture Settings"), client),
            "pnl_CaptureSettings", 5, 4, 544, 56);
  Place(new TzelFieldLabel(QStringLiteral("Capture Device:"), strip), "lbl_CaptureDevice", 6, 24,
        92, 14);
  Place(new TzelImageButton(TzelGlyph::Refresh, strip), "btn_RefreshDevices", 98, 21, 19, 19);
  cb_Devices = Place(new QComboBox(strip), "cb_Devices", 120, 21, 186, 19);
  // Adding items to an empty combo box makes the first one current, so "Desktop Window" is shown.
  cb_Devices->addItems({QStringLiteral("Desktop Window"), QStringLiteral("Sky Simulator")});
  Place(new TzelImageButton(TzelGlyph::Settings, strip), "btn_CaptureSource", 312, 18, 32, 32);
  Place(new TzelImageButton(TzelGlyph::Format, strip), "btn_CaptureFormat", 346, 18, 32, 32);
  // The four option buttons form a 2 x 2 block: columns at 382 and 461, rows at 21 and 35. A row
  // is 14 high, so the second starts right where the first ends.
  btn_ShowCaptureWindow = Place(new TzelOptionButton(QStringLiteral("Preview Wnd"), strip),
                                "btn_ShowCaptureWindow", 382, 21, 80, 14);
  btn_FrameInformation = Place(new TzelOptionButton(QStringLiteral("Frame Info"), strip),
                               "btn_FrameInformation", 461, 21, 80, 14);
  btn_PerformanceCounters = Place(new TzelOptionButton(QStringLiteral("Perf Counters"), strip),
                                  "btn_PerformanceCounters", 382, 35, 80, 14);
  btn_UseSIMD = Place(new TzelOptionButton(QStringLiteral("Use SIMD"), strip), "btn_UseSIMD", 461,
                      35, 80, 14);
  // Leaves the block with two buttons checked, one untouched and one disabled, so these looks can
  // be compared next to each other.
  btn_ShowCaptureWindow->setChecked(true);
  btn_FrameInformation->setChecked(true);
  btn_UseSIMD->setEnabled(false);

  // A control panel: check box with its caption label, a number box, a track bar.
  auto* panel = Place(new TzelTitledPanel(QStringLiteral("Signal Enhancement"), client),
                      "pnl_SignalEnhancement", 5, 68, 216, 150);
  Place(new TzelImageButton(TzelGlyph::Open, panel), "btn_pnl_signalenhancement_open", 198, 0, 16,
        16);
  // The box carries no text of its own. Its caption is a separate label that takes the box as an
  // argument, so the box has to be created first.
  auto* ckb_SubtractDark = Place(new QCheckBox(panel), "ckb_SubstractDarkFrame", 8, 24, 16, 16);
  Place(new TzelCaptionLabel(QStringLiteral("Subtract Dark Frame"), ckb_SubtractDark, panel),
        "lbl_ckb_SubstractDarkFrame", 28, 25, 180, 14);
  ckb_SubtractDark->setChecked(true);
  ckb_StackFrames = Place(new QCheckBox(panel), "ckb_StackFrames", 8, 44, 16, 16);
  lbl_ckb_StackFrames =
      Place(new TzelCaptionLabel(QStringLiteral("Stack Frames"), ckb_StackFrames, panel),
            "lbl_ckb_StackFrames", 28, 45, 180, 14);
  lbl_Count =
      Place(new TzelFieldLabel(QStringLiteral("Count:"), panel), "lbl_Count", 28, 68, 60, 14);
  ed_StackCount = Place(new QSpinBox(panel), "ed_StackCount", 100, 64, 60, 20);
  // A new spin box starts at 0, so this range also lifts the value to 1.
  ed_StackCount->setRange(1, 20);
  Place(new TzelFieldLabel(QStringLiteral("Amplification:"), panel), "lbl_Amplification", 28, 92,
        80, 14);
  trk_StackAmplitude =
      Place(new QSlider(Qt::Horizontal, panel), "trk_StackAmplitude", 28, 108, 140, 20);
  trk_StackAmplitude->setRange(1, 20);
  // Matches the "4X" written by hand in the label below; nothing in this constructor connects the
  // two, so change both together.
  trk_StackAmplitude->setValue(4);
  lbl_StackAmplitude =
      Place(new QLabel(QStringLiteral("4X"), panel), "lbl_StackAmplitude", 176, 110, 30, 14);
  auto* ckb_Min = Place(new QCheckBox(panel), "ckb_StackMinimum", 28, 130, 16, 16);
  ckb_Min->setEnabled(false);
  // Disabled separately from its box: both are children of the panel, and Qt passes the disabled
  // state only from parent to child.
  Place(new TzelCaptionLabel(QStringLiteral("Use the Minimum Value"), ckb_Min, panel),
        "lbl_ckb_StackMinimum", 48, 131, 150, 14)
      ->setEnabled(false);

  // Capture settings: edits, a link label, a number box with decimals, radio buttons.
  auto* settings =
      Place(new TzelTitledPanel(QStringLiteral("Still Image Capture Settings"), client),
            "pnl_StillSettings", 229, 68, 320, 150);
  Place(new TzelFieldLabel(QStringLiteral("Capture Path:"), settings), "lbl_CapturePath", 8, 26,
        100, 14);
  ed_CapturePath = Place(new QLineEdit(QStringLiteral("/home/observer/Pictures"), settings),
                         "ed_CapturePath", 110, 22, 142, 20);
  lbl_Browse = Place(new TzelLinkLabel(QStringLiteral("Browse..."), settings), "lbl_Browse", 258,
                     25, 56, 14);
  // Counts the click instead of opening a dialog, so a test can check that the link reacts.
  lbl_Browse->SetOnClick([this] { ++BrowseClicks; });
  Place(new TzelFieldLabel(QStringLiteral("File Name Prefix:"), settings), "lbl_Prefix", 8, 52, 100,
        14);
  Place(new QLineEdit(QStringLiteral("Jupiter"), settings), "ed_StillImgPrefix", 110, 48, 142, 20);
  Place(new TzelFieldLabel(QStringLiteral("Snapshot Interval:"), settings), "lbl_Interval", 8, 78,
        100, 14);
  ed_SnapshotInterval = Place(new QDoubleSpinBox(settings), "ed_SnapshotInterval", 110, 74, 90, 20);
  // With the default two decimals, 0.01 is the smallest positive value the box can hold. The upper
  // end is one day in seconds, 24 * 3600.
  ed_SnapshotInterval->setRange(0.01, 86400);
  ed_SnapshotInterval->setValue(5.0);
  Place(new QLabel(QStringLiteral("seconds."), settings), "lbl_Seconds", 206, 78, 60, 14);
  radio_Red = Place(new QRadioButton(settings), "radio_Red", 8, 104, 16, 16);
  Place(new TzelCaptionLabel(QStringLiteral("Red Channel"), radio_Red, settings), "lbl_radio_Red",
        26, 105, 80, 14);
  radio_Green = Place(new QRadioButton(settings), "radio_Green", 110, 104, 16, 16);
  Place(new TzelCaptionLabel(QStringLiteral("Green Channel"), radio_Green, settings),
        "lbl_radio_Green", 128, 105, 90, 14);
  // Radio buttons with the same parent exclude each other, so checking green later would uncheck
  // this one. Giving one of them another parent would break that.
  radio_Red->setChecked(true);
  // This check box draws its own text, unlike the ones above that use a caption label, so both
  // forms appear.
  auto* box = Place(new QCheckBox(QStringLiteral("Apply to All Channels"), settings),
                    "ckb_AllColors", 8, 126, 200, 18);
  box->setChecked(true);

  // A report list, a progress bar, a tool column and the dialog buttons.
  lst_setup = Place(new QListWidget(client), "lst_setup", 5, 226, 300, 110);
  lst_setup->addItems({QStringLiteral("Copy program files"), QStringLiteral("Write setup record"),
                       QStringLiteral("Create shortcuts")});
  // Rows count from 0, so this selects "Write setup record", the middle entry, with an unselected
  // row on either side.
  lst_setup->setCurrentRow(1);
  Place(new TzelFieldLabel(QStringLiteral("Overall Progress:"), client), "lbl_Progress", 5, 344,
        100, 14);
  pbar_setup = Place(new QProgressBar(client), "pbar_setup", 110, 342, 195, 16);
  // The default range is 0 to 100, so the bar is 60% full.
  pbar_setup->setValue(60);

  // The order here is the order on screen, left to right and then down.
  const std::pair<TzelGlyph, const char*> tools[] = {
      {TzelGlyph::Record, "btn_Record"},
      {TzelGlyph::Stop, "btn_StopRecording"},
      {TzelGlyph::CaptureFrame, "btn_Capture"},
      {TzelGlyph::Texts, "btn_CaptureTexts"},
      {TzelGlyph::Help, "btn_help"},
      {TzelGlyph::ArrowUp, "btn_red_up"},
      {TzelGlyph::ArrowLeft, "btn_red_left"},
      {TzelGlyph::ArrowRight, "btn_red_right"},
      {TzelGlyph::ArrowDown, "btn_red_down"},
      {TzelGlyph::Bullet, "img_smallbullet"},
  };
  int x = 313;
  int y = 226;
  for (const auto& [glyph, name] : tools) {
    Place(new TzelImageButton(glyph, client), name, x, y, 32, 32);
    x += 40;
    // Six buttons fit in a row: x runs 313, 353, 393, 433, 473, 513, and the next step, 553,
    // passes 520 and wraps. The ten tools thus fill one row at y 226 and four places at y 266,
    // ending at 298, clear of the dialog buttons at 342.
    if (x > 520) {
      x = 313;
      y += 40;
    }
  }

  // The three dialog buttons stand 8 pixels apart (313 + 72 + 8 = 393) and the last ends at 473 +
  // 76 = 549, in line with the right edge of the panels above.
  btn_OK = Place(new TzelFlatButton(QStringLiteral("OK"), client), "btn_OK", 313, 342, 72, 20);
  btn_Cancel =
      Place(new TzelFlatButton(QStringLiteral("Cancel"), client), "btn_Cancel", 393, 342, 72, 20);
  Place(new TzelFlatButton(QStringLiteral("Reset Values"), client), "btn_Reset", 473, 342, 76, 20)
      ->setEnabled(false);
}

}  // namespace orvista::test
