// Pictures of the main window drawn in code: the logo at the top right of the background, the
// alignment guides' icon beside ckb_Overlay and the reference-frame buttons' icons.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QPixmap>
#include <QSize>

namespace orvista {

// The four reference-frame buttons, in their order in the strip.
enum class TReferenceKind { Dark = 0, Bias = 1, Flat = 2, SecondaryDark = 3 };

// Status dot of a reference button: dark green until the reference is captured, then lit.
inline constexpr QRgb kReferenceDotPending = 0xFF006400u;
inline constexpr QRgb kReferenceDotCaptured = 0xFF00FF00u;
// Where the dot's centre lies in the 32 x 32 picture.
inline constexpr int kReferenceDotX = 25;
inline constexpr int kReferenceDotY = 25;

QPixmap DrawLogoPicture(const QSize& size);
QPixmap DrawGuidesPicture(const QSize& size);
// A 32 x 32 icon of the reference kind with its status dot.
QPixmap DrawReferencePicture(TReferenceKind kind, bool captured);

}  // namespace orvista
