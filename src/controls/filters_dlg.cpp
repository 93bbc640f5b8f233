/*
 * Builds the filter dialog and carries the convolution kernel between its widgets, the preview and
 * the caller's handler. The widgets themselves hold the current kernel: LoadPreset writes into
 * them, and both the preview and "Apply Filter" get it back through ReadFilter, so they work on
 * the same rounded and clamped values. Loading a preset or choosing a test picture ends in
 * PreviewFilter, which filters the picture held by img_test and replaces the one in img_preview.
 * The constructor creates the widgets in steps, and the other methods need them all in place. One
 * shared instance is tracked by a QPointer, so a dialog destroyed with its owner is noticed and
 * made anew.
 */
#include "controls/filters_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <memory>

#include "controls/filter_picture_view.h"
#include "image/convolution_kernels.h"
#include "image/filter_canvas.h"
#include "theme/flat_button.h"
#include "theme/image_button.h"
#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_labels.h"
#include "theme/theme_palette.h"

namespace orvista {
namespace {

// The grid: cells of 60 x 20 pixels (room for "-100.0" beside the arrows), 63 pixels apart
// across and 24 down.
constexpr int kGridX = 8;
constexpr int kGridY = 60;
constexpr int kCellWidth = 60;
constexpr int kCellHeight = 20;
constexpr int kPitchX = 63;
constexpr int kPitchY = 24;
constexpr int kToolButtonSize = 24;
constexpr int kPictureSize = kFilterPictureSize;
constexpr int kPreviewFrameSize = 160;
// The grid ends at 8 + 4 * 63 + 60 = 320, which leaves 14 pixels before the test picture.
constexpr int kTestPictureX = 334;
// This gives 334 + 128 + 16 = 478; the 160 pixel frame then ends at 638, 8 pixels short of the
// client width of 646. Widening the grid or the pictures needs a wider dialog too.
constexpr int kPreviewFrameX = kTestPictureX + kPictureSize + 16;

// A strip behind the tool bar buttons.
class TFilterToolBarStrip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    TzelTheme::PaintTitleStrip(p, rect());
  }
};

QDoubleSpinBox* MakeNumberEdit(QWidget* parent, const char* name, int x, int y, int w, int decimals,
                               double min, double max, double value) {
  auto* edit = Place(new QDoubleSpinBox(parent), name, x, y, w, kCellHeight);
  // The order of these calls matters. QDoubleSpinBox rounds its range and value to the decimals
  // set, and clamps a value to the current range, which by default starts at 0, so a negative
  // start value set before the range would be lost.
  edit->setDecimals(decimals);
  edit->setRange(min, max);
  edit->setSingleStep(1.0);
  // A typed value outside the range is taken as the nearest bound, not thrown away.
  edit->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit->setValue(value);
  return edit;
}

// A check box or radio button without text and its caption label, which works it.
template <class Box>
Box* MakeCaptionedBox(QWidget* parent, const char* name, const char* labelName,
                      const QString& caption, int x, int y, int labelWidth,
                      TzelCaptionLabel::Mode mode) {
  auto* box = Place(new Box(parent), name, x, y, 16, 16);
  // The label starts 2 pixels right of the 16 pixel box and 1 pixel lower, which centres its 14
  // pixel height on the box.
  Place(new TzelCaptionLabel(caption, box, parent, mode), labelName, x + 18, y + 1, labelWidth, 14);
  return box;
}

}  // namespace

// The widget pointers have no initial value, so a widget may be used only after the Build step
// that creates it. A new step that reads the kernel or previews has to come after all four.
Tfrm_FiltersDLG::Tfrm_FiltersDLG(QWidget* Owner, TFilterChangeHandler OnChange)
    : TzelThemedDialog(Owner), OnFilterChange(std::move(OnChange)) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setObjectName(QStringLiteral("frm_FiltersDLG"));
  setWindowTitle(QStringLiteral("Filter Settings"));
  setModal(false);
  setFixedSize(652, 330);
  QWidget* client = Client();  // 646 x 290
  // BuildPictures shows one of these pictures straight away, so they must be loaded before it
  // runs.
  il_tests = LoadFilterTestPictures();

  BuildToolBar(client);
  BuildMatrix(client);
  BuildSettings(client);
  BuildPictures(client);
}

void Tfrm_FiltersDLG::BuildToolBar(QWidget* client) {
  // The strip is 5 * 26 + 4 = 134 wide and 28 high. The buttons start at x = 3, 29, 55, 81 and
  // 107, so the last ends at 131 and 3 pixels stay free on either side.
  auto* strip = Place(new TFilterToolBarStrip(client), "pnl_FilterToolBar", 6, 6,
                      5 * (kToolButtonSize + 2) + 4, kToolButtonSize + 4);
  struct Tool {
    // Address of the member that receives the new button, so that the loop fills the members which
    // the connections below use.
    TzelImageButton** button;
    const char* name;
    const char* hint;
    TFilterTool glyph;
    // Controls only the arrow in the glyph. The menu itself is connected separately below, so the
    // two must be kept in step.
    bool menu;
  };
  const Tool tools[] = {
      {&btn_SharpenFilter, "btn_SharpenFilter", "Sharpen Filter", TFilterTool::Sharpen, true},
      {&btn_BlurFilter, "btn_BlurFilter", "Blur Filter", TFilterTool::Blur, true},
      {&btn_EdgeEnhanceFilter, "btn_EdgeEnhanceFilter", "Edge Enhance Filter",
       TFilterTool::EdgeEnhance, false},
      {&btn_EdgeDetectFilter, "btn_EdgeDetectFilter", "Edge Detect Filter", TFilterTool::EdgeDetect,
       false},
      {&btn_EmbossFilter, "btn_EmbossFilter", "Emboss Filter", TFilterTool::Emboss, true},
  };
  int x = 3;
  for (const Tool& tool : tools) {
    const QSize glyphSize(kToolButtonSize - 4, kToolButtonSize - 4);
    *tool.button =
        Place(new TzelImageButton(FilterToolGlyph(tool.glyph, glyphSize, tool.menu), strip),
              tool.name, x, 2, kToolButtonSize, kToolButtonSize);
    (*tool.button)->setToolTip(QString::fromLatin1(tool.hint));
    x += kToolButtonSize + 2;
  }

  // The second string of each pair is the name handed to FindConvolutionPreset and must match a
  // preset there; an item with an unknown name would do nothing when chosen.
  pm_SharpenFilter = BuildMenu("pm_SharpenFilter", {{"Sharpen", "Sharpen"},
                                                    {"Sharpen Subtle", "SharpenSubtle"},
                                                    {"High Pass Filter 3x3", "HighPass3x3"},
                                                    {"High Pass Filter 5x5", "HighPass5x5"}});
  pm_BlurFilter = BuildMenu(
      "pm_BlurFilter",
      {{"Mean Value", "Mean"}, {"Gauss Blur 3x3", "Gauss3x3"}, {"Gauss Blur 5x5", "Gauss5x5"}});
  pm_EmbossFilter = BuildMenu(
      "pm_EmbossFilter",
      {{"Emboss", "Emboss"}, {"Double Sided Emboss / High Contrast", "DoubleSidedEmboss"}});

  // The menus open where the mouse is.
  connect(btn_SharpenFilter, &QAbstractButton::clicked, this,
          [this] { pm_SharpenFilter->popup(QCursor::pos()); });
  connect(btn_BlurFilter, &QAbstractButton::clicked, this,
          [this] { pm_BlurFilter->popup(QCursor::pos()); });
  connect(btn_EmbossFilter, &QAbstractButton::clicked, this,
          [this] { pm_EmbossFilter->popup(QCursor::pos()); });
  // These two buttons stand for a single preset each and load it directly, without a menu.
  connect(btn_EdgeEnhanceFilter, &QAbstractButton::clicked, this,
          [this] { LoadPresetNamed("EdgeEnhance"); });
  connect(btn_EdgeDetectFilter, &QAbstractButton::clicked, this,
          [this] { LoadPresetNamed("EdgeDetect"); });
}

// Makes one menu whose items each load a preset. The menu is a child of the dialog and is
// destroyed with it. The items keep the preset pointers, not copies of the text, so the names
// passed in must outlive the menu, as string literals do.
QMenu* Tfrm_FiltersDLG::BuildMenu(
    const char* name, std::initializer_list<std::pair<const char*, const char*>> itemsAndPresets) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QString::fromLatin1(name));
  menu->setFont(TzelTheme::Font());
  for (const auto& [caption, preset] : itemsAndPresets) {
    QAction* item = menu->addAction(QString::fromLatin1(caption));
    // The object name comes from the preset, not the caption: "Gauss Blur 3x3" becomes
    // mi_Gauss3x3.
    item->setObjectName(QStringLiteral("mi_") + QString::fromLatin1(preset));
    // The init capture is needed because C++17 does not let a lambda capture a structured binding
    // by its plain name.
    connect(item, &QAction::triggered, this, [this, preset = preset] { LoadPresetNamed(preset); });
  }
  return menu;
}

void Tfrm_FiltersDLG::BuildMatrix(QWidget* client) {
  auto* title = Place(new QLabel(QStringLiteral("Current Filter Setting"), client),
                      "lbl_CurrentFilter", kGridX, 42, 200, 14);
  TzelTheme::SetCaptionLabel(title);
  for (int row = 1; row <= 5; ++row) {
    for (int column = 1; column <= 5; ++column) {
      // Names and array places both follow row, then column: row 3, column 3 is ed_a33, stored at
      // 2 * 5 + 2 = 12 and placed at (8 + 2 * 63, 60 + 2 * 24) = (134, 108). It alone starts at 1,
      // which together with divisor 1 and bias 0 is the identity kernel.
      const QByteArray name = "ed_a" + QByteArray::number(row) + QByteArray::number(column);
      ed_a[static_cast<size_t>((row - 1) * 5 + (column - 1))] = MakeNumberEdit(
          client, name.constData(), kGridX + (column - 1) * kPitchX, kGridY + (row - 1) * kPitchY,
          kCellWidth, 1, kMatrixMin, kMatrixMax, row == 3 && column == 3 ? 1.0 : 0.0);
    }
  }
  // The start mode is set by hand: ticking rb_3x3 in BuildSettings does not toggle rb_5x5, so no
  // signal would do it. All twenty-five edits must exist by now.
  SetGridMode(false);
}

void Tfrm_FiltersDLG::BuildSettings(QWidget* client) {
  using Mode = TzelCaptionLabel::Mode;
  rb_3x3 = MakeCaptionedBox<QRadioButton>(
      client, "rb_3x3", "lbl_rb_3x3", QStringLiteral("3 x 3 matrix"), 8, 186, 90, Mode::CheckOnly);
  rb_5x5 =
      MakeCaptionedBox<QRadioButton>(client, "rb_5x5", "lbl_rb_5x5", QStringLiteral("5 x 5 matrix"),
                                     124, 186, 90, Mode::CheckOnly);
  rb_3x3->setChecked(true);
  // One connection covers both directions. The radio buttons share a parent and so exclude each
  // other: rb_5x5 reports true when it is chosen and false when rb_3x3 takes over.
  connect(rb_5x5, &QRadioButton::toggled, this, &Tfrm_FiltersDLG::SetGridMode);

  Place(new TzelFieldLabel(QStringLiteral("Divizor:"), client), "lbl_Divizor", 8, 213, 48, 14);
  ed_Divizor = MakeNumberEdit(client, "ed_Divizor", 58, 210, 80, 2, kDivisorMin, kDivisorMax, 1.0);
  Place(new TzelFieldLabel(QStringLiteral("Bias:"), client), "lbl_Bias", 156, 213, 32, 14);
  ed_Bias = MakeNumberEdit(client, "ed_Bias", 190, 210, 80, 2, kBiasMin, kBiasMax, 0.0);

  ckb_Red = MakeCaptionedBox<QCheckBox>(client, "ckb_Red", "lbl_ckb_Red",
                                        QStringLiteral("Red Channel"), 8, 238, 76, Mode::Click);
  ckb_Green =
      MakeCaptionedBox<QCheckBox>(client, "ckb_Green", "lbl_ckb_Green",
                                  QStringLiteral("Green Channel"), 108, 238, 88, Mode::Click);
  ckb_Blue = MakeCaptionedBox<QCheckBox>(client, "ckb_Blue", "lbl_ckb_Blue",
                                         QStringLiteral("Blue Channel"), 218, 238, 84, Mode::Click);
  for (QCheckBox* box : {ckb_Red, ckb_Green, ckb_Blue}) box->setChecked(true);

  // Mind the names: btn_ApplyFilter carries the caption "Preview Filter" and only previews, while
  // btn_SetFilter carries "Apply Filter" and calls the handler.
  btn_ApplyFilter = Place(new TzelFlatButton(QStringLiteral("Preview Filter"), client),
                          "btn_ApplyFilter", 8, 262, 104, 22);
  btn_SetFilter = Place(new TzelFlatButton(QStringLiteral("Apply Filter"), client), "btn_SetFilter",
                        534, 262, 104, 22);
  connect(btn_ApplyFilter, &QAbstractButton::clicked, this, &Tfrm_FiltersDLG::PreviewFilter);
  connect(btn_SetFilter, &QAbstractButton::clicked, this, &Tfrm_FiltersDLG::btn_SetFilterClick);
}

void Tfrm_FiltersDLG::BuildPictures(QWidget* client) {
  auto* title = Place(new QLabel(QStringLiteral("Test Picture"), client), "lbl_TestPicture",
                      kTestPictureX, 42, kPictureSize, 14);
  TzelTheme::SetCaptionLabel(title);
  img_test = Place(new TFilterPictureView(client), "img_test", kTestPictureX, kGridY, kPictureSize,
                   kPictureSize);
  // This is index 3, for which there is no button; after a click on one of the three buttons it
  // does not return while this dialog lives.
  img_test->SetImage(il_tests.back());  // the picture the dialog starts with

  // The three picture buttons, centred under the picture.
  const int buttonsX = kTestPictureX + (kPictureSize - 3 * 20 - 2 * 4) / 2;
  // The row starts at 334 + (128 - 60 - 8) / 2 = 364, so the buttons stand at 364, 388 and 412, 20
  // wide with gaps of 4, and leave 30 pixels of the picture's width free on each side.
  for (int i = 0; i < 3; ++i) {
    const QByteArray name = "btn_convtest" + QByteArray::number(i + 1);
    btn_convtest[static_cast<size_t>(i)] =
        Place(new TzelFlatButton(QString::number(i + 1), client), name.constData(),
              buttonsX + 24 * i, kGridY + kPictureSize + 8, 20, 20);
    connect(btn_convtest[static_cast<size_t>(i)], &QAbstractButton::clicked, this,
            [this, i] { ShowTestPicture(i); });
  }

  const int frameX = kPreviewFrameX;
  // The frame is 160 high and the picture 128, so it starts 16 pixels higher, at 44. Its hole then
  // lines up with the top of the test picture.
  const int frameY = kGridY - (kPreviewFrameSize - kPictureSize) / 2;
  auto* frame = Place(new TFilterPictureView(client), "img_previewframe", frameX, frameY,
                      kPreviewFrameSize, kPreviewFrameSize);
  frame->SetImage(FilterPreviewFrame(frame->size(), kPictureSize));
  // Must be created after the frame: sibling widgets stack in order of creation, and a frame made
  // later would cover the preview. The offset of 16 equals the margin that FilterPreviewFrame
  // leaves around the hole.
  img_preview =
      Place(new TFilterPictureView(client), "img_preview",
            frameX + (kPreviewFrameSize - kPictureSize) / 2, kGridY, kPictureSize, kPictureSize);
  // Until the first preview runs, the view shows the plain clearing colour, the same one that
  // fills the frame's hole.
  QImage blank(kPictureSize, kPictureSize, QImage::Format_RGB32);
  blank.fill(PreviewClearColour());
  img_preview->SetImage(blank);
}

QColor Tfrm_FiltersDLG::PreviewClearColour() { return theme::kBackgroundBottom; }

QDoubleSpinBox* Tfrm_FiltersDLG::MatrixEdit(int row, int column) const {
  // Rows and columns count from 1, and anything outside 1 to 5 gives a null pointer, which the
  // caller has to check. Row 2, column 4 is entry 1 * 5 + 3 = 8.
  if (row < 1 || row > 5 || column < 1 || column > 5) return nullptr;
  return ed_a[static_cast<size_t>((row - 1) * 5 + (column - 1))];
}

// Only the enabled state changes. The outer values stay in their edits, are passed over by
// ReadFilter in 3 x 3 mode and count again as soon as 5 x 5 is chosen.
void Tfrm_FiltersDLG::SetGridMode(bool fiveByFive) {
  for (int row = 1; row <= 5; ++row)
    for (int column = 1; column <= 5; ++column)
      if (row == 1 || row == 5 || column == 1 || column == 5)
        MatrixEdit(row, column)->setEnabled(fiveByFive);
}

ConvolutionFilter Tfrm_FiltersDLG::ReadFilter() const {
  ConvolutionFilter filter;
  if (rb_3x3->isChecked()) {
    // The small kernel sits in the middle of the grid, so its rows and columns 0 to 2 map to grid
    // positions 2 to 4. Its centre, entry 1 * 3 + 1 = 4, is read from ed_a33.
    filter.Size = 3;
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        filter.Matrix[static_cast<size_t>(row * 3 + column)] =
            static_cast<float>(MatrixEdit(row + 2, column + 2)->value());
  } else if (rb_5x5->isChecked()) {
    filter.Size = 5;
    // The edits are already stored row by row, in the kernel's own order, so they can be copied by
    // index.
    for (size_t i = 0; i < ed_a.size(); ++i)
      filter.Matrix[i] = static_cast<float>(ed_a[i]->value());
  }
  filter.Divisor = static_cast<float>(ed_Divizor->value());
  filter.Bias = static_cast<float>(ed_Bias->value());
  return filter;
}

void Tfrm_FiltersDLG::LoadPreset(const ConvolutionFilter& Preset) {
  // Any size other than 5 is loaded as a 3 x 3 kernel.
  const bool five = Preset.Size == 5;
  (five ? rb_5x5 : rb_3x3)->setChecked(true);
  // Ticking a radio button that is already ticked sends no signal, so the grid mode is set here in
  // either case.
  SetGridMode(five);
  if (five) {
    // The edits round to one decimal and clamp to -100 .. 100, so a preset value of 0.44 would be
    // shown, previewed and sent as 0.4.
    for (size_t i = 0; i < ed_a.size(); ++i) ed_a[i]->setValue(Preset.Matrix[i]);
  } else {
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        MatrixEdit(row + 2, column + 2)
            ->setValue(Preset.Matrix[static_cast<size_t>(row * 3 + column)]);
  }
  // Divisor and bias keep two decimals and are clamped to their own ranges; a negative bias would
  // become 0.
  ed_Divizor->setValue(Preset.Divisor);
  ed_Bias->setValue(Preset.Bias);
  for (QCheckBox* box : {ckb_Red, ckb_Green, ckb_Blue}) box->setChecked(true);
  // No value edit or channel box is connected to the preview, so it has to be started here, once
  // all the widgets hold the preset.
  PreviewFilter();
}

void Tfrm_FiltersDLG::LoadPresetNamed(const char* name) {
  // A name without a preset leaves the widgets and the preview untouched.
  if (const auto preset = FindConvolutionPreset(name)) LoadPreset(*preset);
}

void Tfrm_FiltersDLG::PreviewFilter() {
  const ConvolutionFilter filter = ReadFilter();
  // The radius is the number of pixels the kernel reaches to each side of its centre: 1 for size
  // 3, 2 for size 5. Zero marks a size that cannot be previewed.
  const int radius = filter.Size == 3 ? 1 : filter.Size == 5 ? 2 : 0;
  if (radius == 0 || !ConvolutionEnabled(filter)) return;

  // The test picture as a frame buffer, through the queue's own filter canvas.
  const QImage& picture = img_test->Image();
  const int w = picture.width();
  const int h = picture.height();
  TRGBTexture source;
  source.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    // Reading the line as 32-bit words relies on SetImage having converted the picture to RGB32.
    // The source is the unfiltered test picture, so repeated previews do not build up on each
    // other.
    const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
    // The top byte is cleared to give the texture plain 0x00RRGGBB values; it is set again when
    // the result is copied into the preview.
    for (int x = 0; x < w; ++x) source.Data()[static_cast<size_t>(y) * w + x] = line[x] & 0xFFFFFFu;
  }
  TRGBFilterCanvas canvas;
  // The canvas gets only a pointer, so source has to stay alive until the filter call below has
  // finished.
  canvas.Texture = &source;
  canvas.Filter = filter;
  canvas.RedEnabled = ckb_Red->isChecked();
  canvas.GreenEnabled = ckb_Green->isChecked();
  canvas.BlueEnabled = ckb_Blue->isChecked();
  const std::unique_ptr<TRGBTexture> result = radius == 1 ? canvas.Filter3x3() : canvas.Filter5x5();
  // Without a result the earlier preview stays on show.
  if (!result) return;

  // The border the kernel cannot reach keeps the clearing colour.
  QImage preview(w, h, QImage::Format_RGB32);
  preview.fill(PreviewClearColour());
  // Only pixels whose whole neighbourhood lies inside the picture are copied. At 128 x 128 a
  // radius of 2 covers rows and columns 2 to 125, which leaves a border two pixels wide.
  for (int y = radius; y < h - radius; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(preview.scanLine(y));
    for (int x = radius; x < w - radius; ++x)
      line[x] = 0xFF000000u | result->Data()[static_cast<size_t>(y) * w + x];
  }
  img_preview->SetImage(preview);
}

void Tfrm_FiltersDLG::btn_SetFilterClick() {
  // The kernel is read afresh from the widgets, so edits that were never previewed are sent too.
  // Unlike PreviewFilter, this does not ask ConvolutionEnabled first.
  const ConvolutionFilter filter = ReadFilter();
  if (OnFilterChange)
    OnFilterChange(filter, ckb_Red->isChecked(), ckb_Green->isChecked(), ckb_Blue->isChecked());
}

void Tfrm_FiltersDLG::ShowTestPicture(int index) {
  // The limit is the number of picture buttons, not the size of il_tests, which holds four
  // pictures.
  if (index < 0 || index >= 3) return;
  img_test->SetImage(il_tests[static_cast<size_t>(index)]);
  // If the current kernel cannot be previewed, img_preview keeps the result made from the picture
  // shown before.
  PreviewFilter();
}

namespace {
// Does not own the dialog. QPointer turns null by itself when the dialog is destroyed, which is
// what lets ShowFilterDialog make a new one.
QPointer<Tfrm_FiltersDLG> Instance;
}  // namespace

void ShowFilterDialog(QWidget* Owner, const TFilterChangeHandler& OnChange) {
  // Owner and OnChange count only when a dialog is created here; for an existing one both are
  // ignored.
  if (!Instance) Instance = new Tfrm_FiltersDLG(Owner, OnChange);
  Instance->show();
  // Showing a window that is already visible does not bring it to the front, so it is raised and
  // activated as well.
  Instance->raise();
  Instance->activateWindow();
}

Tfrm_FiltersDLG* FilterDialog() { return Instance.data(); }

}  // namespace orvista
