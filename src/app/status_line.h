// lbl_Status, the line of messages for the user in the main window's bottom bar, and its one
// owner. Every message has a kind; each kind is raised (replacing its earlier message) and
// cleared by the window on its own events, and the line shows the highest-ranked message that is
// raised (errors in the theme's error colour), or nothing. A lower-ranked message, a success
// included, thus never hides a higher-ranked one, and a message goes exactly when its cause does.
//
// What ends each kind (the window's handlers raise and clear them):
//   SourceError     the open source failed (its open, a tick, the device left): the next pick
//                   of a device, whose own failure is raised again.
//   StageError      a queue stage ended a frame: the next frame the queue completes, or a pick.
//   CaptureRefusal  a still capture or recording start was refused: the next start that succeeds.
//   Notice          the answer to a button that has nothing else to show (the help button
//                   without a browser): the next time that button succeeds, or a pick.
//   SettingsFile    the settings file could not be read or will not be saved: its cause lasts the
//                   session, so does the message.
//   DeviceInfo      what the open device delivers: replaced whenever the source's description
//                   changes (a new device, format or size), cleared when no device is open.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string>

class QLabel;
class QWidget;

namespace orvista {

// In ascending rank.
enum class TStatusKind {
  DeviceInfo,
  SettingsFile,
  Notice,
  CaptureRefusal,
  StageError,
  SourceError
};

class TStatusLine {
 public:
  // Creates lbl_Status in the bottom bar (at (8, 3), kWideWidth x 14, empty); the bar owns the
  // label and outlives this owner. A message longer than the label is drawn cut with "…"; the
  // label's tool tip holds it whole.
  static constexpr int kWideWidth = 900;
  static constexpr int kSharedWidth = 440;
  explicit TStatusLine(QWidget* bottomBar);
  TStatusLine(const TStatusLine&) = delete;
  TStatusLine& operator=(const TStatusLine&) = delete;

  // Records the message of this kind (an empty text clears it) and shows the highest-ranked one.
  void Raise(TStatusKind kind, const std::string& text);
  void Clear(TStatusKind kind);
  // A readout sharing the bar (at its right half): while a failure shows, the line takes the
  // whole bar and the readout is hidden, else the line keeps kSharedWidth beside it.
  void ShareBarWith(QWidget* readout);

  bool IsRaised(TStatusKind kind) const { return Raised[Slot(kind)].has_value(); }
  // The kind shown, or nothing while the line is empty.
  std::optional<TStatusKind> ShownKind() const;
  QLabel* Label() const { return lbl_Status; }

  // What label draws of its text: all of it, or as much as its width holds followed by "…" (the
  // whole text stays its text() and its tool tip).
  static QString ShownText(const QLabel& label);

  // Whether the kind's messages are failures (drawn in the error colour).
  static bool IsFailure(TStatusKind kind) {
    return kind != TStatusKind::DeviceInfo && kind != TStatusKind::Notice;
  }

 private:
  static size_t Slot(TStatusKind kind) { return static_cast<size_t>(kind); }
  void Update();

  QLabel* lbl_Status;
  QWidget* Neighbour = nullptr;
  std::array<std::optional<QString>, 6> Raised;
};

}  // namespace orvista
