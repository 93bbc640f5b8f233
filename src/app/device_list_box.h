// cb_Devices: the drop-down list of every source's devices, grouped under a header line per
// source. Each item carries its text and the device it stands for: the source's position in the
// window's source set and the device's index in that source's list (a header line carries none).
// Items are 13 pixels high; a header is drawn bold italic at the item's left, a device plain 15
// pixels in, in the list itself and in the closed box alike. The box is grey with white text and
// turns silver with black text while it holds the focus (the theme's edit colours).
//
// Threads: main (GUI) thread only.
#pragma once

#include <QComboBox>
#include <QString>
#include <cstdint>

namespace orvista {

class TzelDeviceListBox : public QComboBox {
 public:
  static constexpr int kItemHeight = 13;
  static constexpr int kDeviceIndent = 15;
  // The first character of a header line's text.
  static constexpr QChar kHeaderMark = QChar(u'\t');

  explicit TzelDeviceListBox(QWidget* parent = nullptr);

  // A header line: TAB followed by the source's name.
  void AddHeader(const QString& sourceName);
  void AddDevice(const QString& name, int source, int32_t device);

  // The device behind item index, or -1 for a header line and an index outside the list.
  int Source(int index) const;
  int32_t Device(int index) const;
  static bool IsHeader(const QString& text) { return text.contains(kHeaderMark); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvista
