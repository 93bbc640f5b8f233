// A panel inside a themed window with a 16-pixel title strip across its top: the title in bold
// white, the body below in the panel colour. Controls are placed on the panel itself at absolute
// positions (the strip is part of the panel, so y 16 is the first row below it).
//
// Threads: main (GUI) thread only.
#pragma once

#include <QString>
#include <QWidget>

namespace orvista {

class TzelTitledPanel : public QWidget {
 public:
  explicit TzelTitledPanel(const QString& title, QWidget* parent = nullptr);

  const QString& Title() const { return TitleText; }
  void SetTitle(const QString& title);
  // The strip's rectangle in panel coordinates.
  QRect TitleStrip() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString TitleText;
};

}  // namespace orvista
