// The overlay texts dialog: the five texts stamped onto every displayed (and so every written)
// frame while the main window's "automated texts" box is checked. Modal, created for one use: it
// shows copies of the texts and writes them back, unchanged, only when the user confirms with OK.
//
// Layout (themed frame, 420 x 240 outer size): five labelled edits one below the other
// (ed_ObjectName, ed_ScopeName, ed_KAMName, ed_AquisitionMethod, ed_Author), btn_OK and
// btn_Cancel at the bottom right.
//
// Threads: main (GUI) thread only.
#pragma once

#include <string>

#include "theme/themed_window.h"

class QLineEdit;

namespace orvista {

class TzelFlatButton;

class Tfrm_CaptureTextsDLG : public TzelThemedDialog {
 public:
  explicit Tfrm_CaptureTextsDLG(QWidget* parent = nullptr);

  QLineEdit* ed_ObjectName;
  QLineEdit* ed_ScopeName;
  QLineEdit* ed_KAMName;
  QLineEdit* ed_AquisitionMethod;
  QLineEdit* ed_Author;
  TzelFlatButton* btn_OK;
  TzelFlatButton* btn_Cancel;

 protected:
  // Return or Enter confirms like OK; Escape cancels.
  void keyPressEvent(QKeyEvent* event) override;
};

// Runs the dialog on the five overlay texts (UTF-8): OK writes the five edits back and answers
// true; Cancel, Escape or the frame's close button answer false and change nothing. The main
// window passes the overlay fields of its settings record:
//   ExecuteCaptureTexts(Settings.ObjectName, Settings.ScopeName, Settings.KAMName,
//                       Settings.AquisitionMethod, Settings.Author, this);
bool ExecuteCaptureTexts(std::string& objectName, std::string& scopeName, std::string& kamName,
                         std::string& aquisitionMethod, std::string& author,
                         QWidget* parent = nullptr);

}  // namespace orvista
