/*
 * Runs a modal setup wizard of three stacked pages: the folder and shortcuts, the licence, and the
 * progress list. The constructor builds the pages and fills in the defaults, and the buttons then
 * switch between pages that stay alive while hidden. Agreeing on the second page copies the
 * choices into the setup engine and runs it on the window's own thread. The engine calls back for
 * each step, and the callbacks update a row and the progress bar and let pending events run.
 * CanClose ties this together: while it is false, both ways of ending the dialog are refused.
 */
#include "setup/setup_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTreeWidget>
#include <exception>

#include "product_info.h"
#include "setup/setup_pictures.h"
#include "setup/setup_resources.h"
#include "setup/zel_setup.h"
#include "theme/flat_button.h"
#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_labels.h"

namespace orvista {

namespace {

constexpr int kPageWidth = 521;  // the client area of a 527 x 343 window
constexpr int kPageHeight = 303;
constexpr int kMargin = 16;
// 521 - 2 * 16 = 489 pixels.
constexpr int kTextWidth = kPageWidth - 2 * kMargin;
// The flat buttons along the bottom of every page: left and right.
constexpr int kButtonTop = 268;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 24;
// 521 - 16 - 100 = 405, so the right button ends at the same margin as the text.
constexpr int kRightButtonLeft = kPageWidth - kMargin - kButtonWidth;

QLabel* AddText(QWidget* page, const char* name, const QString& text, int y, int height = 16) {
  auto* label = Place(new QLabel(text, page), name, kMargin, y, kTextWidth, height);
  // A label of the default height holds one line; only a taller one wraps.
  label->setWordWrap(height > 16);
  return label;
}

// left and right joined by one '/', added only where left does not already end with one.
std::string JoinFolder(const std::string& left, const std::string& right) {
  // An empty left returns right unchanged, so no leading slash turns a relative name into an
  // absolute path.
  if (left.empty() || left.back() == '/') return left + right;
  return left + "/" + right;
}

// Every page covers the same rectangle; ShowPage decides which one is seen.
QWidget* NewPage(QWidget* client, const char* name) {
  return Place(new QWidget(client), name, 0, 0, kPageWidth, kPageHeight);
}

// Clears the engine's three step events when the installation ends, however it ends.
class TStepEventsScope {
 public:
  explicit TStepEventsScope(TzelSetup& setup) : Setup(setup) {}
  // The handlers hold a pointer to the dialog, so they must not stay in the engine once the run is
  // over. As a destructor this also covers a run that ends by an exception.
  ~TStepEventsScope() {
    Setup.OnStepStart = nullptr;
    Setup.OnStepCompleted = nullptr;
    Setup.OnStepError = nullptr;
  }
  // Destroying a copy would clear the handlers while the installation still runs.
  TStepEventsScope(const TStepEventsScope&) = delete;
  TStepEventsScope& operator=(const TStepEventsScope&) = delete;

 private:
  TzelSetup& Setup;
};

}  // namespace

// Setup is bound before the body runs because the page builders read the application name from it.
// The folder chooser is held as a function, so another one can take the place of the themed
// dialog.
Tfrm_SetupDLG::Tfrm_SetupDLG(QWidget* parent)
    : TzelThemedDialog(parent),
      Setup(TzelSetup::Acquire()),
      ChooseFolder([](QWidget* owner, const QString& start) {
        return ChooseFolderInTheme(owner, QStringLiteral("Installation Path"), start);
      }) {
  setObjectName(QStringLiteral("frm_SetupDLG"));
  setWindowTitle(QStringLiteral("Orvista Setup"));
  setModal(true);
  setFixedSize(527, 343);
  Frame().SetCloseButtonVisible(false);
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());

  // The order matters: ShowPage touches all three page pointers, the default path needs the edit
  // field of page 1, and LoadEula needs the text view of page 2.
  BuildPage1();
  BuildPage2();
  BuildPage3();
  ShowPage(pnl_theme_wnd_bkgrnd_step1);

  ed_InstallPath->setText(QString::fromStdString(DefaultInstallPath()));
  LoadEula();
  // Set last; from here on done() and closeEvent() let the dialog end.
  CanClose = true;
}

// Gives back what the constructor acquired; each dialog makes exactly one such pair.
Tfrm_SetupDLG::~Tfrm_SetupDLG() { TzelSetup::Release(); }

void Tfrm_SetupDLG::BuildPage1() {
  QWidget* page = pnl_theme_wnd_bkgrnd_step1 = NewPage(Client(), "pnl_theme_wnd_bkgrnd_step1");
  const QString app = QString::fromStdString(Setup.ApplicationName);
  lbl_SetupNeeded =
      AddText(page, "lbl_SetupNeeded",
              QStringLiteral("%1 has determined that there is no current installation of the "
                             "application. Please take a few moments to configure it in order to "
                             "continue.")
                  .arg(app),
              12, 44);
  TzelTheme::SetCaptionLabel(lbl_SetupNeeded);
  AddText(page, "lbl_LocationHint",
          QStringLiteral("Specifiy a desired location for installation or leave it as default."),
          68);
  lbl_rb_NewLocation = Place(new TzelFieldLabel(QStringLiteral("Installation Path:"), page),
                             "lbl_rb_NewLocation", kMargin, 97, 100, 14);
  // The field ends at 118 + 322 = 440, which leaves 8 pixels before the Browse link at 448.
  ed_InstallPath = Place(new QLineEdit(page), "ed_InstallPath", 118, 94, 322, 20);
  lbl_rb_NewLocation->setBuddy(ed_InstallPath);
  lbl_Browse =
      Place(new TzelLinkLabel(QStringLiteral("Browse..."), page), "lbl_Browse", 448, 97, 56, 14);

  AddText(page, "lbl_ShortcutHint",
          QStringLiteral(
              "Specify if you desire the creation of shortcuts in Programs menu and/or on Desktop"),
          132);
  // The box carries no text of its own; a separate caption label, tied to the box, stands 20
  // pixels to its right.
  ckb_MenuShortcut = Place(new QCheckBox(page), "ckb_MenuShortcut", 24, 156, 16, 16);
  lbl_ckb_MenuShortcut =
      Place(new TzelCaptionLabel(QStringLiteral("Create a shortcut in the Programs Menu"),
                                 ckb_MenuShortcut, page, TzelCaptionLabel::Mode::CheckOnly),
            "lbl_ckb_MenuShortcut", 44, 157, 300, 14);
  ckb_DesktopShortcut = Place(new QCheckBox(page), "ckb_DesktopShortcut", 24, 180, 16, 16);
  lbl_ckb_DesktopShortcut =
      Place(new TzelCaptionLabel(QStringLiteral("Create a shortcut on desktop"),
                                 ckb_DesktopShortcut, page, TzelCaptionLabel::Mode::CheckOnly),
            "lbl_ckb_DesktopShortcut", 44, 181, 300, 14);

  AddText(page, "lbl_ContinueHint", QStringLiteral("Hit \"Continue\" to read EULA and Install"),
          224);
  btn_Cancel = Place(new TzelFlatButton(QStringLiteral("Abort Install"), page), "btn_Cancel",
                     kMargin, kButtonTop, kButtonWidth, kButtonHeight);
  btn_Step2 = Place(new TzelFlatButton(QStringLiteral("Continue"), page), "btn_Step2",
                    kRightButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);

  // The link label takes a plain callback, unlike the buttons, which are connected through Qt
  // signals.
  lbl_Browse->SetOnClick([this] { lbl_BrowseClick(); });
  connect(btn_Cancel, &TzelFlatButton::clicked, this, &Tfrm_SetupDLG::btn_CancelClick);
  connect(btn_Step2, &TzelFlatButton::clicked, this, &Tfrm_SetupDLG::btn_Step2Click);
}

void Tfrm_SetupDLG::BuildPage2() {
  QWidget* page = pnl_theme_wnd_bkgrnd_step2 = NewPage(Client(), "pnl_theme_wnd_bkgrnd_step2");
  lbl_EULA = AddText(page, "lbl_EULA",
                     QStringLiteral("End User License Agreement for %1")
                         .arg(QString::fromStdString(Setup.ApplicationName)),
                     8);
  TzelTheme::SetCaptionLabel(lbl_EULA);
  AddText(page, "lbl_EULAImportant",
          QStringLiteral("IMPORTANT. Please read the terms and conditions of this license "
                         "agreement carefully before continuing with this program install."),
          28, 30);
  ihp_EULA = Place(new QTextBrowser(page), "ihp_EULA", kMargin, 62, kTextWidth, 146);
  QFont font = ihp_EULA->font();
  font.setPointSize(10);
  ihp_EULA->setFont(font);
  // Set on the document as well, and before LoadEula fills it, so licence text that names no font
  // of its own uses this size.
  ihp_EULA->document()->setDefaultFont(font);
  // The licence is shown, never navigated: a click on a link inside it changes nothing.
  ihp_EULA->setOpenLinks(false);
  AddText(page, "lbl_EULACopy",
          QStringLiteral("A copy of this EULA will be copied also to the install directory for "
                         "later printing or reviewing."),
          212, 30);
  AddText(page, "lbl_Thanks", QStringLiteral("Thank you for your patience."), 246);

  btn_Step1 = Place(new TzelFlatButton(QStringLiteral("Go Back"), page), "btn_Step1", kMargin,
                    kButtonTop, kButtonWidth, kButtonHeight);
  // A push button, not a flat one: "&&" shows as one ampersand.
  btn_Continue = Place(new QPushButton(QStringLiteral("Agree && Install"), page), "btn_Continue",
                       kPageWidth - kMargin - 130, kButtonTop - 3, 130, kButtonHeight + 4);
  btn_Continue->setIcon(QIcon(DrawShield(16)));
  btn_Continue->setIconSize(QSize(16, 16));
  // Without keyboard focus the button cannot be pressed with the space bar by someone tabbing
  // through the page.
  btn_Continue->setFocusPolicy(Qt::NoFocus);
  // Push buttons in a QDialog are auto-default, which lets Enter press them. Turned off, Enter
  // does not start the installation through this button.
  btn_Continue->setAutoDefault(false);

  connect(btn_Step1, &TzelFlatButton::clicked, this, &Tfrm_SetupDLG::btn_Step1Click);
  connect(btn_Continue, &QPushButton::clicked, this, &Tfrm_SetupDLG::btn_ContinueClick);
}

void Tfrm_SetupDLG::BuildPage3() {
  QWidget* page = pnl_theme_wnd_bkgrnd_step3 = NewPage(Client(), "pnl_theme_wnd_bkgrnd_step3");
  Place(new TzelFieldLabel(QStringLiteral("Installation Steps:"), page), "lbl_InstallationSteps",
        kMargin, 8, kTextWidth, 14);
  lst_setup = Place(new QTreeWidget(page), "lst_setup", kMargin, 26, kTextWidth, 150);
  lst_setup->setColumnCount(3);
  lst_setup->setHeaderLabels(
      {QString(), QStringLiteral("Setup Procedure"), QStringLiteral("Status")});
  lst_setup->header()->setMinimumSectionSize(16);
  // The columns take 25 + 360 + 100 = 485 of the 489 pixels. The last one is not stretched, so
  // these widths hold.
  lst_setup->setColumnWidth(kIconColumn, 25);
  lst_setup->setColumnWidth(kProcedureColumn, 360);
  lst_setup->setColumnWidth(kStatusColumn, 100);
  // This and the next two settings make the tree look like a flat table, with no arrows and no
  // indentation; the steps have no children.
  lst_setup->setRootIsDecorated(false);
  lst_setup->setItemsExpandable(false);
  lst_setup->setIndentation(0);
  lst_setup->setSelectionMode(QAbstractItemView::SingleSelection);
  lst_setup->setSelectionBehavior(QAbstractItemView::SelectRows);
  lst_setup->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lst_setup->header()->setSectionsMovable(false);
  lst_setup->header()->setStretchLastSection(false);

  Place(new TzelFieldLabel(QStringLiteral("Overall Progress:"), page), "lbl_OverallProgress",
        kMargin, 186, kTextWidth, 14);
  pbar_setup = Place(new QProgressBar(page), "pbar_setup", kMargin, 204, kTextWidth, 18);
  // Progress from the engine goes straight into this bar, so it is a percentage. QProgressBar
  // ignores a value outside its range and keeps the old one.
  pbar_setup->setRange(0, 100);
  pbar_setup->setValue(0);
  lbl_FewMoments = AddText(page, "lbl_FewMoments",
                           QStringLiteral("The installation will only take a few moments"), 228);
  // Shares its top edge with lbl_FewMoments, so only one of the two may be visible. The width is
  // 405 - 32 = 373: the text ends at 389, short of the Close button at 405.
  lbl_SetupError =
      Place(new QLabel(page), "lbl_SetupError", kMargin, 228, kRightButtonLeft - 2 * kMargin, 36);
  lbl_SetupError->setWordWrap(true);
  TzelTheme::SetErrorLabel(lbl_SetupError);
  lbl_SetupError->hide();
  btn_Finish = Place(new TzelFlatButton(QStringLiteral("Close Setup"), page), "btn_Finish",
                     kRightButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);

  connect(btn_Finish, &TzelFlatButton::clicked, this, &Tfrm_SetupDLG::btn_FinishClick);
}

std::string Tfrm_SetupDLG::DefaultInstallPath() const {
  // With "/opt" as the programs folder, the result is "/opt/", the maker, "/" and the application
  // name. A programs folder that ends in a slash does not get a second one.
  return JoinFolder(JoinFolder(Setup.ProgramFilesPath(), product::kMaker), Setup.ApplicationName);
}

// Asks isHidden rather than isVisible, so it also works before the dialog is on screen, when no
// page counts as visible yet.
QWidget* Tfrm_SetupDLG::CurrentPage() const {
  for (QWidget* page :
       {pnl_theme_wnd_bkgrnd_step1, pnl_theme_wnd_bkgrnd_step2, pnl_theme_wnd_bkgrnd_step3})
    if (!page->isHidden()) return page;
  return nullptr;
}

// Hiding the others first leaves at most one page not hidden, which CurrentPage relies on to give
// a single answer.
void Tfrm_SetupDLG::ShowPage(QWidget* page) {
  for (QWidget* other :
       {pnl_theme_wnd_bkgrnd_step1, pnl_theme_wnd_bkgrnd_step2, pnl_theme_wnd_bkgrnd_step3})
    if (other != page) other->hide();
  page->show();
  page->raise();
}

void Tfrm_SetupDLG::LoadEula() {
  // A licence the program does not carry leaves the view empty; nothing is reported.
  if (const std::optional<QByteArray> eula = SetupResource("EULA"))
    ihp_EULA->setHtml(QString::fromUtf8(*eula));
}

void Tfrm_SetupDLG::btn_Step2Click() { ShowPage(pnl_theme_wnd_bkgrnd_step2); }

// Going back loses nothing: the pages are only hidden, so the typed path and the check boxes keep
// their state.
void Tfrm_SetupDLG::btn_Step1Click() { ShowPage(pnl_theme_wnd_bkgrnd_step1); }

// QDialog carries reject() on to done(), so this button is subject to CanClose too.
void Tfrm_SetupDLG::btn_CancelClick() { reject(); }

void Tfrm_SetupDLG::lbl_BrowseClick() {
  if (!ChooseFolder) return;
  const QString folder = ChooseFolder(this, ed_InstallPath->text());
  // An empty answer means no folder was chosen, and the typed path stays.
  if (!folder.isEmpty()) ed_InstallPath->setText(folder);
}

void Tfrm_SetupDLG::btn_ContinueClick() {
  // Missing rights are a warning, not a bar: Yes goes on with the installation, while No, the
  // preselected answer, ends the wizard.
  if (!Setup.IsUserAdmin()) {
    const QMessageBox::StandardButton answer = ShowThemedMessage(
        this, QMessageBox::Warning, QStringLiteral("Not enough credentials"),
        QStringLiteral("Setup has determined that the currently logged user does not have "
                       "administrative rights. Setup might fail. Do you still want to continue "
                       "with current installation?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      reject();
      return;
    }
  }

  ShowPage(pnl_theme_wnd_bkgrnd_step3);
  // Locked before the events below are processed, so a close request already waiting in the queue
  // is refused.
  CanClose = false;
  btn_Finish->setEnabled(false);
  repaint();
  // RunInstall blocks this thread, so the page has to be drawn now, or the user would look at the
  // licence until the first step reports.
  QCoreApplication::processEvents();

  {
    // The inner block ends the handlers' life before the window is unlocked further down.
    TStepEventsScope events(Setup);
    Setup.OnStepStart = [this](TzelSetup& sender, const std::string& step, int32_t progress) {
      SetupStepStart(sender, step, progress);
    };
    Setup.OnStepCompleted = [this](TzelSetup& sender, const std::string& step, int32_t progress) {
      SetupStepCompleted(sender, step, progress);
    };
    Setup.OnStepError = [this](TzelSetup& sender, const std::string& step, int32_t progress) {
      SetupStepError(sender, step, progress);
    };

    // The path is read only now, so changes made after going back to page 1 count.
    Setup.InstallPath = ed_InstallPath->text().toStdString();
    // An unchecked box leaves the engine's choice as it is.
    if (ckb_MenuShortcut->isChecked()) Setup.CreateMenuShortcut = true;
    if (ckb_DesktopShortcut->isChecked()) Setup.CreateDesktopShortcut = true;

    try {
      // Returns when the installation has ended. Meanwhile the handlers above run inside this
      // call, and one of them may set StepFailed, which is checked next.
      Setup.RunInstall();
      // A failed step is a row marked "Error"; what the installer tool said about it goes below.
      if (StepFailed && !Setup.InstallerOutput.empty())
        ShowInstallError(QString::fromStdString(Setup.InstallerOutput).trimmed());
    } catch (const std::exception& e) {
      // Nothing may escape from here: Qt does not support exceptions leaving a slot, and the lines
      // that unlock the window would be skipped.
      ShowInstallError(
          QStringLiteral("The installation stopped: %1").arg(QString::fromStdString(e.what())));
    } catch (...) {
      ShowInstallError(QStringLiteral("The installation stopped."));
    }
  }

  // Reached after success and failure alike, so the user can close the wizard in either case.
  CanClose = true;
  btn_Finish->setEnabled(true);
  repaint();
  QCoreApplication::processEvents();
}

void Tfrm_SetupDLG::btn_FinishClick() { close(); }

// The caption is the key: the start, completion and error of one step find the same row, and a
// caption not seen before adds a row at the end. Two steps with equal text would share one row.
QTreeWidgetItem* Tfrm_SetupDLG::StepRow(const std::string& step) {
  const QString caption = QString::fromStdString(step);
  for (int i = 0; i < lst_setup->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = lst_setup->topLevelItem(i);
    if (row->text(kProcedureColumn) == caption) return row;
  }
  auto* row = new QTreeWidgetItem(lst_setup);
  row->setText(kProcedureColumn, caption);
  return row;
}

void Tfrm_SetupDLG::ShowStep(const std::string& step, int32_t progress, int icon,
                             const QString& status) {
  // Creates the row on the step's first report, so the list grows as the installation proceeds and
  // is not filled in advance.
  QTreeWidgetItem* row = StepRow(step);
  row->setText(kStatusColumn, status);
  row->setIcon(kIconColumn, SetupStepIcon(icon));
  lst_setup->scrollToItem(row);
  pbar_setup->setValue(progress);
  // Painted at once, without waiting for a paint event from the queue.
  pbar_setup->repaint();
  // The installation runs on this thread: let the window show the change meanwhile.
  QCoreApplication::processEvents();
}

void Tfrm_SetupDLG::SetupStepStart(TzelSetup&, const std::string& Step, int32_t Progress) {
  ShowStep(Step, Progress, kStepInProgress, QStringLiteral("In Progress"));
}

void Tfrm_SetupDLG::SetupStepCompleted(TzelSetup&, const std::string& Step, int32_t Progress) {
  ShowStep(Step, Progress, kStepCompleted, QStringLiteral("Completed"));
}

void Tfrm_SetupDLG::SetupStepError(TzelSetup&, const std::string& Step, int32_t Progress) {
  // Remembered because RunInstall can return normally after a failed step; btn_ContinueClick then
  // uses the flag to decide whether to show the installer's output.
  StepFailed = true;
  ShowStep(Step, Progress, kStepError, QStringLiteral("Error"));
}

void Tfrm_SetupDLG::ShowInstallError(const QString& message) {
  lbl_SetupError->setText(message);
  // The label has room for about two lines, so the tooltip carries the whole message when it is
  // longer.
  lbl_SetupError->setToolTip(message);
  lbl_FewMoments->hide();
  lbl_SetupError->show();
}

void Tfrm_SetupDLG::done(int result) {
  // Accepting, rejecting and the Escape key all arrive here in a QDialog. While the installation
  // runs the request is dropped, since the handlers still use this window.
  if (!CanClose) return;
  TzelThemedDialog::done(result);
}

void Tfrm_SetupDLG::closeEvent(QCloseEvent* event) {
  if (!CanClose) {
    // Covers a close asked for by the window system. An ignored event leaves the window open, and
    // the request is not repeated later.
    event->ignore();
    return;
  }
  TzelThemedDialog::closeEvent(event);
}

int ShowSetupWizard(QWidget* parent) {
  // The wizard lives on the stack: exec() blocks until it ends, and the engine is released as this
  // function returns.
  Tfrm_SetupDLG wizard(parent);
  return wizard.exec();
}

}  // namespace orvista
