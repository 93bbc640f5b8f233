// The convolution filter dialog under a real X server, driven with real mouse and key events and
// reporting to a real processing queue: start values, the presets from the tool bar and its
// menus, the grid modes, what "Apply Filter" sends and what the queue then does with a frame, the
// preview against an independent computation, the test pictures, and the single hidden instance.
#include "controls/filters_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/filter_picture_generator.h"
#include "controls/filter_picture_view.h"
#include "theme/flat_button.h"
#include "theme/image_button.h"
#include "theme/themed_window.h"
#include "queue_fixture.h"

namespace orvista {
namespace {

// Drives the filter dialog through synthetic mouse and key events and checks what comes out at
// three places: the filters handed to its handler, the preview image and a frame passed through
// the processing queue. The fixture opens the dialog with a handler that stores the arguments as a
// Sent in Reports and then gives the same filter to the queue. Tests set the widgets with Choose,
// Click and TypeInto, then compare Reports with a kernel, the preview with Expected, or
// ScreenPixel after DeliverImpulse. Choosing a preset previews but does not send; sending takes a
// click on btn_SetFilter.
struct Sent {
  ConvolutionFilter Filter;
  bool Red, Green, Blue;
};

// The eleven presets as the user reaches them: the tool bar button, and the menu item's caption
// for the buttons that open a menu.
struct PresetRoute {
  const char* button;
  const char* menu;     // nullptr: the button applies its preset directly
  const char* caption;  // menu item
  const char* preset;
};
// Find looks up the first two columns as object names and Choose compares the third with the
// action text, so a renamed widget or a reworded menu item must be changed here too. The number of
// rows is also the number of reports the test of all presets expects.
const PresetRoute kRoutes[] = {
    {"btn_SharpenFilter", "pm_SharpenFilter", "Sharpen", "Sharpen"},
    {"btn_SharpenFilter", "pm_SharpenFilter", "Sharpen Subtle", "SharpenSubtle"},
    {"btn_SharpenFilter", "pm_SharpenFilter", "High Pass Filter 3x3", "HighPass3x3"},
    {"btn_SharpenFilter", "pm_SharpenFilter", "High Pass Filter 5x5", "HighPass5x5"},
    {"btn_BlurFilter", "pm_BlurFilter", "Mean Value", "Mean"},
    {"btn_BlurFilter", "pm_BlurFilter", "Gauss Blur 3x3", "Gauss3x3"},
    {"btn_BlurFilter", "pm_BlurFilter", "Gauss Blur 5x5", "Gauss5x5"},
    {"btn_EdgeEnhanceFilter", nullptr, nullptr, "EdgeEnhance"},
    {"btn_EdgeDetectFilter", nullptr, nullptr, "EdgeDetect"},
    {"btn_EmbossFilter", "pm_EmbossFilter", "Emboss", "Emboss"},
    {"btn_EmbossFilter", "pm_EmbossFilter", "Double Sided Emboss / High Contrast",
     "DoubleSidedEmboss"},
};
// The std::string parameter makes the comparison one of contents, not of pointers. An unknown
// preset throws instead of returning some default route, so a misspelt name fails the test at
// once.
const PresetRoute& Route(const std::string& preset) {
  for (const PresetRoute& r : kRoutes)
    if (preset == r.preset) return r;
  throw std::logic_error("no route to " + preset);
}

// An unknown name makes value() throw, which ends the test there rather than comparing against an
// empty kernel.
ConvolutionFilter Preset(const char* name) {
  ConvolutionFilter f = FindConvolutionPreset(name).value();
  f.Name = "";  // the dialog sends what its widgets hold, which has no name
  return f;
}

// Reads the scan line as 32-bit pixels, so the image must have a 32-bit format and x and y must
// lie inside it; nothing is checked here. The mask drops the top byte, so two pixels that differ
// only in alpha compare equal.
uint32_t Rgb(const QImage& image, int x, int y) {
  return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x] & 0xFFFFFFu;
}

// One pixel of a filtered picture, computed here the plain way: the weighted sum of the
// neighbours in double precision, rounded to a float, divided, the bias added, clamped and
// rounded half to even; an unticked channel keeps its value.
uint32_t Expected(const QImage& picture, const ConvolutionFilter& f, int x, int y,
                  std::array<bool, 3> rgb) {
  // The radius is 1 for a 3 x 3 kernel and 2 for a 5 x 5 one. Callers must keep x and y at least
  // that far from the picture's edges, because the loops below read the neighbours without a
  // bounds check.
  const int r = f.Size / 2;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int shift = 16 - 8 * c;  // red, green, blue
    uint32_t v = (Rgb(picture, x, y) >> shift) & 0xFF;
    if (rgb[static_cast<size_t>(c)]) {
      // The kernel is laid over the picture unmirrored: the entry at row dy + r, column dx + r
      // weights the pixel at (x + dx, y + dy). With size 3, dy = -1 and dx = 1 give index 0 * 3 +
      // 2 = 2, the top right entry.
      double sum = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          sum += f.Matrix[static_cast<size_t>((dy + r) * f.Size + dx + r)] *
                 static_cast<double>((Rgb(picture, x + dx, y + dy) >> shift) & 0xFF);
      // The casts fix where precision is lost: the sum is narrowed to float, division and bias run
      // in double, and the result is narrowed again. Moving a cast can shift a value lying near a
      // half to the other side and change the rounded pixel by one.
      const float q =
          static_cast<float>(static_cast<double>(static_cast<float>(sum)) / f.Divisor + f.Bias);
      // A sum of 1000 under a divisor of 9 gives 111.11 and so 111; 300 is cut to 255 and -4
      // becomes 0. With the default rounding mode 2.5 goes to 2 and 3.5 to 4. A NaN fails q >= 0
      // and also ends as 0.
      v = q >= 0 ? static_cast<uint32_t>(std::nearbyint(std::min(q, 255.0f))) : 0;
    }
    out |= v << shift;
  }
  return out;
}

// The base class supplies the queue, the frame source, the switches and the screen pixels used
// below. Every test built on this fixture starts with a freshly opened dialog, since the previous
// one was destroyed along with its owner.
class FiltersDialog : public test::QueueFixture {
 protected:
  void SetUp() override {
    Owner.setWindowTitle(QStringLiteral("Orvista"));
    Owner.resize(700, 500);
    Owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
    // The dialog keeps the handler of the opening that created it, so this one stays in force for
    // the whole test even if ShowFilterDialog is called again. The report is stored before the
    // queue is told, and Reports.back() is therefore the filter the queue got last.
    ShowFilterDialog(&Owner, [this](const ConvolutionFilter& f, bool r, bool g, bool b) {
      Reports.push_back({f, r, g, b});
      Queue.SetConvolutionFilter(f, r, g, b);
    });
    Dlg = FilterDialog();
    ASSERT_NE(Dlg, nullptr);
    // Key events and focus changes need an active window. Without this wait TypeInto could time
    // out waiting for the focus on a slow display.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dlg));
  }

  // Searches the children of the dialog by object name and type. ASSERT cannot be used in a
  // function that returns a value, so a failed search is recorded and null is returned; callers
  // that use the pointer without a check will crash on a wrong name.
  template <class W = QWidget>
  W* Find(const char* name) const {
    auto* w = Dlg->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Without a position the click lands in the centre of the widget. Mind the names of two buttons:
  // btn_ApplyFilter is captioned "Preview Filter" and only redraws the preview, while
  // btn_SetFilter is captioned "Apply Filter" and calls the handler.
  void Click(const char* name) { QTest::mouseClick(Find(name), Qt::LeftButton); }
  // Returned by value, so a test can hold on to an earlier preview and compare it with a later
  // one; QImage shares its pixels until one of the copies is written to.
  QImage Preview() const { return Dlg->img_preview->Image(); }

  // Presses the preset's tool bar button with the mouse on it and picks its menu item.
  void Choose(const char* preset) {
    // An ASSERT further down leaves only this helper, not the calling test. After a failed menu
    // step the test goes on with the old widget values, so the first reported failure is the one
    // to look at.
    const PresetRoute& route = Route(preset);
    auto* button = Find<QAbstractButton>(route.button);
    // The synthetic click is delivered to the button without moving the pointer. The pointer has
    // to be placed first, because the menu's position is compared with QCursor::pos() below.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton);
    if (route.menu == nullptr) return;
    auto* menu = Find<QMenu>(route.menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); })) << route.menu;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(menu->pos(), QCursor::pos()) << "the menu opens at the mouse";
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromLatin1(route.caption)) item = a;
    ASSERT_NE(item, nullptr) << route.caption;
    // actionGeometry is in the menu's own coordinates, which is what mouseClick expects. The click
    // goes through the menu rather than action->trigger(), so an item that cannot be reached with
    // the mouse would show up here.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    // An open popup grabs the mouse, so the next step must not start until the menu has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  }

  // Types text into a number edit as the user does: click, select all, type, Return.
  void TypeInto(QDoubleSpinBox* edit, const QString& text) {
    // Clicks near the left end, away from the arrow buttons on the right, which would step the
    // value instead of only giving the focus.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(8, edit->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); })) << edit->objectName().data();
    // Selecting all first makes the typed text replace the old value; otherwise the digits would
    // be inserted into it. Return then commits the text, so value() holds the new number when the
    // helper ends.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // The grid's values in matrix order, ed_a11 first.
  std::array<double, 25> GridValues() const {
    std::array<double, 25> v{};
    for (size_t i = 0; i < v.size(); ++i) v[i] = Dlg->ed_a[i]->value();
    return v;
  }

  // A frame through the queue: black with one grey pixel of level v at (x, y).
  void DeliverImpulse(int w, int h, int x, int y, uint32_t v) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
    // Row by row from the top: in a frame 16 wide, (8, 6) is index 6 * 16 + 8 = 104. The casts to
    // size_t come before the multiplication, so the product is not formed in int.
    pixels[static_cast<size_t>(y) * w + x] = MakePixel(v, v, v);
    Source.Deliver(test::MakeBGR24Frame(w, h, pixels));
  }

  // Parent of the dialog, so destroying the fixture destroys the dialog too, and with it the
  // handler that captured the fixture's address.
  TzelThemedForm Owner;
  Tfrm_FiltersDLG* Dlg = nullptr;
  std::vector<Sent> Reports;
};

TEST_F(FiltersDialog, OpensWithTheIdentityIn3x3ModeAllChannelsTickedAndSendsNothing) {
  EXPECT_EQ(Dlg->windowTitle(), QStringLiteral("Filter Settings"));
  EXPECT_EQ(Dlg->parentWidget(), &Owner);
  EXPECT_TRUE(Dlg->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(Dlg->windowType(), Qt::Tool);
  EXPECT_FALSE(Dlg->isModal());

  for (int row = 1; row <= 5; ++row) {
    for (int column = 1; column <= 5; ++column) {
      const std::string name = "ed_a" + std::to_string(row) + std::to_string(column);
      auto* edit = Find<QDoubleSpinBox>(name.c_str());
      ASSERT_NE(edit, nullptr);
      // Ties three ways of naming a cell together: the object name, MatrixEdit with row and column
      // counted from 1, and the widget found in the form. Row 3, column 3 is ed_a33, the centre
      // and the only entry that is 1.
      EXPECT_EQ(edit, Dlg->MatrixEdit(row, column));
      EXPECT_EQ(edit->value(), row == 3 && column == 3 ? 1.0 : 0.0) << name;
      EXPECT_EQ(edit->minimum(), -100.0);
      EXPECT_EQ(edit->maximum(), 100.0);
      EXPECT_EQ(edit->decimals(), 1);
      EXPECT_EQ(edit->singleStep(), 1.0);
      // True for the 16 cells of the outer ring. The remaining nine, rows and columns 2 to 4, are
      // the whole kernel in 3 x 3 mode and the only ones enabled there.
      const bool outer = row == 1 || row == 5 || column == 1 || column == 5;
      EXPECT_EQ(edit->isEnabled(), !outer) << name;
    }
  }
  EXPECT_TRUE(Find<QRadioButton>("rb_3x3")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("rb_5x5")->isChecked());
  EXPECT_EQ(Find<QLabel>("lbl_rb_3x3")->text(), QStringLiteral("3 x 3 matrix"));
  EXPECT_EQ(Find<QLabel>("lbl_rb_5x5")->text(), QStringLiteral("5 x 5 matrix"));
  EXPECT_EQ(Find<QLabel>("lbl_CurrentFilter")->text(), QStringLiteral("Current Filter Setting"));
  EXPECT_EQ(Find<QLabel>("lbl_Divizor")->text(), QStringLiteral("Divizor:"));
  EXPECT_EQ(Find<QLabel>("lbl_Bias")->text(), QStringLiteral("Bias:"));
  struct Number {
    const char* name;
    double min, max, value;
  };
  // The divisor's range takes in negative numbers, which HighPass5x5 needs for its -7, and also
  // zero, which has a test of its own. The bias starts at zero.
  for (const Number& n : {Number{"ed_Divizor", -100, 100, 1}, Number{"ed_Bias", 0, 100, 0}}) {
    auto* edit = Find<QDoubleSpinBox>(n.name);
    EXPECT_EQ(edit->minimum(), n.min) << n.name;
    EXPECT_EQ(edit->maximum(), n.max) << n.name;
    EXPECT_EQ(edit->value(), n.value) << n.name;
    EXPECT_EQ(edit->decimals(), 2) << n.name;
    EXPECT_EQ(edit->singleStep(), 1.0) << n.name;
  }
  for (const char* box : {"ckb_Red", "ckb_Green", "ckb_Blue"})
    EXPECT_TRUE(Find<QCheckBox>(box)->isChecked()) << box;
  EXPECT_EQ(Find<QLabel>("lbl_ckb_Green")->text(), QStringLiteral("Green Channel"));
  EXPECT_EQ(Find<TzelFlatButton>("btn_ApplyFilter")->text(), QStringLiteral("Preview Filter"));
  EXPECT_EQ(Find<TzelFlatButton>("btn_SetFilter")->text(), QStringLiteral("Apply Filter"));
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "btn_convtest" + std::to_string(i);
    EXPECT_EQ(Find<TzelFlatButton>(name.c_str())->text(), QString::number(i));
  }
  struct Hint {
    const char* button;
    const char* hint;
  };
  for (const Hint& h :
       {Hint{"btn_SharpenFilter", "Sharpen Filter"}, Hint{"btn_BlurFilter", "Blur Filter"},
        Hint{"btn_EdgeEnhanceFilter", "Edge Enhance Filter"},
        Hint{"btn_EdgeDetectFilter", "Edge Detect Filter"},
        Hint{"btn_EmbossFilter", "Emboss Filter"}})
    EXPECT_EQ(Find<TzelImageButton>(h.button)->toolTip(), QString::fromLatin1(h.hint));

  // Four test pictures of 128 x 128; img_test starts with the fourth, img_preview is blank and
  // sits in the middle of its 160 x 160 frame.
  ASSERT_EQ(Dlg->il_tests.size(), 4u);
  for (const QImage& picture : Dlg->il_tests) EXPECT_EQ(picture.size(), QSize(128, 128));
  EXPECT_EQ(Dlg->img_test->size(), QSize(128, 128));
  EXPECT_EQ(Dlg->img_test->Image(), Dlg->il_tests[3]);
  EXPECT_EQ(Dlg->img_preview->size(), QSize(128, 128));
  const QRect frame = Find("img_previewframe")->geometry();
  EXPECT_EQ(frame.size(), QSize(160, 160));
  EXPECT_EQ(frame.center(), Dlg->img_preview->geometry().center());
  EXPECT_EQ(Rgb(Preview(), 64, 64), Tfrm_FiltersDLG::PreviewClearColour().rgb() & 0xFFFFFFu);

  // The name has to be cleared before the comparison because ReadFilter builds its result from the
  // widgets, and none of them holds a name.
  ConvolutionFilter identity = NullConvolutionFilter();
  identity.Name = "";
  EXPECT_EQ(Dlg->ReadFilter(), identity);
  EXPECT_TRUE(Reports.empty());
}

TEST_F(FiltersDialog, NumberEditsAreGreyAndTurnSilverWhileFocused) {
  for (const char* name : {"ed_a33", "ed_Divizor"}) {
    auto* edit = Find<QDoubleSpinBox>(name);
    const QPoint inside(3, edit->height() / 2);  // left of the text
    EXPECT_EQ(edit->grab().toImage().pixelColor(inside), QColor(128, 128, 128)) << name;
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(8, edit->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    EXPECT_EQ(edit->grab().toImage().pixelColor(inside), QColor(192, 192, 192)) << name;
    // Moves the focus to a third edit, so the next name in the loop starts unfocused and its grey
    // is tested on an edit without focus.
    Click("ed_Bias");  // the focus leaves
  }
}

// The eleven kernels written out here, apart from the program's own preset table, so a wrong
// entry there shows: size, divisor, bias and the matrix row by row (nine values for 3 x 3).
struct TabledKernel {
  const char* preset;
  int32_t size;
  float divisor, bias;
  std::vector<float> matrix;
};
// clang-format off
const TabledKernel kTabledKernels[] = {
    {"Sharpen", 3, 1, 0, { 0, -1,  0,
                          -1,  5, -1,
                           0, -1,  0}},
    {"SharpenSubtle", 5, 8, 0, {-1, -1, -1, -1, -1,
                                -1,  2,  2,  2, -1,
                                -1,  2,  8,  2, -1,
                                -1,  2,  2,  2, -1,
                                -1, -1, -1, -1, -1}},
    {"HighPass3x3", 3, 1, 0, {-1, -1, -1,
                              -1,  9, -1,
                              -1, -1, -1}},
    {"HighPass5x5", 5, -7, 0, { 0, -1, -1, -1,  0,
                               -1,  2, -4,  2, -1,
                               -1, -4, 13, -4, -1,
                               -1,  2, -4,  2, -1,
                                0, -1, -1, -1,  0}},
    {"Mean", 3, 9, 0, {1, 1, 1,
                       1, 1, 1,
                       1, 1, 1}},
    {"Gauss3x3", 3, 16, 0, {1, 2, 1,
                            2, 4, 2,
                            1, 2, 1}},
    {"Gauss5x5", 5, 60, 0, {1, 1,  1, 1, 1,
                            1, 4,  4, 4, 1,
                            1, 4, 12, 4, 1,
                            1, 4,  4, 4, 1,
                            1, 1,  1, 1, 1}},
    {"EdgeEnhance", 3, 1, 0, { 0, 0, 0,
                              -1, 1, 0,
                               0, 0, 0}},
    {"EdgeDetect", 3, 1, 0, {0,  1, 0,
                             1, -4, 1,
                             0,  1, 0}},
    {"Emboss", 3, 1, 0, {-2, -1, 0,
                         -1,  1, 1,
                          0,  1, 2}},
    {"DoubleSidedEmboss", 5, 1, 0, {-2, -1, 0,  0,  0,
                                    -1,  1, 1,  0,  0,
                                     0,  1, 4,  1,  0,
                                     0,  0, 1,  1, -1,
                                     0,  0, 0, -1, -2}},
};
// clang-format on

TEST_F(FiltersDialog, EveryPresetIsReachedFromItsButtonAndSentAsTabled) {
  // Catches a preset added to one table and not to the other. Without it the loop would leave a
  // new route untested and still pass.
  ASSERT_EQ(std::size(kTabledKernels), std::size(kRoutes));
  for (const TabledKernel& kernel : kTabledKernels) {
    SCOPED_TRACE(kernel.preset);
    ASSERT_EQ(kernel.matrix.size(), static_cast<size_t>(kernel.size * kernel.size));
    ConvolutionFilter tabled;  // no name: the dialog sends what its widgets hold
    tabled.Size = kernel.size;
    tabled.Divisor = kernel.divisor;
    tabled.Bias = kernel.bias;
    // The matrix is packed from the front: a 3 x 3 kernel fills entries 0 to 8 and the rest keep
    // the defaults of ConvolutionFilter. The dialog must send the same layout, not the nine values
    // at their places in the 5 x 5 grid.
    std::copy(kernel.matrix.begin(), kernel.matrix.end(), tabled.Matrix.begin());

    Choose(kernel.preset);
    Click("btn_SetFilter");
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back().Filter, tabled);
    EXPECT_TRUE(Reports.back().Red && Reports.back().Green && Reports.back().Blue);
  }
  // One report per preset, each from the click on btn_SetFilter. A larger number would mean that
  // choosing a preset had itself called the handler.
  EXPECT_EQ(Reports.size(), std::size(kRoutes));
}

TEST_F(FiltersDialog, GaussBlur5x5SwitchesTo5x5TicksAllPreviewsAndSendsNothing) {
  // Two channels are unticked beforehand; with all three still ticked from the start, the check
  // that the preset ticks them again would prove nothing.
  Click("lbl_ckb_Red");
  Click("lbl_ckb_Blue");
  ASSERT_FALSE(Dlg->ckb_Red->isChecked());
  Choose("Gauss5x5");

  const ConvolutionFilter gauss = Preset("Gauss5x5");
  EXPECT_TRUE(Dlg->rb_5x5->isChecked());
  for (size_t i = 0; i < 25; ++i) {
    EXPECT_TRUE(Dlg->ed_a[i]->isEnabled()) << i;
    EXPECT_EQ(Dlg->ed_a[i]->value(), gauss.Matrix[i]) << i;
  }
  // The divisor equals the sum of the kernel, 16 * 1 + 8 * 4 + 12 = 60, so an evenly coloured area
  // keeps its level.
  EXPECT_EQ(Dlg->ed_Divizor->value(), 60.0);
  EXPECT_EQ(Dlg->ed_Bias->value(), 0.0);
  EXPECT_TRUE(Dlg->ckb_Red->isChecked() && Dlg->ckb_Green->isChecked() &&
              Dlg->ckb_Blue->isChecked());
  // Previewed at once, with all channels.
  for (const QPoint& p : {QPoint(2, 2), QPoint(40, 50), QPoint(125, 125)})
    EXPECT_EQ(Rgb(Preview(), p.x(), p.y()),
              Expected(Dlg->img_test->Image(), gauss, p.x(), p.y(), {true, true, true}));
  EXPECT_TRUE(Reports.empty());
}

TEST_F(FiltersDialog, SharpenAfterA5x5PresetKeepsTheOuterRingDisabledAndSendsTheInnerNine) {
  // The 5 x 5 preset comes first to leave non-zero values in the outer ring. Only then can the
  // test tell whether Sharpen leaves the ring alone and whether the ring leaks into the filter
  // that is sent.
  Choose("Gauss5x5");
  Choose("Sharpen");
  EXPECT_TRUE(Dlg->rb_3x3->isChecked());
  const std::array<double, 25> grid = GridValues();
  const ConvolutionFilter gauss = Preset("Gauss5x5");
  const ConvolutionFilter sharpen = Preset("Sharpen");
  for (int row = 1; row <= 5; ++row) {
    for (int column = 1; column <= 5; ++column) {
      const size_t i = static_cast<size_t>((row - 1) * 5 + column - 1);
      const bool outer = row == 1 || row == 5 || column == 1 || column == 5;
      EXPECT_EQ(Dlg->ed_a[i]->isEnabled(), !outer) << row << column;
      // Ring cells keep the Gauss value at the 5 x 5 index, inner cells take the Sharpen value at
      // the 3 x 3 index. The centre, row 3 and column 3, is i = 12 in the grid and 1 * 3 + 1 = 4
      // in Sharpen, which is 5.
      const float want =
          outer ? gauss.Matrix[i] : sharpen.Matrix[static_cast<size_t>((row - 2) * 3 + column - 2)];
      EXPECT_EQ(grid[i], want) << row << column;
    }
  }
  // The disabled ring still shows its values: the text stands out from the field (the frame's
  // border and the arrows left out).
  const QImage ring = Dlg->MatrixEdit(1, 1)->grab().toImage();
  // The field's grey level is sampled left of the text. The loop then looks for the largest
  // distance from it, so the check holds for text lighter or darker than the field.
  const int field = qGray(ring.pixel(3, ring.height() / 2));
  int contrast = 0;
  for (int y = 2; y < ring.height() - 2; ++y)
    for (int x = 2; x < ring.width() - 16; ++x)
      contrast = std::max(contrast, std::abs(qGray(ring.pixel(x, y)) - field));
  EXPECT_GT(contrast, 60);

  Click("btn_SetFilter");
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Filter.Size, 3);
  EXPECT_EQ(Reports[0].Filter, sharpen);  // entries 9..24 are 0, not the ring's values
}

TEST_F(FiltersDialog, TypedAsymmetricKernelReachesTheQueueInTheOrientationOfTheGrid) {
  Click("lbl_rb_5x5");
  ASSERT_TRUE(Dlg->rb_5x5->isChecked());
  // Every entry different: row r, column c holds 10 (r - 1) + c, so 1 .. 45.
  auto value = [](int row, int column) { return 10 * (row - 1) + column; };
  const QImage previewBefore = Preview();
  for (int row = 1; row <= 5; ++row)
    for (int column = 1; column <= 5; ++column)
      TypeInto(Dlg->MatrixEdit(row, column), QString::number(value(row, column)));
  // Typing neither sends nor previews.
  ASSERT_TRUE(Reports.empty());
  EXPECT_EQ(Preview(), previewBefore);
  Click("btn_SetFilter");
  ASSERT_EQ(Reports.size(), 1u);
  const ConvolutionFilter& sent = Reports[0].Filter;
  EXPECT_EQ(sent.Size, 5);
  for (int row = 1; row <= 5; ++row)
    for (int column = 1; column <= 5; ++column)
      EXPECT_EQ(sent.Matrix[static_cast<size_t>((row - 1) * 5 + column - 1)], value(row, column));

  // A single grey pixel of level 5 at (8, 6) spreads the kernel around it: the neighbour
  // (x + dx, y + dy) of a pixel is weighted by the grid's row 3 + dy and column 3 + dx, so the
  // grid's top-left entry lands 2 pixels right of and below the impulse.
  EXPECT_TRUE(Switch(kSwitchApplyFilter, 1));
  // Level 5 keeps the products in range with divisor 1 and bias 0: the largest entry gives 5 * 45
  // = 225, so nothing is clamped and each of the 25 entries leaves a different grey.
  DeliverImpulse(16, 12, 8, 6, 5);
  // The bounds leave out the two outermost rows and columns of the 16 x 12 frame, where a 5 x 5
  // kernel does not fit. The spread of the impulse, x 6 to 10 and y 4 to 8, lies wholly inside.
  for (int y = 2; y < 10; ++y) {
    for (int x = 2; x < 14; ++x) {
      // The pixel at x sees the impulse at dx = 8 - x, which is grid column 3 + dx. For x = 10
      // that is column 1 and for x = 6 column 5; rows work the same way around y = 6.
      const int column = 8 - x + 3;
      const int row = 6 - y + 3;
      const bool reached = row >= 1 && row <= 5 && column >= 1 && column <= 5;
      const uint32_t v = reached ? static_cast<uint32_t>(5 * value(row, column)) : 0;
      EXPECT_EQ(ScreenPixel(x, y), MakePixel(v, v, v)) << x << "," << y;
    }
  }
  EXPECT_EQ(ScreenPixel(10, 8), MakePixel(5, 5, 5));       // grid top left, value 1
  EXPECT_EQ(ScreenPixel(6, 4), MakePixel(225, 225, 225));  // grid bottom right, value 45
}

TEST_F(FiltersDialog, ZeroDivisorLeavesThePreviewAndTheFilteredFrameAsTheyWere) {
  Choose("Emboss");
  const QImage before = Preview();
  TypeInto(Dlg->ed_Divizor, QStringLiteral("0"));
  ASSERT_EQ(Dlg->ed_Divizor->value(), 0.0);
  Click("btn_ApplyFilter");
  EXPECT_EQ(Preview(), before);

  // The dialog passes a zero divisor on to the handler unchanged, so it is the queue's part to
  // leave the frame as it is, which the frame below shows.
  Click("btn_SetFilter");
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Filter.Divisor, 0.0f);
  EXPECT_TRUE(Switch(kSwitchApplyFilter, 1));
  DeliverImpulse(16, 12, 0, 0, 200);  // corner pixel: a filter would blacken it as border
  EXPECT_EQ(ScreenPixel(0, 0), MakePixel(200, 200, 200));
  EXPECT_EQ(ScreenPixel(1, 1), 0u);
}

TEST_F(FiltersDialog, OnlyGreenTickedFiltersGreenAndKeepsRedAndBlueOfTheTestPicture) {
  Click("btn_convtest1");
  Choose("Mean");
  // Unticking has to follow Choose, because choosing a preset ticks all three channels again. Red
  // is cleared through its label and blue through the box, so both ways of clicking are used.
  Click("lbl_ckb_Red");
  Click("ckb_Blue");
  ASSERT_FALSE(Dlg->ckb_Red->isChecked());
  ASSERT_FALSE(Dlg->ckb_Blue->isChecked());
  Click("btn_ApplyFilter");
  const QImage& picture = Dlg->img_test->Image();
  const QImage preview = Preview();
  // Guards against a preview that is merely a copy of the picture: red and blue would match there
  // too, and the loop alone would pass.
  bool greenChanged = false;
  for (int y = 1; y < 127; ++y) {
    for (int x = 1; x < 127; ++x) {
      const uint32_t p = Rgb(preview, x, y), t = Rgb(picture, x, y);
      ASSERT_EQ(RedOf(p), RedOf(t)) << x << "," << y;
      ASSERT_EQ(BlueOf(p), BlueOf(t)) << x << "," << y;
      greenChanged = greenChanged || GreenOf(p) != GreenOf(t);
    }
  }
  EXPECT_TRUE(greenChanged);
  EXPECT_EQ(Rgb(preview, 20, 60), Expected(picture, Preset("Mean"), 20, 60, {false, true, false}));
}

TEST_F(FiltersDialog, BiasCannotBeSetBelowZero) {
  QDoubleSpinBox* bias = Dlg->ed_Bias;
  // The edit may refuse the minus sign and keep the 5, so only the sign of the result is checked
  // here. The next line sets 0, so that the two downward steps start from the lower limit.
  TypeInto(bias, QStringLiteral("-5"));
  EXPECT_GE(bias->value(), 0.0);
  TypeInto(bias, QStringLiteral("0"));
  QTest::keyClick(bias, Qt::Key_Down);
  QTest::keyClick(bias, Qt::Key_PageDown);
  EXPECT_EQ(bias->value(), 0.0);
  Click("btn_SetFilter");
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_GE(Reports[0].Filter.Bias, 0.0f);
}

TEST_F(FiltersDialog, PreviewBorderKeepsTheClearingColourAndTheInteriorIsTheKernelsResult) {
  struct Case {
    int picture;
    const char* preset;
  };
  const uint32_t clear = Tfrm_FiltersDLG::PreviewClearColour().rgb() & 0xFFFFFFu;
  for (const Case& c : {Case{0, "Sharpen"}, Case{2, "HighPass5x5"}, Case{1, "SharpenSubtle"}}) {
    SCOPED_TRACE(c.preset);
    // The picture is set before the preset, so the preview made by Choose already shows both. The
    // index counts from 0, while the button names count from 1.
    Dlg->btn_convtest[static_cast<size_t>(c.picture)]->click();
    Choose(c.preset);
    const ConvolutionFilter f = Preset(c.preset);
    const int r = f.Size / 2;
    const QImage preview = Preview();
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        // For a 5 x 5 kernel r is 2, so the border is rows and columns 0, 1, 126 and 127. The
        // first four points below are the corners of the interior just inside it, where an error
        // of one in the loop limits would show.
        if (x < r || y < r || x >= 128 - r || y >= 128 - r) {
          ASSERT_EQ(Rgb(preview, x, y), clear) << x << "," << y;
        }
      }
    }
    for (const QPoint& p :
         {QPoint(r, r), QPoint(127 - r, r), QPoint(r, 127 - r), QPoint(127 - r, 127 - r),
          QPoint(36, 36), QPoint(70, 80), QPoint(46, 80), QPoint(100, 20)})
      EXPECT_EQ(Rgb(preview, p.x(), p.y()),
                Expected(Dlg->img_test->Image(), f, p.x(), p.y(), {true, true, true}))
          << p.x() << "," << p.y();
  }
}

TEST_F(FiltersDialog, TestPictureButtonsShowTheirPictureAndPreviewIt) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QTest::mouseClick(Dlg->btn_convtest[static_cast<size_t>(i)], Qt::LeftButton);
    EXPECT_EQ(Dlg->img_test->Image(), Dlg->il_tests[static_cast<size_t>(i)]);
    // The identity kernel: the interior of the preview is the picture itself.
    EXPECT_EQ(Rgb(Preview(), 64, 64), Rgb(Dlg->il_tests[static_cast<size_t>(i)], 64, 64));
    // Takes pixels 1 to 126 both ways. The outermost ring is left out because the preview keeps
    // its clearing colour there under a 3 x 3 kernel.
    EXPECT_EQ(Preview().copy(1, 1, 126, 126),
              Dlg->il_tests[static_cast<size_t>(i)].copy(1, 1, 126, 126));
  }
  EXPECT_TRUE(Reports.empty());
}

TEST_F(FiltersDialog, GridModeFollowsTheRadioButtonsAndSendsNothing) {
  Click("lbl_rb_5x5");
  for (QDoubleSpinBox* edit : Dlg->ed_a) EXPECT_TRUE(edit->isEnabled());
  Click("rb_3x3");
  EXPECT_FALSE(Dlg->MatrixEdit(1, 1)->isEnabled());
  EXPECT_FALSE(Dlg->MatrixEdit(5, 3)->isEnabled());
  EXPECT_TRUE(Dlg->MatrixEdit(2, 4)->isEnabled());
  // The preview is still blank after two changes of mode, so the radio buttons enable or disable
  // cells without starting a preview.
  EXPECT_EQ(Rgb(Preview(), 64, 64), Tfrm_FiltersDLG::PreviewClearColour().rgb() & 0xFFFFFFu);
  EXPECT_TRUE(Reports.empty());
}

TEST_F(FiltersDialog, CloseHidesTheOneInstanceWhichReopensAsLeftWithItsFirstHandler) {
  // Row 2, column 2 is the top left cell of the inner nine. In 3 x 3 mode it becomes entry 0 of
  // the matrix, which is where the 7 is looked for at the end.
  TypeInto(Dlg->MatrixEdit(2, 2), QStringLiteral("7"));
  Click("btn_theme_close");
  EXPECT_FALSE(Dlg->isVisible());
  ASSERT_EQ(FilterDialog(), Dlg);

  // Captured by reference by a handler that must be ignored, since the instance already exists.
  // The click on btn_SetFilter has to reach the fixture's handler instead and add one report.
  bool secondHandlerCalled = false;
  ShowFilterDialog(&Owner,
                   [&](const ConvolutionFilter&, bool, bool, bool) { secondHandlerCalled = true; });
  EXPECT_EQ(FilterDialog(), Dlg);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dlg));
  EXPECT_EQ(Dlg->MatrixEdit(2, 2)->value(), 7.0);
  Click("btn_SetFilter");
  EXPECT_FALSE(secondHandlerCalled);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Filter.Matrix[0], 7.0f);
}

TEST_F(FiltersDialog, DraggingTheCaptionMovesTheWindow) {
  QWidget* caption = Find("img_theme_top_caption");
  const QPoint start = Dlg->pos();
  QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(100, 10));
  QTest::mouseMove(caption, QPoint(130, 25));
  QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(130, 25));
  // The expected shift is the drag distance, (130, 25) - (100, 10) = (30, 15). The test waits for
  // it because the window system may carry out the move some time after the events.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Dlg->pos() == start + QPoint(30, 15); }))
      << Dlg->pos().x() << "," << Dlg->pos().y();
}

// Does without the fixture because it has to destroy the owner itself in the middle of the test.
TEST(FiltersDialogOwner, GoesWithItsOwnerAndTheNextOpeningMakesANewOne) {
  auto owner = std::make_unique<TzelThemedForm>();
  ShowFilterDialog(owner.get(), {});
  // A QPointer turns null when its object is destroyed. A plain pointer would keep the old address
  // and could not show that the dialog went with its owner.
  QPointer<Tfrm_FiltersDLG> first = FilterDialog();
  ASSERT_NE(first, nullptr);
  QTest::mouseClick(first->btn_SetFilter, Qt::LeftButton);  // no handler: nothing happens
  owner.reset();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(FilterDialog(), nullptr);
  TzelThemedForm second;
  ShowFilterDialog(&second, {});
  ASSERT_NE(FilterDialog(), nullptr);
  EXPECT_EQ(FilterDialog()->parentWidget(), &second);
}

TEST(FilterTestPictures, TheCarriedPicturesAreWhatTheGeneratorDraws) {
  const TFilterTestPictures pictures = LoadFilterTestPictures();
  for (int i = 0; i < kFilterPictureCount; ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint32_t> drawn = GenerateFilterPicture(i);
    ASSERT_EQ(drawn.size(), 128u * 128u);
    const QImage& carried = pictures[static_cast<size_t>(i)];
    ASSERT_EQ(carried.size(), QSize(128, 128));
    // Differences are counted and checked once per picture, so a changed picture gives one failure
    // with a number rather than up to 16384 separate ones.
    int differences = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        differences += Rgb(carried, x, y) != drawn[static_cast<size_t>(y) * 128 + x];
    EXPECT_EQ(differences, 0) << "run make_filter_pictures and commit its pictures";
  }
  // Valid indices end at kFilterPictureCount - 1; the first one past them must give an empty
  // vector.
  EXPECT_TRUE(GenerateFilterPicture(kFilterPictureCount).empty());
}

}  // namespace
}  // namespace orvista
