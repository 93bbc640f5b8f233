// The setup wizard's pictures, drawn in code: the shield that marks the button which installs with
// administrative rights, and the three step icons of the installation list (in progress,
// completed, error).
//
// Threads: main (GUI) thread only.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace orvista {

// Index of a step icon in the installation list.
enum TSetupStepIcon : int { kStepInProgress = 0, kStepCompleted = 1, kStepError = 2 };

// A shield, blue and gold quarters, on a transparent pixmap of size x size pixels.
QPixmap DrawShield(int size);

// The step icon of the given index (0 in progress, 1 completed, 2 error), 16 x 16; an index out
// of range gives a null icon.
QIcon SetupStepIcon(int index);

}  // namespace orvista
