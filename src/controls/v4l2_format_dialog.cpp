/*
 * Fills three dependent combo boxes from a device's format list and turns the selection back into
 * a request to the device. The constructor stores the list in Formats once, and the row numbers of
 * cb_PixelFormat and cb_FrameSize then serve as indexes into Formats and its Sizes, so the boxes
 * must keep the order of those lists. A change of format runs FillSizes and then FillRates; a
 * change of size runs FillRates alone. On OK the selection goes through Choice to SetFormat, and
 * the raw decode options follow once the format is accepted.
 */
#include "controls/v4l2_format_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

#include "platform/avicap/v4l2_format_map.h"
#include "theme/flat_button.h"
#include "theme/theme_labels.h"

namespace orvista {
namespace {

QString FormatText(const avicap::TV4L2PixelFormat& f) {
  // Four code characters and the terminating zero by which QLatin1String finds the end.
  char code[5];
  avicap::FourCCText(f.PixelFormat, code);
  QString text =
      QStringLiteral("%1 - %2").arg(QLatin1String(code), QString::fromStdString(f.Description));
  if (f.Compressed) text += QStringLiteral(" (compressed)");
  return text;
}

}  // namespace

QString FrameRateText(const avicap::TV4L2Fraction& interval) {
  // A zero in either part counts as no stated rate, and the test also guards both divisions below.
  if (!interval.Numerator || !interval.Denominator) return QStringLiteral("device default");
  // 2/1 gives "2 s per frame", while 1/1 is not greater and reads "1 fps".
  if (interval.Numerator > interval.Denominator)
    return QStringLiteral("%1 s per frame")
        .arg(static_cast<double>(interval.Numerator) / interval.Denominator, 0, 'g', 4);
  // Four significant digits turn 1001/30000 into "29.97 fps" and 2/15 into "7.5 fps".
  return QStringLiteral("%1 fps").arg(
      static_cast<double>(interval.Denominator) / interval.Numerator, 0, 'g', 4);
}

Tfrm_VideoFormatDLG::Tfrm_VideoFormatDLG(std::shared_ptr<avicap::TV4L2Device> device,
                                         QWidget* parent, TRawDecodeChoice raw)
    : TzelThemedDialog(parent), Device(std::move(device)), Raw(std::move(raw)) {
  setObjectName(QStringLiteral("frm_VideoFormatDLG"));
  setWindowTitle(QStringLiteral("Video Format"));
  setModal(true);

  auto* outer = new QVBoxLayout(Client());
  outer->setContentsMargins(8, 8, 8, 8);
  auto* form = new QFormLayout;
  cb_PixelFormat = new QComboBox(Client());
  cb_PixelFormat->setObjectName(QStringLiteral("cb_PixelFormat"));
  cb_FrameSize = new QComboBox(Client());
  cb_FrameSize->setObjectName(QStringLiteral("cb_FrameSize"));
  cb_FrameRate = new QComboBox(Client());
  cb_FrameRate->setObjectName(QStringLiteral("cb_FrameRate"));
  // With the raw-format rows below, every label has one width so the two forms line up.
  const int labelWidth = Raw.Bound() ? 104 : 0;
  for (auto [text, box] : {std::pair{QStringLiteral("Pixel Format:"), cb_PixelFormat},
                           std::pair{QStringLiteral("Frame Size:"), cb_FrameSize},
                           std::pair{QStringLiteral("Frame Rate:"), cb_FrameRate}}) {
    auto* label = new TzelFieldLabel(text, Client());
    if (labelWidth > 0) label->setFixedWidth(labelWidth);
    form->addRow(label, box);
  }
  outer->addLayout(form);
  // Unbound, pnl_RawDecode stays null, which btn_OKClick tests before it applies the options.
  if (Raw.Bound()) {
    pnl_RawDecode = new TzelRawDecodeControls(Raw.Current(), Client(), labelWidth);
    outer->addWidget(pnl_RawDecode);
  }
  lbl_Status = new QLabel(Client());
  lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
  lbl_Status->setWordWrap(true);
  outer->addWidget(lbl_Status, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btn_OK = new TzelFlatButton(QStringLiteral("OK"), Client());
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  btn_OK->setFixedSize(75, 22);
  btn_Cancel = new TzelFlatButton(QStringLiteral("Cancel"), Client());
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  btn_Cancel->setFixedSize(75, 22);
  buttons->addWidget(btn_OK);
  buttons->addWidget(btn_Cancel);
  outer->addLayout(buttons);

  Formats = Device->EnumerateFormats();
  const avicap::TV4L2Format current = Device->Format();
  for (const avicap::TV4L2PixelFormat& f : Formats) cb_PixelFormat->addItem(FormatText(f));
  // A current format that is not in the list leaves the first entry selected.
  int selected = 0;
  for (size_t i = 0; i < Formats.size(); ++i)
    if (Formats[i].PixelFormat == current.PixelFormat) selected = static_cast<int>(i);
  cb_PixelFormat->setCurrentIndex(Formats.empty() ? -1 : selected);
  // No signals are connected yet, so the dependent boxes are filled by direct calls, sizes first.
  FillSizes();
  // Without a match the first size, selected by FillSizes, stays. This loop must precede
  // FillRates, which lists the rates of whichever size is selected.
  for (int i = 0; i < cb_FrameSize->count(); ++i) {
    const QSize s = cb_FrameSize->itemData(i).toSize();
    if (s.width() == static_cast<int>(current.Width) &&
        s.height() == static_cast<int>(current.Height))
      cb_FrameSize->setCurrentIndex(i);
  }
  FillRates();
  btn_OK->setEnabled(!Formats.empty());
  if (Formats.empty()) lbl_Status->setText(QStringLiteral("The device lists no formats."));

  // FillSizes blocks the size box's signals, so the rates need their own call here.
  QObject::connect(cb_PixelFormat, &QComboBox::currentIndexChanged, this, [this] {
    FillSizes();
    FillRates();
  });
  QObject::connect(cb_FrameSize, &QComboBox::currentIndexChanged, this, [this] { FillRates(); });
  QObject::connect(btn_OK, &QAbstractButton::clicked, this, &Tfrm_VideoFormatDLG::btn_OKClick);
  QObject::connect(btn_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  resize(380, Raw.Bound() ? 250 : 190);
}

void Tfrm_VideoFormatDLG::FillSizes() {
  // Without the blocker, clear() and the first addItem() could emit currentIndexChanged and run
  // FillRates on a half-filled list.
  const QSignalBlocker block(cb_FrameSize);
  cb_FrameSize->clear();
  const int f = cb_PixelFormat->currentIndex();
  if (f < 0 || f >= static_cast<int>(Formats.size())) return;
  for (const avicap::TV4L2FrameSize& s : Formats[static_cast<size_t>(f)].Sizes)
    cb_FrameSize->addItem(QStringLiteral("%1 x %2").arg(s.Width).arg(s.Height),
                          QSize(static_cast<int>(s.Width), static_cast<int>(s.Height)));
  cb_FrameSize->setCurrentIndex(cb_FrameSize->count() ? 0 : -1);
}

void Tfrm_VideoFormatDLG::FillRates() {
  cb_FrameRate->clear();
  const int f = cb_PixelFormat->currentIndex();
  const int s = cb_FrameSize->currentIndex();
  if (f < 0 || s < 0) return;
  const auto& sizes = Formats[static_cast<size_t>(f)].Sizes;
  if (s >= static_cast<int>(sizes.size())) return;
  // Both parts share one 64-bit item value, the numerator in the upper half: 1/30 is stored as
  // 0x000000010000001E. The cast widens before the shift, so the numerator's bits are kept. Choice
  // splits the value again.
  for (const avicap::TV4L2Fraction& i : sizes[static_cast<size_t>(s)].Intervals)
    cb_FrameRate->addItem(
        FrameRateText(i),
        QVariant::fromValue((static_cast<qulonglong>(i.Numerator) << 32) | i.Denominator));
}

avicap::TV4L2FormatChoice Tfrm_VideoFormatDLG::Choice() const {
  avicap::TV4L2FormatChoice choice;
  const int f = cb_PixelFormat->currentIndex();
  // With no format selected the default-constructed choice goes back unchanged.
  if (f < 0 || f >= static_cast<int>(Formats.size())) return choice;
  choice.PixelFormat = Formats[static_cast<size_t>(f)].PixelFormat;
  if (cb_FrameSize->currentIndex() >= 0) {
    const QSize s = cb_FrameSize->currentData().toSize();
    choice.Width = static_cast<uint32_t>(s.width());
    choice.Height = static_cast<uint32_t>(s.height());
  } else {
    choice.Width = Device->Format().Width;  // a format without listed sizes: keep the size
    choice.Height = Device->Format().Height;
  }
  // When the size lists no rates, Interval keeps its default.
  if (cb_FrameRate->currentIndex() >= 0) {
    const qulonglong packed = cb_FrameRate->currentData().toULongLong();
    choice.Interval = {static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
  }
  return choice;
}

void Tfrm_VideoFormatDLG::btn_OKClick() {
  const std::string reason = Device->SetFormat(Choice());
  if (!reason.empty()) {
    lbl_Status->setText(QString::fromStdString(reason));
    return;
  }
  // The options are handed on after the format is accepted, so a refusal leaves them unapplied.
  if (pnl_RawDecode != nullptr) Raw.Apply(pnl_RawDecode->Options());
  accept();
}

}  // namespace orvista
