// The capture driver's "Video Source" dialog: every control the device offers, grouped under its
// class headings, with the current values, applied to the device as they change. An automatic
// control that governs manual ones disables them exactly as the device flags them; a value the
// device refuses shows the device's reason in lbl_Status and the control goes back to the value
// the device kept. The dialog holds no device logic: it fills widgets from the device's control
// list and calls the device (platform/avicap/v4l2_device.h).
//
// Widgets: one row per control, named ctl_<id in hex> (a slider with a number box for integers,
// a check box for booleans, a combo box for menus, a button for buttons), lbl_Status, btn_Close.
//
// Threads: main (GUI) thread only.
#pragma once

#include <memory>
#include <vector>

#include "theme/themed_window.h"
#include "platform/avicap/v4l2_device.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;
class QSpinBox;

namespace orvista {

class Tfrm_VideoSourceDLG : public TzelThemedDialog {
 public:
  explicit Tfrm_VideoSourceDLG(std::shared_ptr<avicap::TV4L2Device> device,
                               QWidget* parent = nullptr);

  // Applies value to the control with id (what every widget calls): on success every row is
  // read again from the device (values and flags), on refusal lbl_Status shows the reason and the
  // control's row returns to the device's value.
  void ApplyControl(uint32_t id, int64_t value);
  // The widget of a control's row (null when the device has no such control).
  QWidget* ControlWidget(uint32_t id) const;

  QLabel* lbl_Status;
  QAbstractButton* btn_Close;

 private:
  struct TRow {
    avicap::TV4L2Control Control;
    QLabel* Label = nullptr;
    QSlider* Slider = nullptr;
    QSpinBox* Number = nullptr;
    QCheckBox* Check = nullptr;
    QComboBox* Menu = nullptr;
    QAbstractButton* Button = nullptr;
    QWidget* Main = nullptr;
  };
  void AddRow(const avicap::TV4L2Control& control, QGridLayout* grid, int line);
  // Shows the row's control value and flags, without counting as a user change.
  void ShowRow(TRow& row);
  TRow* FindRow(uint32_t id);

  std::shared_ptr<avicap::TV4L2Device> Device;
  std::vector<std::unique_ptr<TRow>> Rows;
};

}  // namespace orvista
