// The control panels: the user's switchboard for the processing queue. Three collapsible panels,
// "Signal Enhancement", "Signal Alteration" and "Signal Stacking", built by a form that is never
// shown itself: its panels are moved onto a control of the main window and stacked there as an
// accordion (exactly one panel open, the others showing only their 16-pixel caption bar). The
// panels are laid out for the theme's font (TzelTheme::Font) and keep it wherever they go.
//
// Every check box, the spin edit and both track bars report a change at once through
// OnSwitchChange with their switch code (1..17, see TSwitchCode in pipeline/processing_options.h).
// Only changes the user makes are reported, each exactly once, whatever the input (mouse, keys,
// wheel); setting a control from stored values (ShowPanelValue) never is. A typed stack count is
// taken when the user presses Enter or leaves the box (arrows and wheel take it at once). The stack
// count (code 3) is the one switch the handler may refuse by clearing accept (the queue does while
// a frame is in work); the spin edit then returns to the last accepted count.
//
// The form deletes its three panels when it is destroyed, wherever they were moved to; destroy it
// before the control that holds them, or let that control's destruction take them first.
//
// Threads: main (GUI) thread only. Every handler is called on it, from inside the widget's event
// handling (which may itself run inside the frame handler's re-entrant message handling).
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "image/channel_adjustment.h"
#include "image/convolution_filter.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace orvista {

class TzelImageButton;
class TzelTitledPanel;

// A switch change: Code 1..17; Value 0 or 1 for a check box, the number for the spin edit and the
// track bars; Accept is true on entry and may be cleared to refuse the change.
using TSwitchChangeHandler = std::function<void(int32_t Code, int32_t Value, bool& Accept)>;
// The three handlers the tool dialogs report to.
using TOverlayChangeHandler = std::function<void(
    const ChannelAdjustment& Red, const ChannelAdjustment& Green, const ChannelAdjustment& Blue)>;
using TFilterChangeHandler =
    std::function<void(const ConvolutionFilter& Filter, bool Red, bool Green, bool Blue)>;
using TShiftChangeHandler =
    std::function<void(int32_t RedX, int32_t RedY, int32_t BlueX, int32_t BlueY)>;

enum class TControlPanel { SignalEnhancement = 0, SignalAlteration = 1, SignalStacking = 2 };

class Tfrm_ControlPanelsView : public QWidget {
 public:
  // Builds the form, sets the start texts ("1X", "1X", "0"), moves the three panels onto parent
  // with the first at (left, top) and opens "Signal Enhancement".
  static std::unique_ptr<Tfrm_ControlPanelsView> CreateControlPanels(
      QWidget* Parent, int Left, int Top, int Gap, TSwitchChangeHandler OnSwitchChange,
      TOverlayChangeHandler OnOverlayChange, TFilterChangeHandler OnFilterChange,
      TShiftChangeHandler OnShiftChange);
  ~Tfrm_ControlPanelsView() override;

  // The main window's way back to the panels. Code 18 shows value in lbl_ProgressiveCount. Codes
  // 1..17 set their control from a stored value (a box is checked for a non-zero value) without
  // reporting it; a stack count so set becomes the last accepted one. Other codes change nothing.
  void ShowPanelValue(int32_t Code, int32_t Value);

  // Opens one panel, collapses the other two and arranges the three in their column.
  void OpenPanel(TControlPanel Panel);

  // The openers of the colour overlay, convolution filter and red/blue shift dialogs, called by
  // btn_ColorOverlay, btn_Filters and btn_RedBlueShift with the handler the dialog reports to.
  // Unset, the buttons open nothing.
  std::function<void(const TOverlayChangeHandler&)> ShowColourOverlayDialog;
  std::function<void(const TFilterChangeHandler&)> ShowFilterDialog;
  std::function<void(const TShiftChangeHandler&)> ShowRedBlueShiftDialog;

  TzelTitledPanel* Panel(TControlPanel Panel) const;
  int32_t LastStackCount() const { return LastAcceptedStackCount; }

  // Open heights of the three panels and their width.
  static constexpr std::array<int, 3> kDesignHeights = {312, 96, 152};
  static constexpr int kPanelWidth = 216;
  static constexpr int kCaptionBarHeight = 16;

 private:
  Tfrm_ControlPanelsView();

  // The form's design (control_panels_design.cpp): the panels and their widgets.
  void BuildSignalEnhancement();
  void BuildSignalAlteration();
  void BuildSignalStacking();
  QCheckBox* AddSwitchBox(QWidget* panel, int32_t code, const char* name, const QString& caption,
                          const QString& hint, int x, int y, int labelWidth);
  QSlider* AddTrackBar(QWidget* panel, int32_t code, const char* name, const char* labelName, int x,
                       int y, int width);
  TzelImageButton* AddDialogButton(QWidget* panel, const char* name, const QString& hint, int y);

  // Wiring of the controls to the switch handler.
  void ConnectControls();
  // Calls OnSwitchChange when set; answers accept.
  bool ReportSwitch(int32_t code, int32_t value);
  void StackCountChanged(int value);
  void Arrange();

  QWidget* PanelParent = nullptr;
  int PanelLeft = 0;
  int PanelTop = 0;
  int PanelGap = 0;
  TSwitchChangeHandler OnSwitchChange;
  TOverlayChangeHandler OnOverlayChange;
  TFilterChangeHandler OnFilterChange;
  TShiftChangeHandler OnShiftChange;
  std::array<int, 3> FullHeights = {};
  int32_t LastAcceptedStackCount = 1;

  std::array<QPointer<TzelTitledPanel>, 3> Panels;
  std::array<TzelImageButton*, 3> OpenButtons = {};
  // The control of each switch code 1..17 (index 0 unused).
  std::array<QWidget*, 18> SwitchControls = {};
  QSpinBox* ed_StackCount = nullptr;
  QSlider* trk_StackAmplitude = nullptr;
  QSlider* trk_OutputAmplitude = nullptr;
  QLabel* lbl_StackAmplitude = nullptr;
  QLabel* lbl_OutputAmplitude = nullptr;
  QLabel* lbl_ProgressiveCount = nullptr;
  TzelImageButton* btn_ColorOverlay = nullptr;
  TzelImageButton* btn_Filters = nullptr;
  TzelImageButton* btn_RedBlueShift = nullptr;
};

}  // namespace orvista
