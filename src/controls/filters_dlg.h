// The convolution filter dialog, "Filter Settings": the modeless tool window in which the user
// composes the queue's convolution kernel (a 3 x 3 or 5 x 5 matrix, a divisor, a bias and the
// channels to filter), fills it from eleven built-in presets, previews it on a 128 x 128 test
// picture and sends it with "Apply Filter" to the handler it was created with. Editing a value
// sends nothing and previews nothing by itself.
//
// Layout (themed frame, 652 x 330 outer size; client coordinates):
//   tool bar (6, 6): btn_SharpenFilter, btn_BlurFilter, btn_EdgeEnhanceFilter,
//     btn_EdgeDetectFilter, btn_EmbossFilter; sharpen, blur and emboss open their menus
//     (pm_SharpenFilter, pm_BlurFilter, pm_EmbossFilter) at the mouse position
//   "Current Filter Setting", the grid ed_a11 .. ed_a55 (row, then column; row 1 at the top)
//   rb_3x3 "3 x 3 matrix", rb_5x5 "5 x 5 matrix"; "Divizor:" ed_Divizor, "Bias:" ed_Bias
//   ckb_Red, ckb_Green, ckb_Blue with their caption labels
//   btn_ApplyFilter "Preview Filter", btn_SetFilter "Apply Filter"
//   img_test with btn_convtest1 .. 3 below it; img_preview on its frame picture
//
// The preview runs the filter canvas of the image layer on the test picture, so it shows exactly
// what the queue will do to a frame, except that the border the kernel cannot reach keeps the
// preview's clearing colour instead of turning black.
//
// Threads: main (GUI) thread only; the change handler is called on it from inside the click on
// "Apply Filter".
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <array>

#include "controls/control_panels_view.h"
#include "controls/filter_pictures.h"
#include "theme/themed_window.h"
#include "image/convolution_filter.h"

class QCheckBox;
class QDoubleSpinBox;
class QMenu;
class QRadioButton;

namespace orvista {

class TFilterPictureView;
class TzelFlatButton;
class TzelImageButton;

class Tfrm_FiltersDLG : public TzelThemedDialog {
 public:
  // A borderless tool window owned by Owner (destroyed with it). OnChange is kept for the
  // dialog's whole life; it may be empty, and "Apply Filter" then sends nothing.
  Tfrm_FiltersDLG(QWidget* Owner, TFilterChangeHandler OnChange);

  // The kernel as the widgets hold it: no name; size 3 takes the inner nine edits row by row into
  // entries 0..8 (the rest 0), size 5 all twenty-five into entries 0..24.
  ConvolutionFilter ReadFilter() const;
  // Puts a kernel into the widgets: its size (and grid mode), its values (a 3 x 3 kernel fills
  // the inner nine and leaves the disabled outer ring as it was), divisor and bias; ticks all
  // three channels and previews.
  void LoadPreset(const ConvolutionFilter& Preset);
  // Filters the test picture into img_preview. A kernel whose divisor disables filtering (or of
  // another size than 3 or 5) leaves the preview as it was.
  void PreviewFilter();
  // "Apply Filter": sends ReadFilter() and the three channel boxes to the handler.
  void btn_SetFilterClick();
  // Test picture buttons: draws picture index (0..2) of il_tests into img_test and previews.
  void ShowTestPicture(int index);

  // The grid edit of row and column 1..5 (ed_a<row><column>).
  QDoubleSpinBox* MatrixEdit(int row, int column) const;
  // The clearing colour of img_preview: what the border the kernel cannot reach shows.
  static QColor PreviewClearColour();

  // The kernel's value ranges.
  static constexpr double kMatrixMin = -100.0;
  static constexpr double kMatrixMax = 100.0;
  static constexpr double kDivisorMin = -100.0;
  static constexpr double kDivisorMax = 100.0;
  static constexpr double kBiasMin = 0.0;
  static constexpr double kBiasMax = 100.0;

  std::array<QDoubleSpinBox*, 25> ed_a{};  // row by row: ed_a11 is [0], ed_a55 is [24]
  QRadioButton* rb_3x3;
  QRadioButton* rb_5x5;
  QDoubleSpinBox* ed_Divizor;
  QDoubleSpinBox* ed_Bias;
  QCheckBox* ckb_Red;
  QCheckBox* ckb_Green;
  QCheckBox* ckb_Blue;
  TzelFlatButton* btn_ApplyFilter;
  TzelFlatButton* btn_SetFilter;
  std::array<TzelFlatButton*, 3> btn_convtest{};
  TFilterPictureView* img_test;
  TFilterPictureView* img_preview;
  TzelImageButton* btn_SharpenFilter;
  TzelImageButton* btn_BlurFilter;
  TzelImageButton* btn_EdgeEnhanceFilter;
  TzelImageButton* btn_EdgeDetectFilter;
  TzelImageButton* btn_EmbossFilter;
  QMenu* pm_SharpenFilter;
  QMenu* pm_BlurFilter;
  QMenu* pm_EmbossFilter;
  TFilterTestPictures il_tests;

 private:
  void BuildToolBar(QWidget* client);
  void BuildMatrix(QWidget* client);
  void BuildSettings(QWidget* client);
  void BuildPictures(QWidget* client);
  QMenu* BuildMenu(const char* name,
                   std::initializer_list<std::pair<const char*, const char*>> itemsAndPresets);
  // 3 x 3 mode disables the sixteen edits of the outer ring, 5 x 5 mode enables all.
  void SetGridMode(bool fiveByFive);
  void LoadPresetNamed(const char* name);

  TFilterChangeHandler OnFilterChange;
};

// Opens the filter dialog: creates it on first use as a tool window owned by Owner, with
// OnChange as its handler (a later call keeps the first handler), then shows it modeless, raised
// and activated. Closing hides it; reopening shows it as it was left. When Owner is destroyed the
// dialog goes with it and the next call creates a new one. Called by the control panels'
// btn_Filters through the main window, which passes itself as Owner (without an owner the
// dialog would live until the process ends).
void ShowFilterDialog(QWidget* Owner, const TFilterChangeHandler& OnChange);

// The dialog, or nullptr before the first ShowFilterDialog (and after its owner was destroyed).
Tfrm_FiltersDLG* FilterDialog();

}  // namespace orvista
