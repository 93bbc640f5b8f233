// Saves a picture of each window the theme dresses that has no demo of its own, and of Qt's own
// dialogs as the program opens them, into a folder, and prints every text the readability check
// (readability.h) finds hard to read in them:
//   theme_gallery FOLDER
// desktop_options.png, capture_settings.png, capture_settings_folder.png, setup_wizard.png,
// setup_wizard_folder.png, message_box.png, gst_filter_sky.png, combo_popup.png
#include <gst/gst.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iostream>

#include "controls/capture_settings_dlg.h"
#include "controls/capture_texts_dlg.h"
#include "controls/desktop_options_dialog.h"
#include "controls/filters_dlg.h"
#include "controls/gst_filter_dialog.h"
#include "controls/overlay_color_dlg.h"
#include "controls/red_blue_shift_dlg.h"
#include "folders/folder_resolver.h"
#include "platform/gstgraph/gst_element_controls.h"
#include "platform/skysim/sky_plugin.h"
#include "readability.h"
#include "setup/setup_dlg.h"
#include "setup/zel_setup.h"
#include "theme/flat_button.h"
#include "theme/theme.h"
#include "theme/themed_dialogs.h"

namespace {

QString Folder;

void Save(QWidget* w, const char* name) {
  if (!QTest::qWaitForWindowExposed(w)) return;
  QTest::qWait(150);
  w->grab().save(Folder + QLatin1Char('/') + QLatin1String(name));
  // A focused field is drawn in the style sheet's focus colours, which its palette does not
  // carry: the check looks with the focus taken away.
  if (QWidget* focused = w->focusWidget()) focused->clearFocus();
  QTest::qWait(50);
  for (const auto& check : orvista::test::UnreadableTexts(w))
    std::cout << name << ": " << check << "\n";
}

// Saves the next modal dialog that opens under name, then closes it with reject().
void SaveNextModal(const char* name) {
  QTimer::singleShot(0, [name] {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; })) return;
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (auto buttons = dialog->findChildren<QPushButton*>(); !buttons.isEmpty())
      buttons.constLast()->setFocus();
    Save(dialog, name);
    dialog->reject();
  });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvista;
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  Folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(Folder);
  TzelTheme::InstallApplicationTheme();

  {
    Tfrm_zelDesktopVideoAquisitionSRCDLG dialog;
    dialog.LoadOptions({640, 480, true, true});
    dialog.show();
    dialog.btn_OK->setFocus();
    Save(&dialog, "desktop_options.png");
  }
  {
    Tfrm_CaptureSettingsDLG dialog;
    TOrvistaSettings settings;
    settings.CapturePath = QDir::tempPath().toStdString();
    settings.CaptureFormat = 1;
    dialog.FillFrom(settings);
    dialog.show();
    Save(&dialog, "capture_settings.png");
    SaveNextModal("capture_settings_folder.png");
    ChooseFolderInTheme(&dialog, QStringLiteral("Capture Path"), QDir::tempPath());
    dialog.cb_ImageFormat->showPopup();
    QTest::qWait(150);
    // The list pops up over the dialog: a picture of the screen around it.
    const QPoint at = dialog.mapToGlobal(QPoint(0, 0));
    dialog.screen()
        ->grabWindow(0, at.x(), at.y(), dialog.width(), dialog.height() + 40)
        .save(Folder + QStringLiteral("/combo_popup.png"));
    dialog.cb_ImageFormat->hidePopup();
  }
  {
    Tfrm_CaptureTextsDLG dialog;
    dialog.show();
    Save(&dialog, "capture_texts.png");
  }
  {
    TzelThemedForm owner;
    owner.resize(300, 200);
    owner.show();
    Tfrm_FiltersDLG filters(&owner, [](const auto&...) {});
    filters.show();
    Save(&filters, "filters.png");
    Tfrm_OverlayColorDLG overlay(&owner);
    overlay.show();
    Save(&overlay, "overlay_color.png");
    Tfrm_RedBlueShiftDLG shift(&owner);
    shift.show();
    Save(&shift, "red_blue_shift.png");
  }
  {
    TzelSetup& setup = TzelSetup::Acquire();
    setup.SetFolderResolver(TFolderResolver::ForCurrentProcess());
    {
      Tfrm_SetupDLG wizard;
      wizard.show();
      Save(&wizard, "setup_wizard.png");
      SaveNextModal("setup_wizard_folder.png");
      wizard.lbl_BrowseClick();
      wizard.btn_Step2Click();
      Save(&wizard, "setup_wizard_licence.png");
    }
    TzelSetup::Release();
  }
  SaveNextModal("message_box.png");
  ShowThemedMessage(nullptr, QMessageBox::Warning, QStringLiteral("Not enough credentials"),
                    QStringLiteral("Setup has determined that the currently logged user does not "
                                   "have administrative rights. Setup might fail."),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  {
    gst_init(nullptr, nullptr);
    skysim::RegisterSkySimulator();
    GstElement* sky = gst_element_factory_make("orvistaskysrc", nullptr);
    if (sky != nullptr) {
      gst_object_ref_sink(sky);
      {
        gstgraph::TGstElementControls controls(sky);
        Tfrm_VideoCaptureFilterDLG dialog(controls);
        dialog.show();
        dialog.btn_Close->setFocus();
        Save(&dialog, "gst_filter_sky.png");
      }
      gst_object_unref(sky);
    }
  }
  return 0;
}
