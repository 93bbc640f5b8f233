// The colours and sizes of the program's dark theme: the one place every themed widget, picture
// and the style sheet take them from.
//
// Two palettes share these names: the day palette (the values written here) and night mode,
// where every colour becomes a deep red of its own brightness on black (TzelTheme::SetNightMode
// switches all of them at once, main thread only). Read a colour when painting, not once.
#pragma once

#include <QColor>

namespace orvista::theme {

// Edit fields, lists, number boxes and combo boxes.
inline QColor kEditBackground{128, 128, 128};
inline QColor kEditText{255, 255, 255};
inline QColor kEditFocusBackground{192, 192, 192};
inline QColor kEditFocusText{0, 0, 0};
inline QColor kEditBorder{72, 76, 84};
inline QColor kSelection{40, 96, 160};
// A disabled edit keeps its value readable: a darker field with light grey text.
inline QColor kEditDisabledBackground{96, 96, 96};
inline QColor kEditDisabledText{208, 208, 208};

// Texts on the dark background.
inline QColor kFieldLabel{255, 192, 0};
inline QColor kText{255, 255, 255};
inline QColor kDisabledText{144, 148, 156};
inline QColor kLink{128, 196, 255};
// Messages that report a failure.
inline QColor kErrorText{255, 96, 96};
// The offsets of the red and the blue channel: their colours, light enough to read on the dark
// background.
inline QColor kRedChannelText{255, 112, 112};
inline QColor kBlueChannelText{120, 160, 255};

// Graphs (the histogram): background, grid and the channels' lines.
inline QColor kGraphBackground{12, 13, 16};
inline QColor kGraphGrid{52, 56, 64};
inline QColor kGraphRed{255, 90, 90};
inline QColor kGraphGreen{90, 220, 90};
inline QColor kGraphBlue{100, 150, 255};
inline QColor kGraphLuminance{230, 230, 230};

// Window background and frame pictures.
inline QColor kBackgroundTop{46, 50, 58};
inline QColor kBackgroundBottom{30, 32, 38};
inline QColor kBarLight{70, 76, 88};
inline QColor kBarDark{24, 26, 31};
inline QColor kBarHighlight{104, 112, 128};
inline QColor kEdgeDark{12, 13, 16};
inline QColor kAccent{255, 192, 0};

// Buttons drawn by the theme.
inline QColor kButtonTop{82, 88, 100};
inline QColor kButtonBottom{50, 54, 62};
inline QColor kButtonDownTop{30, 33, 39};
inline QColor kButtonDownBottom{48, 52, 60};
inline QColor kButtonBorder{112, 120, 136};
inline QColor kButtonHover{160, 168, 184};

// Pictures drawn in code. The picture area (the bars beside a fitted frame, the magnifier's
// ground).
inline QColor kPictureBackground{0, 0, 0};
// The marks over the picture: the selection frame, the target's cross, the tracker's frame; the
// alignment guides as the screen shows them (the capture step writes its own, fixed blue); the
// magnifier's centre cross; the capture error written over the picture.
inline QColor kSelectionMark{255, 255, 255};
inline QColor kTargetMark{0, 255, 0};
inline QColor kTrackerMark{255, 0, 0};
inline QColor kGuideShadowMark{0, 0, 128};
inline QColor kGuideLineMark{0, 0, 255};
inline QColor kMagnifierCross{255, 255, 255, 96};
inline QColor kCaptureErrorText{255, 64, 64};
// The record indicator: its outline, and its fill while idle and while recording.
inline QColor kRecordOutline{192, 192, 192};
inline QColor kRecordIdle{128, 128, 128};
inline QColor kRecordActive{255, 0, 0};
// The performance window: the time bars and the bullet's bright centre.
inline QColor kPerfBarFill{128, 128, 128};
inline QColor kPerfBarOutline{192, 192, 192};
inline QColor kBulletCentre{255, 255, 255};
// The red/blue shift dialog's squares.
inline QColor kRedSquare{255, 0, 0};
inline QColor kBlueSquare{0, 0, 255};
// The convolution dialog's blur button: the soft dot's middle and its fading rim.
inline QColor kBlurGlow{255, 230, 160, 220};
inline QColor kBlurFade{255, 192, 0, 0};
// The setup wizard's shield (quarters and outline) and its step icons (in progress, completed,
// failed: rim, disc, mark).
inline QColor kShieldBlue{40, 96, 200};
inline QColor kShieldGold{240, 190, 40};
inline QColor kShieldOutline{20, 24, 32};
inline QColor kStepBusyRim{120, 80, 0};
inline QColor kStepBusyDisc{255, 192, 0};
inline QColor kStepBusyHands{40, 30, 0};
inline QColor kStepDoneRim{0, 90, 20};
inline QColor kStepDoneDisc{40, 170, 60};
inline QColor kStepFailedRim{110, 0, 0};
inline QColor kStepFailedDisc{210, 40, 40};
inline QColor kStepMark{255, 255, 255};

// Every colour above, for switching between the palettes.
inline QColor* const kAllColours[] = {
    &kEditBackground,
    &kEditText,
    &kEditFocusBackground,
    &kEditFocusText,
    &kEditBorder,
    &kSelection,
    &kEditDisabledBackground,
    &kEditDisabledText,
    &kFieldLabel,
    &kText,
    &kDisabledText,
    &kLink,
    &kErrorText,
    &kRedChannelText,
    &kBlueChannelText,
    &kGraphBackground,
    &kGraphGrid,
    &kGraphRed,
    &kGraphGreen,
    &kGraphBlue,
    &kGraphLuminance,
    &kBackgroundTop,
    &kBackgroundBottom,
    &kBarLight,
    &kBarDark,
    &kBarHighlight,
    &kEdgeDark,
    &kAccent,
    &kButtonTop,
    &kButtonBottom,
    &kButtonDownTop,
    &kButtonDownBottom,
    &kButtonBorder,
    &kButtonHover,
    &kPictureBackground,
    &kSelectionMark,
    &kTargetMark,
    &kTrackerMark,
    &kGuideShadowMark,
    &kGuideLineMark,
    &kMagnifierCross,
    &kCaptureErrorText,
    &kRecordOutline,
    &kRecordIdle,
    &kRecordActive,
    &kPerfBarFill,
    &kPerfBarOutline,
    &kBulletCentre,
    &kRedSquare,
    &kBlueSquare,
    &kBlurGlow,
    &kBlurFade,
    &kShieldBlue,
    &kShieldGold,
    &kShieldOutline,
    &kStepBusyRim,
    &kStepBusyDisc,
    &kStepBusyHands,
    &kStepDoneRim,
    &kStepDoneDisc,
    &kStepFailedRim,
    &kStepFailedDisc,
    &kStepMark,
};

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
