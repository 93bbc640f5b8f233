// The colours and sizes of the program's dark theme: the one place every themed widget, picture
// and the style sheet take them from.
#pragma once

#include <QColor>

namespace orvista::theme {

// Edit fields, lists, number boxes and combo boxes.
inline const QColor kEditBackground{128, 128, 128};
inline const QColor kEditText{255, 255, 255};
inline const QColor kEditFocusBackground{192, 192, 192};
inline const QColor kEditFocusText{0, 0, 0};
inline const QColor kEditBorder{72, 76, 84};
inline const QColor kSelection{40, 96, 160};
// A disabled edit keeps its value readable: a darker field with light grey text.
inline const QColor kEditDisabledBackground{96, 96, 96};
inline const QColor kEditDisabledText{208, 208, 208};

// Texts on the dark background.
inline const QColor kFieldLabel{255, 192, 0};
inline const QColor kText{255, 255, 255};
inline const QColor kDisabledText{144, 148, 156};
inline const QColor kLink{128, 196, 255};
// Messages that report a failure.
inline const QColor kErrorText{255, 96, 96};
// The offsets of the red and the blue channel: their colours, light enough to read on the dark
// background.
inline const QColor kRedChannelText{255, 112, 112};
inline const QColor kBlueChannelText{120, 160, 255};

// Window background and frame pictures.
inline const QColor kBackgroundTop{46, 50, 58};
inline const QColor kBackgroundBottom{30, 32, 38};
inline const QColor kBarLight{70, 76, 88};
inline const QColor kBarDark{24, 26, 31};
inline const QColor kBarHighlight{104, 112, 128};
inline const QColor kEdgeDark{12, 13, 16};
inline const QColor kAccent{255, 192, 0};

// Buttons drawn by the theme.
inline const QColor kButtonTop{82, 88, 100};
inline const QColor kButtonBottom{50, 54, 62};
inline const QColor kButtonDownTop{30, 33, 39};
inline const QColor kButtonDownBottom{48, 52, 60};
inline const QColor kButtonBorder{112, 120, 136};
inline const QColor kButtonHover{160, 168, 184};

// Geometry of the frame every window draws around its client area.
inline constexpr int kTopBarHeight = 20;
inline constexpr int kBottomBarHeight = 20;
inline constexpr int kSideWidth = 3;
inline constexpr int kCaptionX = 16;
inline constexpr int kCaptionY = 5;
inline constexpr int kCloseButtonSize = 16;
inline constexpr int kCloseButtonTop = 3;
// The close button's right edge stands this far from the window's right edge.
inline constexpr int kCloseButtonRightGap = 7;

// Option buttons and flat buttons.
inline constexpr int kOptionButtonWidth = 80;
inline constexpr int kOptionButtonHeight = 14;
inline constexpr int kFlatCaptionX = 8;
inline constexpr int kFlatCaptionY = 5;

// Title strips of panels inside a window.
inline constexpr int kTitleStripHeight = 16;

// Text size of every themed window, in pixels.
inline constexpr int kFontPixelSize = 11;

}  // namespace orvista::theme
