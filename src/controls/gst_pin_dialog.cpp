#include "controls/gst_pin_dialog.h"

#include <QKeyEvent>
#include <QListWidget>

#include "controls/dialog_placement.h"
#include "theme/flat_button.h"
#include "theme/theme_labels.h"

namespace orvista {

Tfrm_VideoCapturePinDLG::Tfrm_VideoCapturePinDLG(
    const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t chosen, QWidget* parent,
    const TRawDecodeChoice& raw)
    : TzelThemedDialog(parent) {
  setObjectName(QStringLiteral("frm_VideoCapturePinDLG"));
  setWindowTitle(QStringLiteral("Video Capture Pin"));
  setModal(true);
  const int extra = raw.Bound() ? 60 : 0;
  setFixedSize(300, 300 + extra);
  QWidget* client = Client();  // 294 x 260 (+ extra)
  auto* label = new TzelFieldLabel(QStringLiteral("Capture format:"), client);
  label->setObjectName(QStringLiteral("lbl_Formats"));
  label->setGeometry(4, 6, 200, 16);
  lst_Formats = new QListWidget(client);
  lst_Formats->setObjectName(QStringLiteral("lst_Formats"));
  lst_Formats->setGeometry(4, 26, 286, 196);
  for (const auto& f : formats) lst_Formats->addItem(QString::fromStdString(f.Label()));
  if (chosen >= 0 && chosen < lst_Formats->count()) lst_Formats->setCurrentRow(chosen);
  if (raw.Bound()) {
    pnl_RawDecode = new TzelRawDecodeControls(raw.Current(), client);
    pnl_RawDecode->setGeometry(4, 228, 286, 56);
  }

  btn_OK = new TzelFlatButton(QStringLiteral("OK"), client);
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  btn_OK->setGeometry(134, 232 + extra, 75, 22);
  btn_Cancel = new TzelFlatButton(QStringLiteral("Cancel"), client);
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  btn_Cancel->setGeometry(215, 232 + extra, 75, 22);
  connect(btn_OK, &TzelFlatButton::clicked, this, &Tfrm_VideoCapturePinDLG::Confirm);
  connect(btn_Cancel, &TzelFlatButton::clicked, this, &Tfrm_VideoCapturePinDLG::reject);
  connect(lst_Formats, &QListWidget::itemDoubleClicked, this, &Tfrm_VideoCapturePinDLG::Confirm);
  auto enable = [this] { btn_OK->setEnabled(Chosen() >= 0); };
  connect(lst_Formats, &QListWidget::currentRowChanged, this, enable);
  enable();
}

int32_t Tfrm_VideoCapturePinDLG::Chosen() const {
  return lst_Formats->currentItem() != nullptr ? lst_Formats->currentRow() : -1;
}

void Tfrm_VideoCapturePinDLG::Confirm() {
  // A disabled btn_OK stops only clicks; Return can still arrive here with no row chosen.
  if (Chosen() >= 0) accept();
}

void Tfrm_VideoCapturePinDLG::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Confirm();
    return;
  }
  // Other keys, Escape among them, keep the base dialog's handling.
  TzelThemedDialog::keyPressEvent(event);
}

bool RunGstPinDialog(const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen,
                     QWidget* parent, std::optional<QPoint> at, const TRawDecodeChoice& raw) {
  Tfrm_VideoCapturePinDLG dialog(formats, chosen, parent, raw);
  if (parent && at) dialog.move(PlaceOnScreen(*parent, *at, dialog.size()));
  if (dialog.exec() != QDialog::Accepted || dialog.Chosen() < 0) return false;
  chosen = dialog.Chosen();
  if (dialog.pnl_RawDecode != nullptr) raw.Apply(dialog.pnl_RawDecode->Options());
  return true;
}

}  // namespace orvista
