// The INDI camera source's dialogs.
//
// Server ("INDI Server", themed frame 300 x 126): "Host:" ed_Host (a host name or address; only
// letters, digits and . - _ : [ ] are taken, blanks at either end dropped), "Port:" sp_Port
// (1..65535), btn_OK, btn_Cancel.
//
// Camera properties (one dialog for the image settings and one for the frame format, titled by the
// source): one row per element of each property the camera has, as the driver describes it: a
// number as a track bar (trk_<PROPERTY>_<ELEMENT>) with its value box (spn_...) over the driver's
// range and step, or its value (lbl_value_...) when read-only; a switch of one-of-many as a combo
// box (cb_<PROPERTY>), of any-of-many as check boxes (ckb_<PROPERTY>_<ELEMENT>); a text as a line
// edit (ed_...). Every change is sent at once, while a track bar moves too. Each property's
// driver state is shown beside its name (lbl_state_<PROPERTY>); when a property the user changed
// turns Alert (the driver refused the value), lbl_DriverMessage shows what the driver said with
// that refusal (never a later message about something else). The
// dialog follows the driver's answers every 200 ms. There is no OK or Cancel: what was changed
// stays changed; btn_Close closes.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "capture/indi_controls.h"
#include "controls/raw_decode_controls.h"
#include "theme/themed_window.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QCheckBox;

namespace orvista {

class TzelFlatButton;

class Tfrm_IndiServerDLG : public TzelThemedDialog {
 public:
  explicit Tfrm_IndiServerDLG(QWidget* parent = nullptr);
  void Load(const std::string& host, int port);
  // The host as taken (see above) and the port; false when the host is empty.
  bool Store(std::string& host, int& port) const;

  QLineEdit* ed_Host;
  QSpinBox* sp_Port;
  QPushButton* btn_OK;
  QPushButton* btn_Cancel;
};

// Modal; true with host and port changed when OK was pressed with a host.
bool RunIndiServerDialog(std::string& host, int& port, QWidget* parent = nullptr);

class Tfrm_IndiPropertiesDLG : public TzelThemedDialog {
 public:
  // With a bound raw choice the dialog also shows the queue's 16-bit shift and debayering
  // (pnl_RawDecode) below the properties; like them, a change applies at once.
  Tfrm_IndiPropertiesDLG(TzelIndiControls& controls, const std::vector<std::string>& names,
                         const std::string& title, QWidget* parent = nullptr,
                         TRawDecodeChoice raw = {});

  // Reads the properties again and shows their states, the driver's message and the values of
  // editors the user is not holding (the 200 ms timer calls it when something changed).
  void Follow();

  QLabel* lbl_DriverMessage;
  TzelFlatButton* btn_Close;
  TzelRawDecodeControls* pnl_RawDecode = nullptr;  // null without a bound raw choice

 private:
  struct TEditor {
    std::string Property, Element;
    indi::TIndiType Type = indi::TIndiType::Number;
    double Min = 0, Max = 0, Step = 0;
    int Positions = 0;
    QSlider* Slider = nullptr;
    QDoubleSpinBox* Spin = nullptr;
    QLabel* Value = nullptr;
    QComboBox* Combo = nullptr;
    QCheckBox* Check = nullptr;
    QLineEdit* Edit = nullptr;
  };
  void SendNumber(TEditor& editor, double value);
  void ShowNumber(TEditor& editor, double value);

  TzelIndiControls& Controls;
  std::vector<std::string> Names;
  std::vector<TEditor> Editors;
  std::map<std::string, QLabel*> States;
  std::map<std::string, uint64_t> LastAlerts;
  std::map<std::string, std::string> Labels;
  std::string Touched;  // the property the user changed last
  uint64_t SeenChanges = 0;
  QTimer FollowTimer;
  bool Filling = false;
};

void RunIndiPropertiesDialog(TzelIndiControls& controls, const std::vector<std::string>& names,
                             const std::string& title, QWidget* parent = nullptr,
                             TRawDecodeChoice raw = {});

}  // namespace orvista
