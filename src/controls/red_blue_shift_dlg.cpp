/*
 * Keeps four pixel offsets and changes them through eight arrow buttons, all wired from one table
 * to the same path: Move adds the step to the field, then ShowShift rewrites both labels and calls
 * the handler. The labels begin with the same zeros as the fields, so neither building nor opening
 * the dialog has to go through ShowShift, which would report.
 */
#include "controls/red_blue_shift_dlg.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "theme/image_button.h"
#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {
namespace {

constexpr int kSquare = 70;  // side of each square frame
constexpr int kArrow = 20;   // side of each arrow button
constexpr int kLabelWidth = 70;

// A square frame drawn with a one-pixel pen and no fill.
class TzelPenSquare : public QWidget {
 public:
  // pen is a colour of the theme, read at every paint.
  TzelPenSquare(const QColor& pen, QWidget* parent) : QWidget(parent), Pen(pen) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Pen);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline extends one pixel beyond the given size, so the minus one keeps the
    // right and bottom edges inside the widget: 70 pixels draw from 0 to 69.
    p.drawRect(0, 0, width() - 1, height() - 1);
  }

 private:
  // A reference, not a copy: the colour must outlive the widget, so never pass a temporary.
  const QColor& Pen;
};

// The four arrow buttons of one square, in a cross around its centre.
struct TArrowCross {
  TzelImageButton* Up;
  TzelImageButton* Left;
  TzelImageButton* Right;
  TzelImageButton* Down;
};

TArrowCross AddArrowCross(QWidget* square, const char* up, const char* left, const char* right,
                          const char* down) {
  const int near = 4;
  // With a 70 pixel square and 20 pixel arrows, middle is 25 and far is 46, which leaves the same
  // 4 pixel margin on both sides.
  const int middle = (kSquare - kArrow) / 2;
  const int far = kSquare - kArrow - 4;
  // The initialisers are matched by position and must keep the member order Up, Left, Right, Down.
  return {
      Place(new TzelImageButton(TzelGlyph::ArrowUp, square), up, middle, near, kArrow, kArrow),
      Place(new TzelImageButton(TzelGlyph::ArrowLeft, square), left, near, middle, kArrow, kArrow),
      Place(new TzelImageButton(TzelGlyph::ArrowRight, square), right, far, middle, kArrow, kArrow),
      Place(new TzelImageButton(TzelGlyph::ArrowDown, square), down, middle, far, kArrow, kArrow)};
}

QLabel* AddShiftLabel(QWidget* client, const char* name, void (*markChannel)(QWidget*), int y) {
  auto* label =
      Place(new QLabel(QStringLiteral("0, 0"), client), name, 8 + kSquare + 8, y, kLabelWidth, 16);
  label->setAlignment(Qt::AlignCenter);
  markChannel(label);  // bold, in its channel's colour
  return label;
}

QString OffsetText(int32_t x, int32_t y) { return QStringLiteral("%1, %2").arg(x).arg(y); }

QPointer<Tfrm_RedBlueShiftDLG>& Instance() {
  static QPointer<Tfrm_RedBlueShiftDLG> instance;
  return instance;
}

}  // namespace

Tfrm_RedBlueShiftDLG::Tfrm_RedBlueShiftDLG(QWidget* Owner) : TzelThemedDialog(Owner) {
  setObjectName(QStringLiteral("frm_RedBlueShiftDLG"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Red/Blue Channels Shift"));
  // The client comes to 242 x 86: three 70 pixel columns with four gaps of 8, and one square with
  // a gap above and below.
  setFixedSize(TzelThemeFrame::WindowSizeForClient(
      {8 + kSquare + 8 + kLabelWidth + 8 + kSquare + 8, 8 + kSquare + 8}));
  QWidget* client = Client();

  Shape1 = Place(new TzelPenSquare(theme::kRedSquare, client), "Shape1", 8, 8, kSquare, kSquare);
  const TArrowCross red =
      AddArrowCross(Shape1, "btn_red_up", "btn_red_left", "btn_red_right", "btn_red_down");
  Shape2 = Place(new TzelPenSquare(theme::kBlueSquare, client), "Shape2",
                 8 + kSquare + 8 + kLabelWidth + 8, 8, kSquare, kSquare);
  const TArrowCross blue =
      AddArrowCross(Shape2, "btn_blue_up", "btn_blue_left", "btn_blue_right", "btn_blue_down");
  btn_red_up = red.Up;
  btn_red_left = red.Left;
  btn_red_right = red.Right;
  btn_red_down = red.Down;
  btn_blue_up = blue.Up;
  btn_blue_left = blue.Left;
  btn_blue_right = blue.Right;
  btn_blue_down = blue.Down;

  // The squares' centre line is at y 43. The labels, 16 high, start at 25 and 45, leaving a 4
  // pixel gap centred on it.
  lbl_redshift =
      AddShiftLabel(client, "lbl_redshift", &TzelTheme::SetRedChannelLabel, 8 + kSquare / 2 - 18);
  lbl_blueshift =
      AddShiftLabel(client, "lbl_blueshift", &TzelTheme::SetBlueChannelLabel, 8 + kSquare / 2 + 2);

  // Each row ties a button to the field it changes and the direction; left and up subtract, right
  // and down add.
  const struct {
    TzelImageButton* Button;
    int32_t* Offset;
    int32_t Step;
  } arrows[] = {{btn_red_left, &RedX, -1}, {btn_red_right, &RedX, 1},   {btn_red_up, &RedY, -1},
                {btn_red_down, &RedY, 1},  {btn_blue_left, &BlueX, -1}, {btn_blue_right, &BlueX, 1},
                {btn_blue_up, &BlueY, -1}, {btn_blue_down, &BlueY, 1}};
  for (const auto& arrow : arrows) {
    // The pointer and step are captured by value because the table is gone once the constructor
    // returns. The pointer leads to a member of this dialog, which is also the connection's
    // context, so the connection ends with it.
    connect(arrow.Button, &QAbstractButton::clicked, this,
            [this, offset = arrow.Offset, step = arrow.Step] { Move(*offset, step); });
  }
}

// offset has to be one of the four fields, since ShowShift reads those and not the argument.
void Tfrm_RedBlueShiftDLG::Move(int32_t& offset, int32_t step) {
  offset += step;
  ShowShift();
}

void Tfrm_RedBlueShiftDLG::ShowShift() {
  lbl_redshift->setText(OffsetText(RedX, RedY));
  lbl_blueshift->setText(OffsetText(BlueX, BlueY));
  if (OnShiftChange) OnShiftChange(RedX, RedY, BlueX, BlueY);
}

void ShowRedBlueShiftDialog(QWidget* Owner, const TShiftChangeHandler& OnChange) {
  QPointer<Tfrm_RedBlueShiftDLG>& dialog = Instance();
  // Owner matters only here; while the instance lives, later calls just replace the handler and
  // show it again.
  if (dialog.isNull()) dialog = new Tfrm_RedBlueShiftDLG(Owner);
  dialog->OnShiftChange = OnChange;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

Tfrm_RedBlueShiftDLG* RedBlueShiftDialog() { return Instance().data(); }

}  // namespace orvista
