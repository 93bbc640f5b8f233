/*
 * Edits five overlay texts in a small modal form. ExecuteCaptureTexts is the entry point: it
 * builds the dialog, loads the strings into the edits, runs it and copies the edits back if it was
 * accepted. Nothing is validated, so empty texts can be confirmed.
 */
#include "controls/capture_texts_dlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <array>

#include "theme/flat_button.h"
#include "theme/placement.h"
#include "theme/theme_labels.h"

namespace orvista {

Tfrm_CaptureTextsDLG::Tfrm_CaptureTextsDLG(QWidget* parent) : TzelThemedDialog(parent) {
  setObjectName(QStringLiteral("frm_CaptureTextsDLG"));
  setWindowTitle(QStringLiteral("Overlay Texts"));
  setModal(true);
  setFixedSize(420, 240);
  QWidget* client = Client();  // 414 x 200

  // Describes one row. edit is the address of a member pointer, because the QLineEdit does not
  // exist yet; the loop below creates it and stores it through that address.
  struct Row {
    QLineEdit** edit;
    const char* editName;
    const char* labelName;
    const char* caption;
  };
  const std::array<Row, 5> rows{{
      {&ed_ObjectName, "ed_ObjectName", "lbl_ObjectName", "Object Name:"},
      {&ed_ScopeName, "ed_ScopeName", "lbl_ScopeName", "Scope:"},
      {&ed_KAMName, "ed_KAMName", "lbl_KAMName", "Kam Used:"},
      {&ed_AquisitionMethod, "ed_AquisitionMethod", "lbl_AquisitionMethod",
       "Method of Aquisition:"},
      {&ed_Author, "ed_Author", "lbl_Author", "Author / Credits:"},
  }};
  // The rows start at y 12, 42, 72, 102 and 132. The last edit ends at 152, 20 pixels above the
  // buttons at 172, so a sixth row would need a taller dialog.
  int y = 12;
  for (const Row& row : rows) {
    Place(new TzelFieldLabel(QString::fromLatin1(row.caption), client), row.labelName, 8, y + 3,
          128, 14);
    *row.edit = Place(new QLineEdit(client), row.editName, 140, y, 266, 20);
    y += 30;
  }

  btn_OK = Place(new TzelFlatButton(QStringLiteral("OK"), client), "btn_OK", 250, 172, 75, 22);
  btn_Cancel =
      Place(new TzelFlatButton(QStringLiteral("Cancel"), client), "btn_Cancel", 331, 172, 75, 22);
  connect(btn_OK, &TzelFlatButton::clicked, this, &Tfrm_CaptureTextsDLG::accept);
  connect(btn_Cancel, &TzelFlatButton::clicked, this, &Tfrm_CaptureTextsDLG::reject);
}

// Accepts without a condition, since there is no invalid state, and keeps the key from the base
// class.
void Tfrm_CaptureTextsDLG::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  TzelThemedDialog::keyPressEvent(event);
}

// The strings are matched to the edits by position and share one type, so the compiler cannot
// catch two swapped arguments.
bool ExecuteCaptureTexts(std::string& objectName, std::string& scopeName, std::string& kamName,
                         std::string& aquisitionMethod, std::string& author, QWidget* parent) {
  Tfrm_CaptureTextsDLG dialog(parent);
  dialog.ed_ObjectName->setText(QString::fromStdString(objectName));
  dialog.ed_ScopeName->setText(QString::fromStdString(scopeName));
  dialog.ed_KAMName->setText(QString::fromStdString(kamName));
  dialog.ed_AquisitionMethod->setText(QString::fromStdString(aquisitionMethod));
  dialog.ed_Author->setText(QString::fromStdString(author));
  if (dialog.exec() != QDialog::Accepted) return false;
  objectName = dialog.ed_ObjectName->text().toStdString();
  scopeName = dialog.ed_ScopeName->text().toStdString();
  kamName = dialog.ed_KAMName->text().toStdString();
  aquisitionMethod = dialog.ed_AquisitionMethod->text().toStdString();
  author = dialog.ed_Author->text().toStdString();
  return true;
}

}  // namespace orvista
