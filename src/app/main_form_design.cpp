// The main window's regions and controls at their positions (client coordinates of the themed
// frame), their names, captions and hints.
#include <QCheckBox>
#include <QLabel>
#include <QPainter>

#include "app/device_list_box.h"
#include "app/main_form.h"
#include "app/main_form_pictures.h"
#include "app/screen_widgets.h"
#include "theme/image_button.h"
#include "theme/option_button.h"
#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_labels.h"
#include "theme/theme_palette.h"
#include "theme/titled_panel.h"

namespace orvista {

namespace {

// Sets the tool tip and hands the same pointer back with its own type, so a call can wrap Place
// and still be assigned to a field of the concrete button or box class. The widget must not be
// null, as it is dereferenced at once.
template <class W>
W* Hinted(W* widget, const char* hint) {
  widget->setToolTip(QString::fromUtf8(hint));
  return widget;
}

// A region drawn by a picture routine: the tool column and the status and reference strips use
// the theme's panel body, the processed frame is black inside a lowered bevel.
class TRegion : public QWidget {
 public:
  enum class Look { Panel, LoweredBlack };
  TRegion(Look look, QWidget* parent) : QWidget(parent), Kind(look) {}

 protected:
  // Repaints the whole rectangle whatever part the event asks for. Qt paints child widgets after
  // their parent, so the background drawn here stays beneath the buttons, labels and picture
  // placed on the region.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The panel look is finished by the theme routine; the early return keeps the black fill and
    // the edge lines for the other look.
    if (Kind == Look::Panel) {
      TzelTheme::PaintPanel(p, rect());
      return;
    }
    p.fillRect(rect(), theme::kPictureBackground);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(theme::kBarDark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(theme::kButtonBorder);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  }

 private:
  // Set once by the constructor and read at each paint; a region does not change its look later.
  Look Kind;
};

// A white bold label over the processed frame that lets the mouse through to the picture. The
// font is a little smaller and tighter than the window's, so the captions end before the values
// at x 80.
QLabel* FrameLabel(const QString& text, const char* name, int x, int y, int w, QWidget* parent) {
  // Position and width come from the caller in the parent's coordinates, while the height is fixed
  // at 14, which fits the 16 pixel row step used for the peak rows.
  auto* label = Place(new QLabel(text, parent), name, x, y, w, 14);
  TzelTheme::SetOverlayLabel(label);
  // The font is copied back after the theme call, so the size, weight and spacing below are
  // changes on top of whatever that call left in place. Calling the theme afterwards could undo
  // them.
  QFont font = label->font();
  font.setPixelSize(10);
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  label->setFont(font);
  label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  return label;
}

}  // namespace

void Tfrm_MainForm::BuildDecorations() {
  // The caption; start-up appends the setup engine's version.
  lbl_VersionNumber = new QLabel(QStringLiteral("build number: "));
  lbl_VersionNumber->setObjectName(QStringLiteral("lbl_VersionNumber"));
  QFont italic = lbl_VersionNumber->font();
  italic.setItalic(true);
  lbl_VersionNumber->setFont(italic);
  TzelTheme::SetOverlayLabel(lbl_VersionNumber);
  // The label is measured last because its size depends on the text and on the italic font set
  // above.
  lbl_VersionNumber->adjustSize();
  Frame().AddToTopBar(lbl_VersionNumber, QPoint(760, 5));

  auto* logo = Place(new QLabel(Client()), "img_theme_logo", 783, 0, 154, 56);
  // The picture is drawn at exactly the label's 154 x 56, so it is neither cropped nor surrounded
  // by a gap.
  logo->setPixmap(DrawLogoPicture(QSize(154, 56)));
  // lbl_Status in the bottom bar belongs to the status line (status_line.h).
}

// Positions from here on are relative to the strip, not to the window. Neighbours are placed by
// hand: the device caption starts at 3 and is 89 wide, so it ends at 92 where the refresh button
// begins. Widening one control means moving those to its right.
void Tfrm_MainForm::BuildCaptureStrip() {
  pnl_CaptureSettings =
      Place(new TzelTitledPanel(QStringLiteral("Capture Device & Capture Settings"), Client()),
            "pnl_CaptureSettings", 5, 4, 688, 56);
  QWidget* strip = pnl_CaptureSettings;
  Place(new TzelFieldLabel(QStringLiteral("Capture Device:"), strip), "lbl_CaptureDevice", 3, 24,
        89, 14);
  btn_RefreshDevices = Hinted(
      Place(new TzelImageButton(TzelGlyph::Refresh, strip), "btn_RefreshDevices", 92, 21, 19, 19),
      "Refresh Devices List");
  cb_Devices = Hinted(Place(new TzelDeviceListBox(strip), "cb_Devices", 114, 21, 216, 19),
                      "Change the capturing driver and/or device");
  btn_CaptureSource = Hinted(
      Place(new TzelImageButton(TzelGlyph::Settings, strip), "btn_CaptureSource", 338, 20, 32, 32),
      "Adjust capture device image settings");
  btn_CaptureFormat = Hinted(
      Place(new TzelImageButton(TzelGlyph::Format, strip), "btn_CaptureFormat", 374, 20, 32, 32),
      "Select capturing format");

  // The four option buttons form two rows of height 14, at y 21 and y 35, so the second row begins
  // exactly where the first ends.
  btn_ShowCaptureWindow = Hinted(Place(new TzelOptionButton(QStringLiteral("Preview Wnd"), strip),
                                       "btn_ShowCaptureWindow", 464, 21, 80, 14),
                                 "Show/Hide Preview Window");
  btn_FrameInformation = Hinted(Place(new TzelOptionButton(QStringLiteral("Frame Info"), strip),
                                      "btn_FrameInformation", 543, 21, 80, 14),
                                "Display Frame Information, such as Focus Factor");
  btn_PerformanceCounters =
      Hinted(Place(new TzelOptionButton(QStringLiteral("Perf Counters"), strip),
                   "btn_PerformanceCounters", 464, 35, 80, 14),
             "Show/Hide Performance Counters Window");
  btn_UseSIMD =
      Hinted(Place(new TzelOptionButton(QStringLiteral("Use SIMD"), strip), "btn_UseSIMD", 543, 35,
                   80, 14),
             "Toggle usage of SIMD instructions (parallel execution for faster processing)");
  // These two start checked and the other two are left as constructed. The checked frame
  // information button agrees with BuildProcessedFrame, which leaves the focus factor labels
  // unhidden.
  btn_ShowCaptureWindow->setChecked(true);
  btn_FrameInformation->setChecked(true);

  btn_help = Hinted(Place(new TzelImageButton(TzelGlyph::Help, strip), "btn_help", 640, 20, 32, 32),
                    "Consult Online Documentation");
}

// Creation order matters here: Qt stacks later siblings above earlier ones, so the picture comes
// first, then the guides, the marks, and last the labels. Creating the picture later would cover
// the others.
void Tfrm_MainForm::BuildProcessedFrame() {
  pnl_Processed =
      Place(new TRegion(TRegion::Look::LoweredBlack, Client()), "pnl_Processed", 229, 76, 642, 482);
  // The frame of any size is shown in the 640 x 480 picture through the view's mapping.
  img_screen = new TScreenImage(Queue.Screen(), ScreenMapping, "img_screen", pnl_Processed);
  // The panel is 642 x 482 and the picture 640 x 480 at offset 1, which leaves a one pixel margin
  // on each side. The guides layer takes the same rectangle and the same mapping, so both must be
  // changed together.
  img_screen->setGeometry(1, 1, 640, 480);
  // The guides lie over the picture; the mouse goes through them to the picture below.
  img_overlay = new TGuidesLayer(ScreenMapping, "img_overlay", pnl_Processed);
  img_overlay->setGeometry(1, 1, 640, 480);
  img_overlay->hide();

  img_target = new TMarkerPicture(TMarkerKind::Target, "img_target", pnl_Processed);
  img_tracker = new TMarkerPicture(TMarkerKind::Tracker, "img_tracker", pnl_Processed);
  img_marker = new TMarkerPicture(TMarkerKind::Selection, "img_marker", pnl_Processed);
  // An explicitly hidden child stays hidden when its parent is shown, so these two marks wait for
  // their own show call, while the selection mark appears with the window.
  img_target->hide();
  img_tracker->hide();
  // Until the pointer comes over the picture the mark waits in its middle.
  img_marker->move(img_screen->x() + 320 - 32, img_screen->y() + 240 - 32);

  lbl_FocusFactor_Caption = FrameLabel(QStringLiteral("Focus Factor:"), "lbl_FocusFactor_Caption",
                                       8, 8, 72, pnl_Processed);
  lbl_FocusFactor = FrameLabel(QStringLiteral("0"), "lbl_FocusFactor", 80, 8, 80, pnl_Processed);
  // The names and captions are parallel arrays indexed by colour in the order red, green, blue;
  // the label fields filled below follow the same order.
  static constexpr const char* kPeakCaptionNames[3] = {
      "lbl_Peak_Red_Caption", "lbl_Peak_Green_Caption", "lbl_Peak_Blue_Caption"};
  static constexpr const char* kPeakNames[3] = {"lbl_Peak_Red", "lbl_Peak_Green", "lbl_Peak_Blue"};
  const QString captions[3] = {QStringLiteral("Red Peak:"), QStringLiteral("Green Peak:"),
                               QStringLiteral("Blue Peak:")};
  // Rows continue the 16 pixel step below the focus factor at y 8: index 0 gives 24, index 1 gives
  // 40 and index 2 gives 56. Captions span x 8 to 80 and the values start at 80.
  for (int i = 0; i < 3; ++i) {
    lbl_Peak_Caption[i] =
        FrameLabel(captions[i], kPeakCaptionNames[i], 8, 24 + 16 * i, 72, pnl_Processed);
    lbl_Peak[i] =
        FrameLabel(QStringLiteral("0/0"), kPeakNames[i], 80, 24 + 16 * i, 80, pnl_Processed);
    lbl_Peak_Caption[i]->hide();
    lbl_Peak[i]->hide();
  }

  // The zoom in the picture's top right corner.
  lbl_Zoom = FrameLabel(QStringLiteral("Fit 100%"), "lbl_Zoom", 561, 8, 72, pnl_Processed);
  // Right alignment keeps the end of the text fixed at x 633, 8 pixels short of the picture's edge
  // at 641, so a longer zoom text grows to the left.
  lbl_Zoom->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Centred across the panel: 41 pixels on the left, 560 for the label and 41 on the right make
  // 642. Word wrap lets a long message continue on a second line instead of being cut at the
  // label's width.
  lbl_CaptureError = Place(new QLabel(pnl_Processed), "lbl_CaptureError", 41, 96, 560, 38);
  lbl_CaptureError->setWordWrap(true);
  TzelTheme::SetCaptureErrorLabel(lbl_CaptureError);
  QFont errorFont = lbl_CaptureError->font();
  errorFont.setPixelSize(16);
  lbl_CaptureError->setFont(errorFont);
  // Even while a message is shown, clicks and moves reach what lies below it.
  lbl_CaptureError->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  lbl_CaptureError->hide();
}

void Tfrm_MainForm::BuildPreviewPanel() {
  // The panel's rectangle is in client coordinates, whereas the label's rectangle below is
  // relative to this panel, its parent. The two constants are therefore not interchangeable.
  pnl_Capture =
      Place(new TzelTitledPanel(QStringLiteral("Captured Frame"), Client()), "pnl_Capture",
            kPreviewShown.x(), kPreviewShown.y(), kPreviewShown.width(), kPreviewShown.height());
  // Behind the preview rectangle; a running preview covers it.
  auto* nothing =
      Place(new QLabel(QStringLiteral("Nothing to look at... No Device Initialized"), pnl_Capture),
            "lbl_NoDevice", kPreviewRect.x(), kPreviewRect.y(), kPreviewRect.width(),
            kPreviewRect.height());
  nothing->setAlignment(Qt::AlignCenter);
}

// The column starts at x 871, where the processed frame ends (229 + 642), and shares its top at
// 76. Its large buttons are 32 high and follow one another every 40 pixels.
void Tfrm_MainForm::BuildToolColumn() {
  pnl_sidepnl = Place(new TRegion(TRegion::Look::Panel, Client()), "pnl_sidepnl", 871, 76, 50, 376);
  QWidget* column = pnl_sidepnl;
  shp_Record = new TRecordIndicator("shp_Record", column);
  shp_Record->move(8, 8);
  btn_CaptureSettings = Hinted(
      Place(new TzelImageButton(TzelGlyph::Settings, column), "btn_CaptureSettings", 8, 48, 32, 32),
      "Capture Settings (format type, capture path, motion settings)");
  btn_Capture = Hinted(
      Place(new TzelImageButton(TzelGlyph::CaptureFrame, column), "btn_Capture", 8, 88, 32, 32),
      "Capture Frame");
  btn_MotionCapturePlay = Hinted(Place(new TzelImageButton(TzelGlyph::Record, column),
                                       "btn_MotionCapturePlay", 8, 128, 32, 32),
                                 "Start Sequence Recording");
  // Shares its rectangle with the start button, so the two are alternatives: code that shows one
  // has to hide the other. With both visible, this one covers the start button because it is
  // created later.
  btn_MotionCaptureStop = Hinted(
      Place(new TzelImageButton(TzelGlyph::Stop, column), "btn_MotionCaptureStop", 8, 128, 32, 32),
      "Stop Sequence Recording");
  // The box ends at x 20, where its button begins, and both are centred on the same line: 176 + 8
  // and 170 + 14 are both 184. The pair below does the same at 221.
  ckb_CaptureTexts = Hinted(Place(new QCheckBox(column), "ckb_CaptureTexts", 4, 176, 16, 16),
                            "Display/hide automated texts");
  btn_CaptureTexts = Hinted(
      Place(new TzelImageButton(TzelGlyph::Texts, column), "btn_CaptureTexts", 20, 170, 28, 28),
      "Set automated texts");
  ckb_Overlay = Hinted(Place(new QCheckBox(column), "ckb_Overlay", 4, 213, 16, 16),
                       "Display/hide alignment helpers");
  // The 24 x 24 picture leaves 2 pixels on each side of the 28 x 28 button. It carries the same
  // hint as the check box beside it.
  Image12 = Hinted(Place(new TzelImageButton(DrawGuidesPicture(QSize(24, 24)), column), "Image12",
                         20, 207, 28, 28),
                   "Display/hide alignment helpers");
  lbl_TargetView =
      Place(new QLabel(QStringLiteral("Target"), column), "lbl_TargetView", 5, 316, 44, 14);
  TzelTheme::SetCaptionLabel(lbl_TargetView);
  lbl_TargetView->hide();
  img_targetview = new TTemplateView("img_targetview", column);
  // The view ends at y 372, just inside the column's height of 376, so there is no room for a
  // taller one without enlarging the column.
  img_targetview->setGeometry(5, 332, 40, 40);
}

// The strip continues the processed frame downwards: same x and width, and y 558 is 76 + 482.
// Moving or resizing that panel means adjusting this one.
void Tfrm_MainForm::BuildStatusStrip() {
  pnl_status = Place(new TRegion(TRegion::Look::Panel, Client()), "pnl_status", 229, 558, 642, 20);
  Place(new TzelFieldLabel(QStringLiteral("Captured Frames:"), pnl_status),
        "lbl_caption_FrameCount", 6, 3, 98, 14);
  lbl_FrameCount = Place(new QLabel(pnl_status), "lbl_FrameCount", 104, 3, 64, 14);
  Place(new TzelFieldLabel(QStringLiteral("Capture Dir:"), pnl_status), "lbl_caption_CapturePath",
        176, 3, 68, 14);
  // Created empty; btn_CaptureSettingsClick writes the capture path here when the settings dialog
  // reports success. The label takes the rest of the strip, from 244 to 636 of 642.
  lbl_CapturePath = Place(new QLabel(pnl_status), "lbl_CapturePath", 244, 3, 392, 14);
}

void Tfrm_MainForm::BuildReferenceStrip() {
  pnl_correctionframes =
      Place(new TRegion(TRegion::Look::Panel, Client()), "pnl_correctionframes", 8, 556, 213, 40);
  // The order of names and hints must match the values of TReferenceKind, because the loop index
  // is cast to that type to choose the picture. Reordering one alone would put a wrong picture or
  // hint on a button.
  static constexpr const char* kNames[4] = {"btn_CaptureDarkFrame", "btn_CaptureBiasFrame",
                                            "btn_CaptureFlatFrame",
                                            "btn_CaptureSecondaryDarkFrame"};
  static constexpr const char* kHints[4] = {"Capture Dark Frame", "Capture Bias Frame",
                                            "Capture Flat Frame", "Capture Secondary Dark Frame"};
  // Buttons are 32 wide in steps of 40, so they start at 8, 48, 88 and 128. The index in
  // ReferenceButtons is thus also the reference kind.
  for (int i = 0; i < 4; ++i) {
    ReferenceButtons[i] = Hinted(
        Place(new TzelImageButton(DrawReferencePicture(static_cast<TReferenceKind>(i), false),
                                  pnl_correctionframes),
              kNames[i], 8 + 40 * i, 4, 32, 32),
        kHints[i]);
  }
}

}  // namespace orvista
