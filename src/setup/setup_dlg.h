// The setup wizard: shown by start-up when the program is not installed. Three pages in one
// window: the install folder and the shortcut choices, the licence, and the installation's
// progress, which the wizard runs through the setup engine's RunInstall and shows step by step.
//
// Layout (themed frame without close button, 527 x 343 outer size, centred on the screen; the
// pages fill the client area, 521 x 303, and are stacked: the one brought to the front shows):
//   pnl_theme_wnd_bkgrnd_step1  lbl_SetupNeeded, "Installation Path:" ed_InstallPath "Browse...",
//                               the two shortcut boxes with their labels, btn_Cancel, btn_Step2
//   pnl_theme_wnd_bkgrnd_step2  lbl_EULA, ihp_EULA (the licence carried in the program),
//                               btn_Step1, btn_Continue (with a shield)
//   pnl_theme_wnd_bkgrnd_step3  lst_setup (one row per install step), pbar_setup, lbl_SetupError
//                               (hidden until the installation fails), btn_Finish
//
// Threads: main (GUI) thread only. RunInstall runs on it too: the step handlers let the window
// process pending events, so the list and the bar move while the installation goes on, and the
// window refuses to close meanwhile.
#pragma once

#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "theme/themed_dialogs.h"  // ShowThemedMessage, which start-up uses too
#include "theme/themed_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvista {

class TzelCaptionLabel;
class TzelFlatButton;
class TzelLinkLabel;
class TzelSetup;

// Asks the user for a folder, starting at start; answers the chosen folder, or empty text when
// the user cancelled.
using TSetupFolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

class Tfrm_SetupDLG : public TzelThemedDialog {
 public:
  // Columns of lst_setup.
  enum TSetupColumn { kIconColumn = 0, kProcedureColumn = 1, kStatusColumn = 2 };

  // Prepares the wizard: page 1, the engine obtained (held until destruction), the texts formatted
  // with its ApplicationName, the default install folder, the licence loaded (left empty when the
  // program carries none), closing allowed.
  explicit Tfrm_SetupDLG(QWidget* parent = nullptr);
  ~Tfrm_SetupDLG() override;

  // Replaces the folder-selection dialog "Browse..." runs (tests give a scripted chooser). The
  // chooser is given the text of ed_InstallPath; the real one (ChooseFolderInTheme) opens at that
  // folder or, while it does not exist yet, at its nearest existing parent.
  void SetFolderChooser(TSetupFolderChooser chooser) { ChooseFolder = std::move(chooser); }

  // The default install folder: the program-files folder, the maker and ApplicationName joined
  // by single '/'.
  std::string DefaultInstallPath() const;
  // The page in front.
  QWidget* CurrentPage() const;
  // True while RunInstall runs: the window cannot be closed then.
  bool Installing() const { return !CanClose; }

  // Page handlers.
  void btn_Step2Click();     // "Continue": page 2
  void btn_Step1Click();     // "Go Back": page 1
  void btn_CancelClick();    // "Abort Install": ends the wizard with Rejected
  void lbl_BrowseClick();    // runs the folder chooser; a chosen folder replaces ed_InstallPath
  void btn_ContinueClick();  // "Agree & Install": the admin warning, then the installation
  void btn_FinishClick();    // "Close Setup"

  // Step handlers, connected to the engine's events while RunInstall runs: the row of the step
  // (found by its text, appended when there is none) gets the status and icon, the bar the
  // progress value.
  void SetupStepStart(TzelSetup& Sender, const std::string& Step, int32_t Progress);
  void SetupStepCompleted(TzelSetup& Sender, const std::string& Step, int32_t Progress);
  void SetupStepError(TzelSetup& Sender, const std::string& Step, int32_t Progress);

  // While the installation runs, every way of ending the dialog (accept, reject, Escape) is
  // refused.
  void done(int result) override;

  // Page 1
  QWidget* pnl_theme_wnd_bkgrnd_step1;
  QLabel* lbl_SetupNeeded;
  QLabel* lbl_rb_NewLocation;
  QLineEdit* ed_InstallPath;
  TzelLinkLabel* lbl_Browse;
  QCheckBox* ckb_MenuShortcut;
  TzelCaptionLabel* lbl_ckb_MenuShortcut;
  QCheckBox* ckb_DesktopShortcut;
  TzelCaptionLabel* lbl_ckb_DesktopShortcut;
  TzelFlatButton* btn_Cancel;
  TzelFlatButton* btn_Step2;
  // Page 2
  QWidget* pnl_theme_wnd_bkgrnd_step2;
  QLabel* lbl_EULA;
  QTextBrowser* ihp_EULA;
  TzelFlatButton* btn_Step1;
  QPushButton* btn_Continue;
  // Page 3
  QWidget* pnl_theme_wnd_bkgrnd_step3;
  QTreeWidget* lst_setup;
  QProgressBar* pbar_setup;
  QLabel* lbl_SetupError;
  TzelFlatButton* btn_Finish;

 protected:
  // Refused while the installation runs.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPage1();
  void BuildPage2();
  void BuildPage3();
  void ShowPage(QWidget* page);
  void LoadEula();
  // The row of lst_setup whose procedure text is step; appended when there is none.
  QTreeWidgetItem* StepRow(const std::string& step);
  void ShowStep(const std::string& step, int32_t progress, int icon, const QString& status);
  // Shows on page 3 what stopped the installation or what the installer tool reported.
  void ShowInstallError(const QString& message);

  QLabel* lbl_FewMoments = nullptr;
  TzelSetup& Setup;
  TSetupFolderChooser ChooseFolder;
  bool CanClose = false;
  // Some step reported an error during the installation.
  bool StepFailed = false;
};

// Creates the wizard, shows it modally and destroys it when it closes; answers the dialog's
// result (Accepted never happens: "Abort Install", "Close Setup" and the declined admin warning
// all end it with Rejected). Start-up ends the program after it, whatever the result.
int ShowSetupWizard(QWidget* parent = nullptr);

}  // namespace orvista
