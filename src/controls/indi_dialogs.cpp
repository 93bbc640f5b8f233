#include "controls/indi_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "theme/flat_button.h"
#include "theme/placement.h"
#include "theme/theme_labels.h"

namespace orvista {
namespace {

constexpr int kRowHeight = 26;
constexpr int kVisibleRows = 14;
constexpr int kRawDecodeHeight = 56;       // the 16-bit shift and debayering rows
constexpr int kRawDecodeLabelWidth = 147;  // their boxes line up with the editors above
constexpr int kMaxPositions = 100000;

QString Name(const char* prefix, const std::string& property, const std::string& element = {}) {
  QString name = QString::fromLatin1(prefix) + QString::fromStdString(property);
  if (!element.empty()) name += QLatin1Char('_') + QString::fromStdString(element);
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != QLatin1Char('_')) c = QLatin1Char('_');
  return name;
}

// Decimals of an INDI number format: "%.3f" 3, "%8.0f" 0, "%g" 3, "%m" (sexagesimal) 2.
int Decimals(const std::string& format) {
  const size_t dot = format.find('.');
  if (format.find('m') != std::string::npos) return 2;
  if (dot != std::string::npos && format.find('f') != std::string::npos)
    return std::clamp(std::atoi(format.c_str() + dot + 1), 0, 6);
  return 3;
}

const char* StateText(indi::TIndiState state) {
  switch (state) {
    case indi::TIndiState::Ok:
      return "Ok";
    case indi::TIndiState::Busy:
      return "Busy";
    case indi::TIndiState::Alert:
      return "Alert";
    default:
      return "Idle";
  }
}

}  // namespace

// ---- Server -----------------------------------------------------------------------------------

Tfrm_IndiServerDLG::Tfrm_IndiServerDLG(QWidget* parent) : TzelThemedDialog(parent) {
  setObjectName(QStringLiteral("frm_IndiServerDLG"));
  setWindowTitle(QStringLiteral("INDI Server"));
  setModal(true);
  setFixedSize(300, 126);
  QWidget* client = Client();  // 294 x 86
  Place(new TzelFieldLabel(QStringLiteral("Host:"), client), "lbl_Host", 8, 11, 40, 14);
  ed_Host = Place(new QLineEdit(client), "ed_Host", 52, 8, 234, 20);
  ed_Host->setMaxLength(253);
  ed_Host->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[A-Za-z0-9._:\\[\\]-]*")), ed_Host));
  Place(new TzelFieldLabel(QStringLiteral("Port:"), client), "lbl_Port", 8, 37, 40, 14);
  sp_Port = Place(new QSpinBox(client), "sp_Port", 52, 34, 80, 20);
  sp_Port->setRange(1, 65535);
  btn_OK = Place(new QPushButton(QStringLiteral("&OK"), client), "btn_OK", 130, 60, 75, 22);
  btn_OK->setDefault(true);
  btn_Cancel =
      Place(new QPushButton(QStringLiteral("Cancel"), client), "btn_Cancel", 211, 60, 75, 22);
  connect(btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_IndiServerDLG::Load(const std::string& host, int port) {
  ed_Host->setText(QString::fromStdString(host));
  sp_Port->setValue(port);
}

bool Tfrm_IndiServerDLG::Store(std::string& host, int& port) const {
  QString taken;
  for (QChar c : ed_Host->text().trimmed())
    if (c.isLetterOrNumber() ? c.unicode() < 128 : QStringLiteral("._:[]-").contains(c)) taken += c;
  if (taken.isEmpty()) return false;
  host = taken.toStdString();
  port = sp_Port->value();
  return true;
}

bool RunIndiServerDialog(std::string& host, int& port, QWidget* parent) {
  Tfrm_IndiServerDLG dialog(parent);
  dialog.Load(host, port);
  if (dialog.exec() != QDialog::Accepted) return false;
  return dialog.Store(host, port);
}

// ---- Camera properties ------------------------------------------------------------------------

Tfrm_IndiPropertiesDLG::Tfrm_IndiPropertiesDLG(TzelIndiControls& controls,
                                               const std::vector<std::string>& names,
                                               const std::string& title, QWidget* parent,
                                               TRawDecodeChoice raw)
    : TzelThemedDialog(parent), Controls(controls), Names(names) {
  setObjectName(QStringLiteral("frm_IndiPropertiesDLG"));
  setWindowTitle(QString::fromStdString(title));
  setModal(true);
  SeenChanges = Controls.ChangeCount();
  const std::vector<indi::TIndiProperty> properties = Controls.ControlProperties(Names);

  int rows = 0;
  for (const indi::TIndiProperty& p : properties) {
    const bool combo = p.Type == indi::TIndiType::Switch && p.Rule != indi::TIndiRule::AnyOfMany;
    rows += 1 + (combo ? 1 : static_cast<int>(p.Elements.size()));
  }
  const int shown = std::clamp(rows, 1, kVisibleRows);
  const int listHeight = shown * kRowHeight + 4;
  const int rawHeight = raw.Bound() ? kRawDecodeHeight + 8 : 0;
  setFixedSize(420, 20 + 8 + listHeight + 8 + rawHeight + 32 + 8 + 22 + 8 + 20);
  QWidget* client = Client();

  auto* scroll = new QScrollArea(client);
  scroll->setObjectName(QStringLiteral("pnl_Properties"));
  scroll->setGeometry(6, 8, 402, listHeight);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget();
  list->setFixedSize(386, std::max(rows, 1) * kRowHeight + 4);
  scroll->setWidget(list);

  Filling = true;
  int y = 2;
  for (const indi::TIndiProperty& p : properties) {
    Labels[p.Name] = p.Label.empty() ? p.Name : p.Label;
    auto* caption = new TzelFieldLabel(QString::fromStdString(Labels[p.Name]), list);
    caption->setObjectName(Name("lbl_", p.Name));
    caption->setGeometry(2, y + 4, 290, 16);
    QLabel* state = new QLabel(QString::fromLatin1(StateText(p.State)), list);
    state->setObjectName(Name("lbl_state_", p.Name));
    state->setGeometry(300, y + 4, 84, 16);
    States[p.Name] = state;
    LastAlerts[p.Name] = p.Alerts;
    y += kRowHeight;

    if (p.Type == indi::TIndiType::Switch && p.Rule != indi::TIndiRule::AnyOfMany) {
      auto* box = new QComboBox(list);
      box->setObjectName(Name("cb_", p.Name));
      box->setGeometry(156, y, 138, 22);
      box->setEnabled(p.Writable);
      for (const indi::TIndiElement& e : p.Elements) {
        box->addItem(QString::fromStdString(e.Label.empty() ? e.Name : e.Label),
                     QString::fromStdString(e.Name));
        if (e.On) box->setCurrentIndex(box->count() - 1);
      }
      if (std::none_of(p.Elements.begin(), p.Elements.end(), [](auto& e) { return e.On; }))
        box->setCurrentIndex(-1);
      TEditor editor;
      editor.Property = p.Name;
      editor.Type = p.Type;
      editor.Combo = box;
      Editors.push_back(editor);
      connect(box, &QComboBox::activated, this, [this, box, name = p.Name](int index) {
        if (Filling || index < 0) return;
        Touched = name;
        Controls.SetSwitch(name, box->itemData(index).toString().toStdString(), true);
      });
      y += kRowHeight;
      continue;
    }

    for (const indi::TIndiElement& e : p.Elements) {
      auto* label = new TzelFieldLabel(
          QStringLiteral("  ") + QString::fromStdString(e.Label.empty() ? e.Name : e.Label) +
              QLatin1Char(':'),
          list);
      label->setObjectName(Name("lbl_", p.Name, e.Name));
      label->setGeometry(2, y + 4, 150, 16);
      TEditor editor;
      editor.Property = p.Name;
      editor.Element = e.Name;
      editor.Type = p.Type;
      if (p.Type == indi::TIndiType::Number && p.Writable && e.Max > e.Min) {
        editor.Min = e.Min;
        editor.Max = e.Max;
        editor.Step = e.Step;
        const double steps = e.Step > 0 ? (e.Max - e.Min) / e.Step : 1000.0;
        editor.Positions =
            steps >= 1 && steps <= kMaxPositions ? static_cast<int>(std::lround(steps)) : 1000;
        editor.Slider = new QSlider(Qt::Horizontal, list);
        editor.Slider->setObjectName(Name("trk_", p.Name, e.Name));
        editor.Slider->setGeometry(156, y, 138, 22);
        editor.Slider->setRange(0, editor.Positions);
        editor.Slider->setPageStep(std::max(1, editor.Positions / 10));
        editor.Spin = new QDoubleSpinBox(list);
        editor.Spin->setObjectName(Name("spn_", p.Name, e.Name));
        editor.Spin->setGeometry(300, y, 84, 22);
        editor.Spin->setDecimals(Decimals(e.Format));
        editor.Spin->setRange(e.Min, e.Max);
        if (e.Step > 0) editor.Spin->setSingleStep(e.Step);
        editor.Spin->setKeyboardTracking(false);
      } else if (p.Type == indi::TIndiType::Number) {
        editor.Value = new QLabel(list);
        editor.Value->setObjectName(Name("lbl_value_", p.Name, e.Name));
        editor.Value->setGeometry(156, y + 4, 228, 16);
        editor.Spin = nullptr;
        editor.Min = Decimals(e.Format);  // the decimals of a read-only value
      } else if (p.Type == indi::TIndiType::Switch) {
        editor.Check = new QCheckBox(list);
        editor.Check->setObjectName(Name("ckb_", p.Name, e.Name));
        editor.Check->setGeometry(156, y + 3, 138, 18);
        editor.Check->setEnabled(p.Writable);
      } else if (p.Type == indi::TIndiType::Text && p.Writable) {
        editor.Edit = new QLineEdit(list);
        editor.Edit->setObjectName(Name("ed_", p.Name, e.Name));
        editor.Edit->setGeometry(156, y, 228, 22);
      } else {
        editor.Value = new QLabel(list);
        editor.Value->setObjectName(Name("lbl_value_", p.Name, e.Name));
        editor.Value->setGeometry(156, y + 4, 228, 16);
      }
      Editors.push_back(editor);
      y += kRowHeight;
    }
  }
  for (size_t i = 0; i < Editors.size(); ++i) {
    TEditor& editor = Editors[i];
    if (editor.Slider) {
      connect(editor.Slider, &QSlider::valueChanged, this, [this, i](int position) {
        TEditor& ed = Editors[i];
        if (Filling) return;
        double value = ed.Min + (ed.Max - ed.Min) * position / ed.Positions;
        if (ed.Step > 0) value = ed.Min + std::round((value - ed.Min) / ed.Step) * ed.Step;
        SendNumber(ed, std::clamp(value, ed.Min, ed.Max));
      });
      connect(editor.Spin, &QDoubleSpinBox::valueChanged, this, [this, i](double value) {
        if (!Filling) SendNumber(Editors[i], value);
      });
    }
    if (editor.Check)
      connect(editor.Check, &QCheckBox::toggled, this, [this, i](bool on) {
        if (Filling) return;
        Touched = Editors[i].Property;
        Controls.SetSwitch(Editors[i].Property, Editors[i].Element, on);
      });
    if (editor.Edit)
      connect(editor.Edit, &QLineEdit::editingFinished, this, [this, i] {
        if (Filling) return;
        Touched = Editors[i].Property;
        Controls.SetText(Editors[i].Property, Editors[i].Element,
                         Editors[i].Edit->text().toStdString());
      });
  }
  Filling = false;

  if (raw.Bound()) {
    pnl_RawDecode = new TzelRawDecodeControls(raw.Current(), client, kRawDecodeLabelWidth);
    pnl_RawDecode->setObjectName(QStringLiteral("pnl_RawDecode"));
    pnl_RawDecode->setGeometry(8, 8 + listHeight + 8, 400, kRawDecodeHeight);
    auto apply = [this, raw] { raw.Apply(pnl_RawDecode->Options()); };
    connect(pnl_RawDecode->cb_Shift16, &QComboBox::currentIndexChanged, this, apply);
    connect(pnl_RawDecode->cb_Debayer, &QComboBox::currentIndexChanged, this, apply);
  }

  const int below = 20 + 8 + listHeight + 8 + rawHeight;
  lbl_DriverMessage = new QLabel(client);
  lbl_DriverMessage->setObjectName(QStringLiteral("lbl_DriverMessage"));
  lbl_DriverMessage->setGeometry(8, below - 20, 400, 32);
  lbl_DriverMessage->setWordWrap(true);
  btn_Close = new TzelFlatButton(QStringLiteral("Close"), client);
  btn_Close->setObjectName(QStringLiteral("btn_Close"));
  btn_Close->setGeometry(333, below - 20 + 32 + 8, 75, 22);
  connect(btn_Close, &TzelFlatButton::clicked, this, &Tfrm_IndiPropertiesDLG::accept);

  Follow();  // the values as they are now
  FollowTimer.setInterval(200);
  connect(&FollowTimer, &QTimer::timeout, this, [this] {
    if (Controls.ChangeCount() != SeenChanges) Follow();
  });
  FollowTimer.start();
}

void Tfrm_IndiPropertiesDLG::SendNumber(TEditor& editor, double value) {
  Touched = editor.Property;
  Controls.SetNumber(editor.Property, editor.Element, value);
  ShowNumber(editor, value);
}

void Tfrm_IndiPropertiesDLG::ShowNumber(TEditor& editor, double value) {
  const bool was = Filling;
  Filling = true;
  if (editor.Slider && !editor.Slider->isSliderDown())
    editor.Slider->setValue(static_cast<int>(
        std::lround((value - editor.Min) / (editor.Max - editor.Min) * editor.Positions)));
  if (editor.Spin && !editor.Spin->hasFocus()) editor.Spin->setValue(value);
  Filling = was;
}

void Tfrm_IndiPropertiesDLG::Follow() {
  SeenChanges = Controls.ChangeCount();
  const bool was = Filling;
  Filling = true;
  for (const indi::TIndiProperty& p : Controls.ControlProperties(Names)) {
    if (auto it = States.find(p.Name); it != States.end())
      it->second->setText(QString::fromLatin1(StateText(p.State)));
    const uint64_t before = LastAlerts[p.Name];
    LastAlerts[p.Name] = p.Alerts;
    if (p.Name == Touched && p.Alerts != before) {
      // Only what the driver said with this refusal: its newest message may be about anything.
      const std::string& why = p.AlertMessage;
      lbl_DriverMessage->setText(QString::fromStdString(
          Labels[p.Name] + ": " +
          (why.empty() ? std::string("the camera refused the value") : why)));
    } else if (p.Name == Touched && p.State == indi::TIndiState::Ok) {
      lbl_DriverMessage->clear();
    }
    for (TEditor& editor : Editors) {
      if (editor.Property != p.Name) continue;
      const indi::TIndiElement* e = editor.Element.empty() ? nullptr : p.Find(editor.Element);
      if (editor.Combo) {
        for (int i = 0; i < editor.Combo->count(); ++i)
          if (const indi::TIndiElement* s =
                  p.Find(editor.Combo->itemData(i).toString().toStdString());
              s && s->On)
            editor.Combo->setCurrentIndex(i);
      } else if (e == nullptr) {
        continue;
      } else if (editor.Slider) {
        ShowNumber(editor, e->Value);
      } else if (editor.Check) {
        editor.Check->setChecked(e->On);
      } else if (editor.Edit) {
        if (!editor.Edit->hasFocus()) editor.Edit->setText(QString::fromStdString(e->Text));
      } else if (editor.Value) {
        editor.Value->setText(p.Type == indi::TIndiType::Number
                                  ? QString::number(e->Value, 'f', static_cast<int>(editor.Min))
                                  : QString::fromStdString(e->Text));
      }
    }
  }
  Filling = was;
}

void RunIndiPropertiesDialog(TzelIndiControls& controls, const std::vector<std::string>& names,
                             const std::string& title, QWidget* parent, TRawDecodeChoice raw) {
  Tfrm_IndiPropertiesDLG dialog(controls, names, title, parent, std::move(raw));
  dialog.exec();
}

}  // namespace orvista
