// The reference-frame buttons: each copies the displayed frame into its reference and lights its
// status dot.
#include "app/main_form.h"
#include "app/main_form_pictures.h"
#include "theme/image_button.h"

namespace orvista {

void Tfrm_MainForm::ConnectReferenceButtons() {
  const std::array<void (TFrameProcessor::*)(), 4> capture = {
      &TFrameProcessor::CaptureDarkFrame, &TFrameProcessor::CaptureBiasFrame,
      &TFrameProcessor::CaptureFlatFrame, &TFrameProcessor::CaptureSecondaryDarkFrame};
  for (size_t i = 0; i < ReferenceButtons.size(); ++i) {
    TzelImageButton* button = ReferenceButtons[i];
    const auto kind = static_cast<TReferenceKind>(i);
    connect(button, &QAbstractButton::clicked, this, [this, button, kind, step = capture[i]] {
      (Queue.*step)();
      button->SetPicture(DrawReferencePicture(kind, true));
    });
  }
}

}  // namespace orvista
