// The setup wizard as the user meets it: its pages and their texts, the label clicks, the folder
// chooser, the administrator warning, and a real installation through the built installer tool
// into a temporary folder root.
#include "setup/setup_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <sstream>

#include "night_check.h"
#include "readability.h"
#include "setup/zel_setup.h"
#include "setup_sandbox.h"
#include "theme/flat_button.h"
#include "theme/image_button.h"
#include "theme/theme_labels.h"
#include "theme/themed_frame.h"

namespace orvista {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

// Sends a real press and release to the middle of the widget, so the test passes through the same
// event handling as a user's click.
void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Runs action on the next modal dialog shown over the wizard (the administrator warning).
void WhenMessageShows(const std::function<void(QMessageBox*)>& action) {
  // A modal dialog blocks the click that opens it, so the answer has to come from a timer running
  // in the dialog's own event loop. Call this before that click. The timer polls every 10 ms until
  // a message box is up.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Stopped before the action so that it can't fire again while the action processes events. It
    // is deleted later because this lambda belongs to the timer's connection and is still running.
    timer->stop();
    timer->deleteLater();
    action(box);
  });
  timer->start();
}

// The engine as start-up prepares it, over a sandbox folder root, with a stand-in program file
// named Orvista and the built installer tool; the wizard over it, shown.
class SetupWizardTest : public ::testing::Test {
 protected:
  // Box is declared before Setup, so the environment already points into the sandbox when the
  // engine is acquired and its folder resolver is set.
  SetupWizardTest() : Setup(TzelSetup::Acquire()) {
    Setup.SetFolderResolver(TFolderResolver::ForCurrentProcess());
    WriteFile(Box.Root + "/bin/Orvista", "program Orvista");
    Setup.SetExecutablePath(Box.Root + "/bin/Orvista");
    Setup.Vendor = "zelnora";
    Setup.ApplicationName = "Orvista";
    Setup.InstallerPath = ORVISTA_MSIEXEC_PATH;
    // Reads the Admin member at each call, so a test can change it after the fixture has been
    // built.
    Setup.AdminCheck = [this] { return Admin; };
    for (const char* name : {"EULA.html", "ReleaseNotes.txt", "Orvista.msi"})
      Setup.AddSetupFile(Setup.ExePath + name);
  }
  ~SetupWizardTest() override { TzelSetup::Release(); }

  // Creates the wizard on first use. Tests can therefore alter the engine or the sandbox
  // beforehand, and after Dialog.reset() the next call builds a new one.
  Tfrm_SetupDLG& Wizard() {
    if (!Dialog) {
      Dialog = std::make_unique<Tfrm_SetupDLG>();
      Dialog->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    }
    return *Dialog;
  }
  // Page 1 -> page 2 -> "Agree && Install".
  void Install() {
    // The clicks are synchronous: when Install returns, the warning has been answered and the
    // steps have run or been refused, so tests check results right after it.
    Click(Wizard().btn_Step2);
    Click(Wizard().btn_Continue);
  }
  // Reads Dialog directly and does not create it, so Wizard() must have been called first.
  std::vector<QString> Column(int column) const {
    std::vector<QString> texts;
    for (int i = 0; i < Dialog->lst_setup->topLevelItemCount(); ++i)
      texts.push_back(Dialog->lst_setup->topLevelItem(i)->text(column));
    return texts;
  }
  std::string Target() const { return Box.Home + "/.local/opt/zelnora/Orvista"; }

  testing::TSetupSandbox Box;
  TzelSetup& Setup;
  bool Admin = true;
  std::unique_ptr<Tfrm_SetupDLG> Dialog;
};

TEST_F(SetupWizardTest, PagesTextsAndNavigation) {
  Tfrm_SetupDLG& w = Wizard();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvista Setup"));
  EXPECT_EQ(w.size(), QSize(527, 343));
  EXPECT_FALSE(w.Frame().CloseButton()->isVisible());
  const QRect screen = w.screen()->availableGeometry();
  // Two pixels of tolerance absorb the rounding of the centre points when a size is even.
  EXPECT_LE((w.geometry().center() - screen.center()).manhattanLength(), 2);

  const std::pair<const char*, const char*> texts[] = {
      {"lbl_SetupNeeded",
       "Orvista has determined that there is no current installation of the application. Please "
       "take a few moments to configure it in order to continue."},
      {"lbl_LocationHint", "Specifiy a desired location for installation or leave it as default."},
      {"lbl_rb_NewLocation", "Installation Path:"},
      {"lbl_Browse", "Browse..."},
      {"lbl_ShortcutHint",
       "Specify if you desire the creation of shortcuts in Programs menu and/or on Desktop"},
      {"lbl_ckb_MenuShortcut", "Create a shortcut in the Programs Menu"},
      {"lbl_ckb_DesktopShortcut", "Create a shortcut on desktop"},
      {"lbl_ContinueHint", "Hit \"Continue\" to read EULA and Install"},
      {"lbl_EULA", "End User License Agreement for Orvista"},
      {"lbl_EULAImportant",
       "IMPORTANT. Please read the terms and conditions of this license agreement carefully "
       "before continuing with this program install."},
      {"lbl_EULACopy",
       "A copy of this EULA will be copied also to the install directory for later printing or "
       "reviewing."},
      {"lbl_Thanks", "Thank you for your patience."},
      {"lbl_InstallationSteps", "Installation Steps:"},
      {"lbl_OverallProgress", "Overall Progress:"},
      {"lbl_FewMoments", "The installation will only take a few moments"},
  };
  // Labels are looked up by object name, so renaming one in the dialog breaks this table. The
  // assertion ends the test before a null label is used.
  for (auto [name, text] : texts) {
    auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
  }
  const std::pair<QAbstractButton*, const char*> buttons[] = {{w.btn_Cancel, "Abort Install"},
                                                              {w.btn_Step2, "Continue"},
                                                              {w.btn_Step1, "Go Back"},
                                                              {w.btn_Continue, "Agree && Install"},
                                                              {w.btn_Finish, "Close Setup"}};
  // Qt reads a single & in button text as a shortcut marker, so a visible ampersand is stored
  // doubled, and text() returns it that way.
  for (auto [button, text] : buttons) EXPECT_EQ(button->text(), QString::fromUtf8(text));
  EXPECT_FALSE(w.btn_Continue->icon().isNull());  // the shield
  EXPECT_EQ(w.lst_setup->headerItem()->text(1), QStringLiteral("Setup Procedure"));
  EXPECT_EQ(w.lst_setup->headerItem()->text(2), QStringLiteral("Status"));
  const int widths[] = {w.lst_setup->columnWidth(0), w.lst_setup->columnWidth(1),
                        w.lst_setup->columnWidth(2)};
  EXPECT_EQ(std::vector<int>(std::begin(widths), std::end(widths)),
            (std::vector<int>{25, 360, 100}));
  EXPECT_EQ(w.pbar_setup->minimum(), 0);
  EXPECT_EQ(w.pbar_setup->maximum(), 100);

  // Page 1 with its defaults.
  EXPECT_EQ(w.CurrentPage(), w.pnl_theme_wnd_bkgrnd_step1);
  EXPECT_EQ(w.ed_InstallPath->text(), QString::fromStdString(Target()));
  EXPECT_FALSE(w.ckb_MenuShortcut->isChecked());
  EXPECT_FALSE(w.ckb_DesktopShortcut->isChecked());
  // The licence the program carries, shown as HTML.
  EXPECT_FALSE(w.ihp_EULA->toPlainText().trimmed().isEmpty());

  Click(w.btn_Step2);
  EXPECT_EQ(w.CurrentPage(), w.pnl_theme_wnd_bkgrnd_step2);
  EXPECT_TRUE(w.btn_Continue->isVisible());
  // The button was not hidden itself: a widget counts as invisible once the page that holds it is
  // hidden.
  EXPECT_FALSE(w.btn_Step2->isVisible());
  Click(w.btn_Step1);
  EXPECT_EQ(w.CurrentPage(), w.pnl_theme_wnd_bkgrnd_step1);
  Click(w.btn_Cancel);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  // Paging back and forth and then cancelling must leave nothing in the user's data folder.
  EXPECT_FALSE(Exists(Box.SetupData));
}

TEST_F(SetupWizardTest, LabelClicksOnlyCheckAndBrowseReplacesThePath) {
  Tfrm_SetupDLG& w = Wizard();
  // Pairs each label with its check box. The label may only set the box, while the box toggles as
  // usual, so the last click on it brings back the unchecked state.
  for (auto [label, box] : {std::pair{w.lbl_ckb_MenuShortcut, w.ckb_MenuShortcut},
                            std::pair{w.lbl_ckb_DesktopShortcut, w.ckb_DesktopShortcut}}) {
    SCOPED_TRACE(label->objectName().toStdString());
    Click(label);
    EXPECT_TRUE(box->isChecked());
    Click(label);
    EXPECT_TRUE(box->isChecked());  // a second click leaves it checked
    Click(box);
    EXPECT_FALSE(box->isChecked());  // the box itself still toggles
  }

  QString asked;
  QString answer = QStringLiteral("/srv/astro tools");
  // Replaces the real folder dialog, which would block the test. Both variables are captured by
  // reference, so changing answer later changes what the next click gets.
  w.SetFolderChooser([&](QWidget*, const QString& start) {
    asked = start;
    return answer;
  });
  Click(w.lbl_Browse);
  // The chooser has to be offered the path currently in the edit as its starting point.
  EXPECT_EQ(asked, QString::fromStdString(Target()));
  EXPECT_EQ(w.ed_InstallPath->text(), QStringLiteral("/srv/astro tools"));
  answer.clear();  // cancelled: the path stays
  Click(w.lbl_Browse);
  EXPECT_EQ(w.ed_InstallPath->text(), QStringLiteral("/srv/astro tools"));
}

// The texts of the wizard's page in front that are hard to read, one per line.
std::string Unreadable(QWidget& wizard) {
  if (QWidget* focused = wizard.focusWidget()) focused->clearFocus();
  QTest::qWait(30);
  std::ostringstream bad;
  for (const auto& check : test::UnreadableTexts(&wizard)) bad << check << "\n";
  return bad.str();
}

// Every text of the first two pages is readable on what is drawn under it.
TEST_F(SetupWizardTest, PagesAreReadable) {
  Tfrm_SetupDLG& w = Wizard();
  EXPECT_EQ(Unreadable(w), "");
  Click(w.btn_Step2);
  EXPECT_EQ(Unreadable(w), "");
}

// Opened at night, every page of the wizard is red and black only: the shield on "Agree &&
// Install", the step icons and the progress bar too.
TEST_F(SetupWizardTest, NightModeReachesEveryPage) {
  test::TNightScope night;
  Tfrm_SetupDLG& w = Wizard();
  const auto coloured = [&w](const char* name) {
    if (QWidget* focused = w.focusWidget()) focused->clearFocus();
    return test::ColouredAtNight(&w, name);
  };
  EXPECT_EQ(coloured("setup-page-1"), "");
  Click(w.btn_Step2);
  EXPECT_EQ(coloured("setup-page-2"), "");
  Install();
  ASSERT_EQ(w.CurrentPage(), w.pnl_theme_wnd_bkgrnd_step3);
  EXPECT_EQ(Column(Tfrm_SetupDLG::kStatusColumn), std::vector<QString>(5, "Completed"));
  EXPECT_EQ(coloured("setup-page-3"), "");
}

// The real "Browse..." dialog is Qt's own folder dialog in the theme, opened at the proposed
// install folder or, while that does not exist yet, at its nearest existing parent (not at the
// current folder); its texts are readable, and cancelling it keeps the path.
TEST_F(SetupWizardTest, BrowseOpensTheThemedFolderDialogAtTheProposedFolder) {
  Tfrm_SetupDLG& w = Wizard();
  const QString existing = QString::fromStdString(Box.Root + "/opt/zelnora");
  ASSERT_TRUE(QDir().mkpath(existing));
  struct Case {
    QString proposed;
    QString opensAt;
  };
  const Case cases[] = {
      {QString::fromStdString(Target()), QString()},  // the default: some existing parent of it
      {existing + "/Orvista", existing},
      {existing, existing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed.toStdString());
    w.ed_InstallPath->setText(c.proposed);
    QString openedAt;
    std::string unreadable = "not looked at";
    QTimer::singleShot(0, [&] {
      QFileDialog* chooser = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] {
        chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return chooser != nullptr && chooser->isVisible();
      }));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
      EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
      openedAt = chooser->directory().absolutePath();
      chooser->findChildren<QPushButton*>().constLast()->setFocus();
      QTest::qWait(50);
      std::ostringstream bad;
      for (const auto& check : test::UnreadableTexts(chooser)) bad << check << "\n";
      unreadable = bad.str();
      chooser->reject();
    });
    Click(w.lbl_Browse);
    EXPECT_EQ(unreadable, "");
    if (c.opensAt.isEmpty()) {
      EXPECT_TRUE(QFileInfo(openedAt).isDir()) << openedAt.toStdString();
      EXPECT_TRUE(c.proposed.startsWith(openedAt + "/")) << openedAt.toStdString();
    } else {
      EXPECT_EQ(openedAt, c.opensAt);
    }
    EXPECT_EQ(w.ed_InstallPath->text(), c.proposed);
  }
}

// A user without administrative rights is warned; any answer but Yes ends the wizard and
// installs nothing.
TEST_F(SetupWizardTest, DecliningTheAdministratorWarningInstallsNothing) {
  // Escape is tested beside No because it closes the box without a click on any button, and the
  // wizard must not take that for consent.
  const std::pair<const char*, std::function<void(QMessageBox*)>> answers[] = {
      {"No", [](QMessageBox* box) { Click(box->button(QMessageBox::No)); }},
      {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
  };
  Admin = false;
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    // The previous pass ended its wizard, so each answer starts with a new one on page 1.
    Dialog.reset();
    QString title, text;
    // The init-capture copies answer, since C++17 does not let a lambda capture a structured
    // binding by name. It must be armed before Install, which blocks while the warning is open.
    WhenMessageShows([&, answer = answer](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      answer(box);
    });
    Install();
    // Both strings start empty, so this also fails if no warning appeared.
    EXPECT_EQ(title, QStringLiteral("Not enough credentials"));
    EXPECT_EQ(text,
              QStringLiteral("Setup has determined that the currently logged user does not have "
                             "administrative rights. Setup might fail. Do you still want to "
                             "continue with current installation?"));
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    // An empty step list shows that the installation never began, as distinct from one that began
    // and failed.
    EXPECT_EQ(Dialog->lst_setup->topLevelItemCount(), 0);
    EXPECT_FALSE(Exists(Box.SetupData + "/setup.xml"));
    EXPECT_FALSE(Exists(Target()));
  }
}

// Yes to the warning installs for real; the window cannot be closed while the steps run.
TEST_F(SetupWizardTest, InstallRunsEveryStepAndRefusesToCloseMeanwhile) {
  Admin = false;
  WhenMessageShows([](QMessageBox* box) { Click(box->button(QMessageBox::Yes)); });
  Tfrm_SetupDLG& w = Wizard();
  Click(w.lbl_ckb_DesktopShortcut);

  std::vector<int> progress;
  bool closeRefused = false, escaped = true, finishEnabled = true;
  QObject::connect(w.pbar_setup, &QProgressBar::valueChanged, [&](int value) {
    progress.push_back(value);
    if (value != 40) return;
    // Inside a step handler, while RunInstall runs: every way out is refused.
    closeRefused = !w.close() && w.isVisible();
    QTest::keyClick(&w, Qt::Key_Escape);
    escaped = !w.isVisible();
    finishEnabled = w.btn_Finish->isEnabled();
  });
  Install();

  EXPECT_TRUE(closeRefused);
  EXPECT_FALSE(escaped);
  EXPECT_FALSE(finishEnabled);
  EXPECT_EQ(w.CurrentPage(), w.pnl_theme_wnd_bkgrnd_step3);
  EXPECT_EQ(progress, (std::vector<int>{20, 40, 60, 80, 100})) << Setup.InstallerOutput;
  EXPECT_EQ(w.pbar_setup->value(), 100);
  EXPECT_EQ(Column(Tfrm_SetupDLG::kStatusColumn), std::vector<QString>(5, "Completed"));
  const std::vector<QString> steps = Column(Tfrm_SetupDLG::kProcedureColumn);
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_TRUE(steps[0].startsWith(QStringLiteral("Saving setup settings: ")));
  EXPECT_EQ(steps[4], QStringLiteral("Cleaning up the temporary folder"));
  EXPECT_FALSE(w.lbl_SetupError->isVisible());

  // Installed where the edit said, with the desktop shortcut only.
  EXPECT_EQ(ReadFile(Target() + "/Orvista"), "program Orvista");
  EXPECT_TRUE(Exists(Box.Desktop + "/zelnora-Orvista.desktop"));
  EXPECT_FALSE(Exists(Box.Programs + "/zelnora-Orvista.desktop"));
  EXPECT_EQ(Setup.CheckInstallation(), 3);

  EXPECT_TRUE(w.btn_Finish->isEnabled());
  EXPECT_EQ(Unreadable(w), "");  // the list, its rows and the bar on page 3
  Click(w.btn_Finish);
  EXPECT_FALSE(w.isVisible());
}

// An emptied path goes to the installer tool as an empty TARGETDIR, which it refuses: the
// installer step shows "Error" and the tool's reason shows below the list.
TEST_F(SetupWizardTest, EmptyPathIsPassedOnAsAnEmptyTargetDir) {
  Tfrm_SetupDLG& w = Wizard();
  w.ed_InstallPath->clear();
  Install();
  EXPECT_EQ(Setup.InstallPath, "");
  // The fourth step, the installer run, fails, yet the cleanup after it still runs and completes.
  // Progress therefore reaches 100 here too: it counts finished steps, not successful ones.
  EXPECT_EQ(Column(Tfrm_SetupDLG::kStatusColumn),
            (std::vector<QString>{"Completed", "Completed", "Completed", "Error", "Completed"}));
  EXPECT_EQ(w.pbar_setup->value(), 100);
  // The tool quotes the value it refused, so the empty pair of quotes proves that TARGETDIR
  // arrived empty and was not replaced by a default.
  EXPECT_NE(Setup.InstallerOutput.find("not \"\""), std::string::npos) << Setup.InstallerOutput;
  EXPECT_TRUE(w.lbl_SetupError->isVisible());
  EXPECT_TRUE(w.lbl_SetupError->text().contains(QStringLiteral("TARGETDIR")));
  EXPECT_FALSE(Exists(Box.SetupData + "/setup.xml"));
  EXPECT_FALSE(Exists(Target()));
}

// RunInstall raising (setup.xml cannot be written): the error shows and the wizard can be closed.
TEST_F(SetupWizardTest, FailingInstallationShowsTheErrorAndAllowsClosing) {
  // A plain file at this path keeps the vendor folder from being created, so the very first step
  // fails by an exception, not by an error status.
  WriteFile(Box.Temp + "/zelnora", "a file where the vendor folder belongs");
  Tfrm_SetupDLG& w = Wizard();
  Install();
  EXPECT_FALSE(w.Installing());
  EXPECT_TRUE(w.lbl_SetupError->isVisible());
  EXPECT_TRUE(w.lbl_SetupError->text().startsWith(QStringLiteral("The installation stopped: ")))
      << w.lbl_SetupError->text().toStdString();
  // A single row stuck at "In Progress" shows that the exception left the step before its status
  // was updated and that no later step was started.
  EXPECT_EQ(Column(Tfrm_SetupDLG::kStatusColumn), std::vector<QString>{"In Progress"});
  EXPECT_TRUE(w.btn_Finish->isEnabled());
  // The ban on closing must be lifted on the error path too; otherwise the user would be left with
  // a window that can't be closed.
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace orvista
