/*
 * Builds a scrolling grid with one row per device control and writes each edit straight to the
 * device, so there is nothing to confirm or cancel. AddRow picks a widget by control type and
 * connects its signal to ApplyControl, which calls SetControl, reads the state back with
 * RefreshControl and passes it to ShowRow. ShowRow blocks the widgets' signals while it sets them;
 * without that, showing a value would count as a new edit. Rows owns the row records, while the
 * widgets belong to their Qt parents.
 */
#include "controls/v4l2_source_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "theme/flat_button.h"
#include "theme/theme.h"
#include "theme/theme_labels.h"

namespace orvista {
namespace {

using avicap::TV4L2Control;
using avicap::TV4L2ControlType;

// Integer controls whose range does not fit a number box are shown without one.
bool FitsInt(const TV4L2Control& c) {
  // QSlider and QSpinBox work in int, so a range of 0 to 4294967295 fails here while -64 to 64
  // passes.
  return c.Minimum >= std::numeric_limits<int>::min() &&
         c.Maximum <= std::numeric_limits<int>::max();
}

// The id is written in hex without padding: 0x980900 becomes "ctl_980900".
QString IdName(uint32_t id) { return QStringLiteral("ctl_%1").arg(id, 0, 16); }

}  // namespace

Tfrm_VideoSourceDLG::Tfrm_VideoSourceDLG(std::shared_ptr<avicap::TV4L2Device> device,
                                         QWidget* parent)
    : TzelThemedDialog(parent), Device(std::move(device)) {
  setObjectName(QStringLiteral("frm_VideoSourceDLG"));
  setWindowTitle(QStringLiteral("Video Source"));
  setModal(true);

  auto* outer = new QVBoxLayout(Client());
  outer->setContentsMargins(6, 6, 6, 6);
  auto* scroll = new QScrollArea(Client());
  scroll->setObjectName(QStringLiteral("pnl_Controls"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);  // the rows sit on the themed background
  auto* body = new QWidget(scroll);
  auto* grid = new QGridLayout(body);
  grid->setColumnMinimumWidth(1, 200);
  grid->setColumnStretch(1, 1);
  int line = 0;
  // Class headings use up a grid line too, so line matches the position in the device's list.
  for (const TV4L2Control& c : Device->QueryControls()) AddRow(c, grid, line++);
  if (Rows.empty()) {
    auto* none = new QLabel(QStringLiteral("The device offers no settings."), body);
    none->setObjectName(QStringLiteral("lbl_NoControls"));
    grid->addWidget(none, 0, 0, 1, 3);
  }
  // The line after the last row takes the spare height, which keeps a short list at the top.
  grid->setRowStretch(line, 1);
  scroll->setWidget(body);
  body->setAutoFillBackground(false);  // setWidget turned it on
  outer->addWidget(scroll, 1);

  auto* bottom = new QHBoxLayout;
  lbl_Status = new QLabel(Client());
  lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
  lbl_Status->setWordWrap(true);
  bottom->addWidget(lbl_Status, 1);
  btn_Close = new TzelFlatButton(QStringLiteral("Close"), Client());
  btn_Close->setObjectName(QStringLiteral("btn_Close"));
  btn_Close->setFixedSize(75, 22);
  bottom->addWidget(btn_Close);
  outer->addLayout(bottom);
  QObject::connect(btn_Close, &QAbstractButton::clicked, this, &QDialog::accept);

  // The extra 120 pixels leave room around the rows. A body hint of 300 gives a height of 420, one
  // of 50 is raised to 200, and one of 1000 is cut to 640 and scrolls.
  const int height = std::clamp(body->sizeHint().height() + 120, 200, 640);
  resize(std::max(420, body->sizeHint().width() + 60), height);
}

void Tfrm_VideoSourceDLG::AddRow(const TV4L2Control& control, QGridLayout* grid, int line) {
  QWidget* body = grid->parentWidget();
  auto row = std::make_unique<TRow>();
  row->Control = control;
  // The record lives on the heap, so this pointer, which the menu's lambda captures, stays valid
  // when Rows grows and moves its unique_ptrs.
  TRow* r = row.get();
  const uint32_t id = control.Id;
  // A heading has no value: Main stays null, ShowRow skips it, and ControlWidget answers its label
  // instead.
  if (control.IsClass()) {
    auto* heading = new QLabel(QString::fromStdString(control.Name), body);
    TzelTheme::SetCaptionLabel(heading);
    heading->setObjectName(IdName(id));
    grid->addWidget(heading, line, 0, 1, 3);
    r->Label = heading;
    Rows.push_back(std::move(row));
    return;
  }
  r->Label = new TzelFieldLabel(QString::fromStdString(control.Name), body);
  grid->addWidget(r->Label, line, 0);
  switch (control.Type) {
    case TV4L2ControlType::Boolean:
      r->Check = new QCheckBox(body);
      r->Main = r->Check;
      grid->addWidget(r->Check, line, 1, Qt::AlignLeft);
      QObject::connect(r->Check, &QCheckBox::toggled, this,
                       [this, id](bool on) { ApplyControl(id, on ? 1 : 0); });
      break;
    case TV4L2ControlType::Menu:
    case TV4L2ControlType::IntegerMenu:
      r->Menu = new QComboBox(body);
      r->Main = r->Menu;
      for (const avicap::TV4L2MenuItem& item : control.Menu)
        r->Menu->addItem(QString::fromStdString(item.Name), QVariant::fromValue(item.Value));
      grid->addWidget(r->Menu, line, 1, 1, 2);
      // activated reports user choices alone, unlike currentIndexChanged. The item's data is sent
      // rather than its index, because menu values need not run from 0 without gaps.
      QObject::connect(r->Menu, &QComboBox::activated, this, [this, id, r](int index) {
        ApplyControl(id, r->Menu->itemData(index).toLongLong());
      });
      break;
    case TV4L2ControlType::Button: {
      auto* button = new TzelFlatButton(QStringLiteral("Run"), body);
      button->setFixedSize(75, 22);
      r->Button = button;
      r->Main = button;
      grid->addWidget(button, line, 1, Qt::AlignLeft);
      QObject::connect(button, &QAbstractButton::clicked, this,
                       [this, id] { ApplyControl(id, 1); });
      break;
    }
    default:  // integers (of both widths) and bitmasks
      // The value is still shown, as plain text without a connection, so it cannot be edited here.
      if (!FitsInt(control)) {
        auto* text = new QLabel(body);
        r->Main = text;
        grid->addWidget(text, line, 1, 1, 2);
        break;
      }
      r->Slider = new QSlider(Qt::Horizontal, body);
      r->Slider->setRange(static_cast<int>(control.Minimum), static_cast<int>(control.Maximum));
      // The step is raised to at least 1, so a control that reports 0 can still be moved.
      r->Slider->setSingleStep(static_cast<int>(std::max<int64_t>(control.Step, 1)));
      r->Slider->setPageStep(static_cast<int>(std::max<int64_t>(control.Step, 1)) * 10);
      r->Number = new QSpinBox(body);
      r->Number->setRange(static_cast<int>(control.Minimum), static_cast<int>(control.Maximum));
      r->Number->setSingleStep(static_cast<int>(std::max<int64_t>(control.Step, 1)));
      // With tracking off, typing 120 sends one value when the entry is finished instead of 1, 12
      // and 120.
      r->Number->setKeyboardTracking(false);
      r->Main = r->Slider;
      grid->addWidget(r->Slider, line, 1);
      grid->addWidget(r->Number, line, 2);
      // Slider and number box are not linked to each other; the one not touched catches up when
      // ApplyControl shows the row again. Connecting after setRange matters, since setRange can
      // change the value and would then write it to the device.
      QObject::connect(r->Slider, &QSlider::valueChanged, this,
                       [this, id](int v) { ApplyControl(id, v); });
      QObject::connect(r->Number, &QSpinBox::valueChanged, this,
                       [this, id](int v) { ApplyControl(id, v); });
      r->Number->setObjectName(IdName(id) + QStringLiteral("_value"));
      break;
  }
  r->Main->setObjectName(IdName(id));
  ShowRow(*r);
  Rows.push_back(std::move(row));
}

void Tfrm_VideoSourceDLG::ShowRow(TRow& row) {
  const TV4L2Control& c = row.Control;
  if (c.IsClass()) return;
  const bool enabled = !c.Inactive() && !c.ReadOnly();
  // QSignalBlocker accepts null, so the widgets this row lacks need no test. The blocks last until
  // the function returns.
  const QSignalBlocker b1(row.Slider), b2(row.Number), b3(row.Check), b4(row.Menu);
  if (row.Slider) row.Slider->setValue(static_cast<int>(c.Value));
  if (row.Number) row.Number->setValue(static_cast<int>(c.Value));
  if (row.Check) row.Check->setChecked(c.Value != 0);
  // A value missing from the menu makes findData return -1, which leaves the box without a
  // selection.
  if (row.Menu) row.Menu->setCurrentIndex(row.Menu->findData(QVariant::fromValue(c.Value)));
  // Main is a QLabel just for integers whose range does not fit an int.
  if (auto* text = qobject_cast<QLabel*>(row.Main)) text->setText(QString::number(c.Value));
  for (QWidget* w : {static_cast<QWidget*>(row.Slider), static_cast<QWidget*>(row.Number),
                     static_cast<QWidget*>(row.Check), static_cast<QWidget*>(row.Menu),
                     static_cast<QWidget*>(row.Button)})
    if (w) w->setEnabled(enabled);
  row.Label->setEnabled(enabled);
}

Tfrm_VideoSourceDLG::TRow* Tfrm_VideoSourceDLG::FindRow(uint32_t id) {
  for (auto& r : Rows)
    if (r->Control.Id == id) return r.get();
  return nullptr;
}

QWidget* Tfrm_VideoSourceDLG::ControlWidget(uint32_t id) const {
  for (const auto& r : Rows)
    if (r->Control.Id == id) return r->Main ? r->Main : r->Label;
  return nullptr;
}

void Tfrm_VideoSourceDLG::ApplyControl(uint32_t id, int64_t value) {
  TRow* row = FindRow(id);
  if (!row) return;
  // An empty string means the device took the value.
  const std::string reason = Device->SetControl(row->Control, value);
  if (!reason.empty()) {
    lbl_Status->setText(QStringLiteral("%1: %2").arg(QString::fromStdString(row->Control.Name),
                                                     QString::fromStdString(reason)));
    // The widget already shows the refused value, so the control is read again before the row is
    // redrawn. The other rows are left alone.
    Device->RefreshControl(row->Control);
    ShowRow(*row);
    return;
  }
  // Removes the reason left by an earlier refusal.
  lbl_Status->clear();
  // One control may change others (an automatic mode and the manual values it governs).
  for (auto& r : Rows) {
    // The edited row is read again as well, so a value the device adjusted appears as the device
    // holds it.
    if (r->Control.IsClass()) continue;
    Device->RefreshControl(r->Control);
    ShowRow(*r);
  }
}

}  // namespace orvista
