// The one owner of lbl_CaptureError: it shows the highest-ranked problem raised, falls back to the
// next one when that clears, and touches the label only when what it shows changes.
#include "pipeline/capture_error_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvista {
namespace {

using K = TCaptureErrorKind;

class TLabelCalls : public TCaptureErrorLabelView {
 public:
  void ShowCaptureError(const std::string& text) override { Calls.push_back(text); }
  void HideCaptureError() override { Calls.push_back("(hidden)"); }
  std::vector<std::string> Calls;
};

TEST(CaptureErrorLabel, ShowsTheHighestRankedRaisedProblem) {
  TLabelCalls view;
  TCaptureErrorLabel label(view);
  struct TStep {
    bool Raise;
    K Kind;
    const char* Text;
    const char* Shown;  // nullptr: hidden
  };
  const TStep steps[] = {
      {true, K::CaptureWrite, "write 1", "write 1"},
      {true, K::Format, "format", "format"},
      {true, K::CaptureWrite, "write 2", "format"},  // a lower rank waits underneath
      {false, K::CaptureWrite, "", "format"},        // and its success hides nothing
      {true, K::Rendering, "rendering", "rendering"},
      {false, K::Format, "", "rendering"},
      {true, K::CaptureWrite, "write 3", "rendering"},
      {false, K::Rendering, "", "write 3"},  // the next one shows again
      {false, K::CaptureWrite, "", nullptr},
  };
  for (const TStep& s : steps) {
    if (s.Raise) {
      label.Raise(s.Kind, s.Text);
    } else {
      label.Clear(s.Kind);
    }
    if (s.Shown == nullptr) {
      EXPECT_FALSE(label.Shown().has_value());
    } else {
      EXPECT_EQ(label.Shown(), std::string(s.Shown)) << s.Text;
    }
  }
  EXPECT_EQ(view.Calls,
            (std::vector<std::string>{"write 1", "format", "rendering", "write 3", "(hidden)"}));
  EXPECT_FALSE(label.IsRaised(K::CaptureWrite));
}

TEST(CaptureErrorLabel, RepeatedReportsLeaveTheLabelAlone) {
  TLabelCalls view;
  TCaptureErrorLabel label(view);
  label.Clear(K::Format);  // nothing raised: the label is not touched
  label.Raise(K::Format, "same");
  label.Raise(K::Format, "same");
  label.Raise(K::Format, "other");
  EXPECT_EQ(view.Calls, (std::vector<std::string>{"same", "other"}));
}

}  // namespace
}  // namespace orvista
