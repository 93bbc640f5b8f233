// A window that uses every control the theme dresses, laid out like a small capture window. The
// theme tests drive it, and theme_demo shows it or saves a picture of it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "theme/flat_button.h"
#include "theme/image_button.h"
#include "theme/option_button.h"
#include "theme/theme_labels.h"
#include "theme/themed_window.h"
#include "theme/titled_panel.h"

namespace orvista::test {

class TThemeDemoForm : public TzelThemedForm {
 public:
  TThemeDemoForm();

  QComboBox* cb_Devices;
  TzelOptionButton* btn_ShowCaptureWindow;
  TzelOptionButton* btn_FrameInformation;
  TzelOptionButton* btn_PerformanceCounters;
  TzelOptionButton* btn_UseSIMD;
  QCheckBox* ckb_StackFrames;
  TzelCaptionLabel* lbl_ckb_StackFrames;
  QSpinBox* ed_StackCount;
  TzelFieldLabel* lbl_Count;
  QSlider* trk_StackAmplitude;
  QLabel* lbl_StackAmplitude;
  QLineEdit* ed_CapturePath;
  TzelLinkLabel* lbl_Browse;
  QDoubleSpinBox* ed_SnapshotInterval;
  QRadioButton* radio_Red;
  QRadioButton* radio_Green;
  QListWidget* lst_setup;
  QProgressBar* pbar_setup;
  TzelFlatButton* btn_OK;
  TzelFlatButton* btn_Cancel;
  int BrowseClicks = 0;
};

}  // namespace orvista::test
