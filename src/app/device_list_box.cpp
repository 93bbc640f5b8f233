/*
 * Fills and paints a combo box whose lines are either source headers or devices. A header is known
 * by the mark at the start of its text, a device by the two numbers stored in its item data. The
 * list's delegate and the box's own paintEvent both go through DrawItemText, which keeps an item
 * looking the same whether the list is open or closed.
 */
#include "app/device_list_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "theme/theme_palette.h"

namespace orvista {

namespace {

constexpr int kSourceRole = Qt::UserRole;
constexpr int kDeviceRole = Qt::UserRole + 1;

// cb_DevicesDrawItem: draws one item's text into rect on the brush already filled there.
void DrawItemText(QPainter& p, const QRect& rect, const QString& text, const QFont& base,
                  const QColor& colour) {
  if (text.isEmpty()) return;
  QFont font = base;
  QRect area = rect;
  QString shown = text;
  // The mark only selects the style; it is cut from the copy so that no tab is drawn.
  if (shown.startsWith(TzelDeviceListBox::kHeaderMark)) {
    font.setBold(true);
    font.setItalic(true);
    shown.remove(0, 1);
  } else {
    // The box's own font is set bold in the constructor, so a device line has to switch it off.
    font.setBold(false);
    font.setItalic(false);
    area.setLeft(area.left() + TzelDeviceListBox::kDeviceIndent);
  }
  p.setFont(font);
  p.setPen(colour);
  p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

// The drop-down list's items.
class TDeviceItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // The base class's paint is not called, so the background, selected or not, has to be filled
    // here.
    p->fillRect(option.rect, selected ? theme::kSelection : theme::kEditBackground);
    DrawItemText(*p, option.rect, index.data(Qt::DisplayRole).toString(), option.font,
                 theme::kEditText);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), TzelDeviceListBox::kItemHeight};
  }
};

}  // namespace

TzelDeviceListBox::TzelDeviceListBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TDeviceItemDelegate(this));
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
}

void TzelDeviceListBox::AddHeader(const QString& sourceName) {
  addItem(QString(kHeaderMark) + sourceName);
}

void TzelDeviceListBox::AddDevice(const QString& name, int source, int32_t device) {
  addItem(name);
  setItemData(count() - 1, source, kSourceRole);
  setItemData(count() - 1, device, kDeviceRole);
}

int TzelDeviceListBox::Source(int index) const {
  // A header has no data under this role and yields an invalid variant; toInt would turn that into
  // 0, which is a valid position, hence the explicit -1.
  const QVariant v = itemData(index, kSourceRole);
  return v.isValid() ? v.toInt() : -1;
}

int32_t TzelDeviceListBox::Device(int index) const {
  const QVariant v = itemData(index, kDeviceRole);
  return v.isValid() ? v.toInt() : -1;
}

void TzelDeviceListBox::paintEvent(QPaintEvent*) {
  // The box itself as the style draws it (frame, arrow, the theme's colours), then the chosen
  // item drawn like the list's items.
  QStylePainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are emptied so that the style has none of its own to paint; the item is drawn
  // below instead.
  option.currentText.clear();
  option.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const QColor colour = hasFocus() ? theme::kEditFocusText : theme::kEditText;
  QRect text = field;
  // Centres a line of kItemHeight: in a field 17 high it starts 2 below the top. setTop moves only
  // the upper edge, so the height is set after it.
  text.setTop(field.top() + (field.height() - kItemHeight) / 2);
  text.setHeight(kItemHeight);
  DrawItemText(p, text, currentText(), font(), colour);
}

}  // namespace orvista
