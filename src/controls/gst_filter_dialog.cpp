#include "controls/gst_filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <algorithm>
#include <climits>
#include <cmath>

#include "controls/dialog_placement.h"
#include "theme/flat_button.h"
#include "theme/theme_labels.h"

namespace orvista {
namespace {

constexpr int kRowHeight = 26;
// Longer lists scroll.
constexpr int kVisibleRows = 12;
constexpr int kSliderSteps = 1000;  // a range wider than a track bar can hold moves in steps

// Track bar positions of a range: the value itself when the range fits, else kSliderSteps steps.
bool Direct(const gstgraph::TGstControl& c) { return c.Max - c.Min <= INT_MAX; }
// Positions count from 0 at Min: in a range of -10 to 10 the value 0 is position 10. A range of 0
// to 4000000000 is too wide for an int, so there 1000000000 becomes 0.25 * 1000 = 250.
int ToPosition(const gstgraph::TGstControl& c, int64_t v) {
  if (Direct(c)) return static_cast<int>(v - c.Min);
  return static_cast<int>((static_cast<double>(v - c.Min) / static_cast<double>(c.Max - c.Min)) *
                          kSliderSteps);
}
// The reverse of ToPosition, exact only for ranges that fit. In the wide range of 0 to 4000000000
// a step is worth 4000000, so values between two steps cannot be chosen with the slider.
int64_t FromPosition(const gstgraph::TGstControl& c, int pos) {
  if (Direct(c)) return c.Min + pos;
  return c.Min + static_cast<int64_t>(static_cast<double>(c.Max - c.Min) * pos / kSliderSteps);
}

}  // namespace

// Makes an object name from an id by replacing everything but ASCII letters and digits:
// "white-balance" with prefix "cb_" gives "cb_white_balance". Ids that differ only in replaced
// characters get the same name.
QString Tfrm_VideoCaptureFilterDLG::ControlName(const char* prefix, const std::string& id) {
  QString name = QString::fromLatin1(prefix);
  for (char ch : id) {
    const bool keep =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    name += keep ? QChar::fromLatin1(ch) : QChar('_');
  }
  return name;
}

Tfrm_VideoCaptureFilterDLG::Tfrm_VideoCaptureFilterDLG(gstgraph::TGstElementControls& controls,
                                                       QWidget* parent)
    : TzelThemedDialog(parent), Controls(controls) {
  setObjectName(QStringLiteral("frm_VideoCaptureFilterDLG"));
  setWindowTitle(QStringLiteral("Video Capture Filter"));
  setModal(true);
  // The rows are complete before any handler is connected. The handlers keep an index into Rows,
  // so its order must not change afterwards.
  for (const gstgraph::TGstControl& c : Controls.Read()) Rows.push_back({c, nullptr, nullptr});

  // An empty list still gets the height of one row, and more than twelve rows get the height of
  // twelve.
  const int shown = std::clamp(static_cast<int>(Rows.size()), 1, kVisibleRows);
  const int listHeight = shown * kRowHeight + 4;
  setFixedSize(420, 20 + 8 + listHeight + 8 + 22 + 8 + 20);  // bars, list, buttons
  QWidget* client = Client();

  auto* scroll = new QScrollArea(client);
  scroll->setObjectName(QStringLiteral("pnl_Controls"));
  scroll->setGeometry(6, 8, 402, listHeight);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget();
  // Sixteen pixels narrower than the scroll area, which leaves room for the vertical scroll bar.
  list->setFixedSize(386, static_cast<int>(Rows.size()) * kRowHeight + 4);
  // Hands the list, created without a parent, to the scroll area, which then owns it.
  scroll->setWidget(list);

  // Guards the whole construction, so that putting the current values into connected editors does
  // not write them back to the element.
  Filling = true;
  for (size_t i = 0; i < Rows.size(); ++i) {
    TRow& row = Rows[i];
    const gstgraph::TGstControl& c = row.Control;
    const int y = 2 + static_cast<int>(i) * kRowHeight;
    auto* label = new TzelFieldLabel(QString::fromStdString(c.Label) + QLatin1Char(':'), list);
    label->setObjectName(ControlName("lbl_", c.Id));
    label->setGeometry(2, y + 4, 150, 16);
    row.Value = new QLabel(list);
    row.Value->setObjectName(ControlName("lbl_value_", c.Id));
    row.Value->setGeometry(300, y + 4, 84, 16);
    switch (c.Kind) {
      case gstgraph::TGstControl::TKind::Range: {
        auto* slider = new QSlider(Qt::Horizontal, list);
        slider->setObjectName(ControlName("trk_", c.Id));
        slider->setRange(0, ToPosition(c, c.Max));
        // At least 1, since a short range such as 0 to 5 would otherwise give a page step of 5 /
        // 10 = 0.
        slider->setPageStep(std::max(1, slider->maximum() / 10));
        connect(slider, &QSlider::valueChanged, this,
                [this, i](int pos) { Apply(Rows[i], FromPosition(Rows[i].Control, pos)); });
        row.Editor = slider;
        break;
      }
      case gstgraph::TGstControl::TKind::Toggle: {
        auto* box = new QCheckBox(list);
        box->setObjectName(ControlName("ckb_", c.Id));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { Apply(Rows[i], on ? 1 : 0); });
        row.Editor = box;
        break;
      }
      case gstgraph::TGstControl::TKind::Choice: {
        auto* combo = new QComboBox(list);
        combo->setObjectName(ControlName("cb_", c.Id));
        for (const auto& [value, name] : c.Choices)
          combo->addItem(QString::fromStdString(name), QVariant::fromValue<qlonglong>(value));
        // The signal activated comes only from the user's choice, not from setCurrentIndex. The
        // value is taken from the item's data because an index says nothing about it.
        connect(combo, &QComboBox::activated, this, [this, i, combo](int index) {
          Apply(Rows[i], combo->itemData(index).toLongLong());
        });
        row.Editor = combo;
        break;
      }
    }
    // Relies on the switch having set Editor, which starts as null: a new kind needs its own case.
    row.Editor->setGeometry(156, y, 138, 22);
    Show(row, c.Value);
  }
  Filling = false;

  // Measured up from the bottom. Three rows give a list of 82 and a height of 168, so the buttons
  // stand at 98, which is 8 below the list.
  const int buttons = height() - 20 - 20 - 8 - 22;
  btn_Default = new TzelFlatButton(QStringLiteral("Default"), client);
  btn_Default->setObjectName(QStringLiteral("btn_Default"));
  btn_Default->setGeometry(252, buttons, 75, 22);
  btn_Close = new TzelFlatButton(QStringLiteral("Close"), client);
  btn_Close->setObjectName(QStringLiteral("btn_Close"));
  btn_Close->setGeometry(333, buttons, 75, 22);
  connect(btn_Default, &TzelFlatButton::clicked, this,
          &Tfrm_VideoCaptureFilterDLG::btn_DefaultClick);
  connect(btn_Close, &TzelFlatButton::clicked, this, &Tfrm_VideoCaptureFilterDLG::accept);
}

void Tfrm_VideoCaptureFilterDLG::Show(TRow& row, int64_t value) {
  const bool was = Filling;
  Filling = true;
  const gstgraph::TGstControl& c = row.Control;
  if (auto* slider = qobject_cast<QSlider*>(row.Editor)) {
    slider->setValue(ToPosition(c, value));
  } else if (auto* box = qobject_cast<QCheckBox*>(row.Editor)) {
    box->setChecked(value != 0);
  } else if (auto* combo = qobject_cast<QComboBox*>(row.Editor)) {
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(value)));
  }
  QString text;
  if (c.Kind == gstgraph::TGstControl::TKind::Range)
    text = c.Decimals == 0
               ? QString::number(value)
               : QString::number(static_cast<double>(value) / std::pow(10.0, c.Decimals), 'f',
                                 c.Decimals);
  row.Value->setText(text);
  Filling = was;
}

void Tfrm_VideoCaptureFilterDLG::Apply(TRow& row, int64_t value) {
  // Ends the signal that Show itself causes when it moves an editor; without this, showing a value
  // would set it again.
  if (Filling) return;
  Controls.Set(row.Control.Id, value);
  // Show what the device took (it may clamp or refuse).
  int64_t now = value;
  // If the value cannot be read back, the editor stays where the user put it and the number beside
  // it keeps its old text.
  if (Controls.Get(row.Control.Id, now)) Show(row, now);
}

void Tfrm_VideoCaptureFilterDLG::btn_DefaultClick() {
  for (TRow& row : Rows) {
    Controls.Set(row.Control.Id, row.Control.Default);
    // Starts as the default, so that is what the row shows if Get does not fill it in.
    int64_t now = row.Control.Default;
    Controls.Get(row.Control.Id, now);
    Show(row, now);
  }
}

void RunGstFilterDialog(gstgraph::TGstElementControls& controls, QWidget* parent,
                        std::optional<QPoint> at) {
  Tfrm_VideoCaptureFilterDLG dialog(controls, parent);
  if (parent && at) dialog.move(PlaceOnScreen(*parent, *at, dialog.size()));
  dialog.exec();
}

}  // namespace orvista
