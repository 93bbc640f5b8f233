/*
 * Runs each driver dialog as a local object, blocking in exec until the user closes it; only the
 * format dialog receives the raw decoding choice.
 */
#include "controls/v4l2_driver_dialogs.h"

#include "controls/v4l2_format_dialog.h"
#include "controls/v4l2_source_dialog.h"

namespace orvista {

void TV4L2DriverDialogs::ShowVideoSource(const std::shared_ptr<avicap::TV4L2Device>& device) {
  Tfrm_VideoSourceDLG dialog(device, Parent);
  dialog.exec();
}

void TV4L2DriverDialogs::ShowVideoFormat(const std::shared_ptr<avicap::TV4L2Device>& device) {
  Tfrm_VideoFormatDLG dialog(device, Parent, Raw);
  dialog.exec();
}

}  // namespace orvista
