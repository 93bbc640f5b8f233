/*
 * Keeps one optional text per problem kind; Raise and Clear edit a slot, then Update compares the
 * highest-ranked text with ShownText and calls the view only on a difference.
 */
#include "pipeline/capture_error_label.h"

#include <utility>

namespace orvista {
namespace {

// The enumerator value is the index into Raised, so a fourth kind needs a larger array.
size_t Slot(TCaptureErrorKind kind) { return static_cast<size_t>(kind); }

}  // namespace

void TCaptureErrorLabel::Raise(TCaptureErrorKind kind, std::string text) {
  Raised[Slot(kind)] = std::move(text);
  Update();
}

void TCaptureErrorLabel::Clear(TCaptureErrorKind kind) {
  if (!Raised[Slot(kind)]) return;
  Raised[Slot(kind)].reset();
  Update();
}

bool TCaptureErrorLabel::IsRaised(TCaptureErrorKind kind) const {
  return Raised[Slot(kind)].has_value();
}

void TCaptureErrorLabel::Update() {
  const std::optional<std::string>* top = nullptr;
  // Reverse order is descending rank: with slots 0 and 2 set, slot 2 wins.
  for (auto it = Raised.rbegin(); it != Raised.rend() && top == nullptr; ++it)
    if (it->has_value()) top = &*it;
  if (top == nullptr) {
    if (ShownText) {
      ShownText.reset();
      View.HideCaptureError();
    }
    return;
  }
  // The label is only touched when what it shows changes.
  if (ShownText != *top) {
    ShownText = *top;
    View.ShowCaptureError(**top);
  }
}

}  // namespace orvista
