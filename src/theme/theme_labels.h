// The theme's labels: orange field labels, caption labels that work the check box or radio button
// they name, and link labels ("Browse...") that run an action when clicked.
//
// Threads: main (GUI) thread only; the click actions run on it.
#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>

class QAbstractButton;

namespace orvista {

// The label in front of an edit field, list or number box: orange text.
class TzelFieldLabel : public QLabel {
 public:
  explicit TzelFieldLabel(const QString& text, QWidget* parent = nullptr);
};

// The caption of a check box or radio button, drawn beside a box that carries no text of its own.
// A click on the caption works the box exactly as a click on the box itself would (the box's own
// clicked/toggled signals fire), or, in CheckOnly mode, only ever sets it.
class TzelCaptionLabel : public QLabel {
 public:
  enum class Mode { Click, CheckOnly };

  TzelCaptionLabel(const QString& text, QAbstractButton* box, QWidget* parent = nullptr,
                   Mode mode = Mode::Click);

  QAbstractButton* Box() const { return Target; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<QAbstractButton> Target;
  Mode ClickMode;
  bool Pressed = false;
};

// An underlined label with a hand cursor that runs an action when clicked with the left button.
class TzelLinkLabel : public QLabel {
 public:
  explicit TzelLinkLabel(const QString& text, QWidget* parent = nullptr);

  void SetOnClick(std::function<void()> action) { OnClick = std::move(action); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> OnClick;
  bool Pressed = false;
};

}  // namespace orvista
