/*
 * Offers the two raw decoding choices as combo boxes whose items carry the option value as their
 * data. Options reads that data back, so captions can change freely, whereas the constructor
 * preselects by index and depends on the order in which the items were added.
 */
#include "controls/raw_decode_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <algorithm>
#include <utility>

#include "theme/theme_labels.h"

namespace orvista {

TzelRawDecodeControls::TzelRawDecodeControls(const TRawDecodeOptions& current, QWidget* parent,
                                             int labelWidth)
    : QWidget(parent) {
  setObjectName(QStringLiteral("pnl_RawDecode"));
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  cb_Shift16 = new QComboBox(this);
  cb_Shift16->setObjectName(QStringLiteral("cb_Shift16"));
  cb_Shift16->setToolTip(
      QStringLiteral("Which eight bits of a 16-bit sample (Y16, 16-bit Bayer) the screen shows: "
                     "a 12-bit camera fills bits 11..4 with shift 4"));
  // Shifts run downwards, so index i holds shift 8 - i: shift 4 sits at index 4 and reads "Bits
  // 11..4".
  for (int shift = 8; shift >= 0; --shift)
    cb_Shift16->addItem(
        QStringLiteral("Bits %1..%2 (shift %3)").arg(shift + 7).arg(shift).arg(shift), shift);
  cb_Debayer = new QComboBox(this);
  cb_Debayer->setObjectName(QStringLiteral("cb_Debayer"));
  cb_Debayer->setToolTip(QStringLiteral("How colour is made from a raw Bayer mosaic"));
  cb_Debayer->addItem(QStringLiteral("Bilinear"), static_cast<int>(TDebayerMethod::Bilinear));
  cb_Debayer->addItem(QStringLiteral("Edge-aware"), static_cast<int>(TDebayerMethod::EdgeAware));
  for (auto [text, box] : {std::pair{QStringLiteral("16-bit samples:"), cb_Shift16},
                           std::pair{QStringLiteral("Debayering:"), cb_Debayer}}) {
    auto* label = new TzelFieldLabel(text, this);
    // A width of 0 leaves the labels to the form layout.
    if (labelWidth > 0) label->setFixedWidth(labelWidth);
    form->addRow(label, box);
  }
  // The cap keeps the index from going negative: shift 10 counts as 8 and selects index 0.
  cb_Shift16->setCurrentIndex(8 - std::min<int>(current.Shift16, 8));
  // Any method other than EdgeAware preselects the first item, Bilinear.
  cb_Debayer->setCurrentIndex(current.Debayer == TDebayerMethod::EdgeAware ? 1 : 0);
}

TRawDecodeOptions TzelRawDecodeControls::Options() const {
  TRawDecodeOptions o;
  o.Shift16 = static_cast<uint8_t>(cb_Shift16->currentData().toInt());
  o.Debayer = static_cast<TDebayerMethod>(cb_Debayer->currentData().toInt());
  return o;
}

}  // namespace orvista
