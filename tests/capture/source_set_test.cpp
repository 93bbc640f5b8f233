// The window's set of sources: list order, one open source, a failed open closed again, the
// open device's dialogs, the installers, and the shutdown order.
#include "capture/source_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_source.h"

namespace orvista {
namespace {

using test::TScriptedVideoSource;

// A scripted source that logs its closes and its destruction.
class TLoggedSource : public TScriptedVideoSource {
 public:
  TLoggedSource(const std::string& name, std::vector<std::string> devices,
                std::vector<std::string>& log)
      : TScriptedVideoSource(std::move(devices)), Log(log) {
    SourceName = name;
  }
  ~TLoggedSource() override { Log.push_back(SourceName + " destroyed"); }
  void CloseDevice(int32_t index) override {
    TScriptedVideoSource::CloseDevice(index);
    Log.push_back(SourceName + " closed " + std::to_string(index));
  }
  using TzelAbstractVideoAquisitionLayer::ClearSettingsDialogs;

 private:
  std::vector<std::string>& Log;
};

// Two sources "A" (devices a0, a1; its installer logs "A dialogs") and "B" (b0), and the empty
// entry of a source this build does not have between them.
struct SetFixture {
  std::vector<std::string>& Log;
  std::vector<std::string> Errors;
  TLoggedSource* A = nullptr;
  TLoggedSource* B = nullptr;
  TzelSourceSet Set;
  explicit SetFixture(std::vector<std::string>& log) : Log(log) {
    auto a = std::make_unique<TLoggedSource>("A", std::vector<std::string>{"a0", "a1"}, Log);
    auto b = std::make_unique<TLoggedSource>("B", std::vector<std::string>{"b0"}, Log);
    A = a.get();
    B = b.get();
    for (TLoggedSource* s : {A, B})
      s->SetOnError([this](const std::string& m) { Errors.push_back(m); });
    Set.Add(std::move(a), [this](const TzelDialogParents&) { Log.push_back("A dialogs"); });
    Set.Add(nullptr);
    Set.Add(std::move(b));
  }
};

TEST(SourceSet, OpensOneSourceAtATimeAndRemembersItsDialogs) {
  std::vector<std::string> log;
  SetFixture f(log);
  ASSERT_EQ(f.Set.Count(), 2);
  EXPECT_EQ(&f.Set.At(0), f.A);
  EXPECT_EQ(&f.Set.At(1), f.B);
  f.A->AddSettingsDialog("Video Source", TzelVideoSettingsDialog::kImageSettings);
  f.A->AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);

  ASSERT_TRUE(f.Set.Open(0, 1));
  EXPECT_EQ(f.Set.OpenSource(), f.A);
  EXPECT_EQ(f.Set.DialogName(TzelVideoSettingsDialog::kImageSettings), "Video Source");
  EXPECT_EQ(f.Set.DialogName(TzelVideoSettingsDialog::kCaptureFormat), "Video Format");
  f.Set.ShowDialog(TzelVideoSettingsDialog::kCaptureFormat);
  f.Set.ShowDialog(TzelVideoSettingsDialog::kImageSettings);
  EXPECT_EQ(f.A->ShownDialogs, (std::vector<int32_t>{1, 0}));

  // Another source's device: the first one is stopped before it opens; B offers no dialogs.
  f.Log.clear();
  ASSERT_TRUE(f.Set.Open(1, 0));
  EXPECT_EQ(f.Log, std::vector<std::string>{"A closed 1"});
  EXPECT_EQ(f.A->CurrentDevice(), -1);
  EXPECT_EQ(f.Set.OpenSource(), f.B);
  EXPECT_EQ(f.Set.DialogName(TzelVideoSettingsDialog::kImageSettings), "");
  f.Set.ShowDialog(TzelVideoSettingsDialog::kImageSettings);
  EXPECT_TRUE(f.B->ShownDialogs.empty());
  EXPECT_EQ(f.A->ShownDialogs.size(), 2u);

  // Picks that name no device change nothing: B keeps running.
  for (const auto& [source, device] : {std::pair{-1, 0}, {2, 0}, {0, 2}, {0, -1}}) {
    EXPECT_FALSE(f.Set.Open(source, device)) << source << "/" << device;
    EXPECT_EQ(f.Set.OpenSource(), f.B);
  }
  EXPECT_EQ(f.B->CloseCalls, std::vector<int32_t>{});
  EXPECT_EQ(f.A->OpenCalls, std::vector<int32_t>{1});
}

// A device that cannot be opened is closed again at once: no open source, no dialogs, and the
// source's reason reported; the same source's next device opens normally.
TEST(SourceSet, AFailedOpenIsClosedAgainAndLeavesNoOpenSource) {
  std::vector<std::string> log;
  SetFixture f(log);
  f.A->AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);
  f.A->Unopenable = {1};
  ASSERT_TRUE(f.Set.Open(0, 0));
  f.Log.clear();
  EXPECT_FALSE(f.Set.Open(0, 1));
  EXPECT_EQ(f.Log, (std::vector<std::string>{"A closed 0", "A closed 1"}));
  EXPECT_EQ(f.A->CurrentDevice(), -1);
  EXPECT_FALSE(f.A->IsOpen());
  EXPECT_EQ(f.Set.OpenSource(), nullptr);
  EXPECT_EQ(f.Set.DialogName(TzelVideoSettingsDialog::kCaptureFormat), "");
  f.Set.ShowDialog(TzelVideoSettingsDialog::kCaptureFormat);
  EXPECT_TRUE(f.A->ShownDialogs.empty());
  EXPECT_EQ(f.Errors, std::vector<std::string>{"A: a1 cannot be opened"});

  ASSERT_TRUE(f.Set.Open(0, 0));
  EXPECT_TRUE(f.A->IsOpen());
  // A source that stops by itself (its device left) no longer counts as open.
  f.A->Stop();
  EXPECT_EQ(f.Set.OpenSource(), nullptr);
  EXPECT_EQ(f.Set.DialogName(TzelVideoSettingsDialog::kCaptureFormat), "");
}

TEST(SourceSet, InstallsDialogsAndStopsOpenDevicesBeforeTheSourcesGo) {
  std::vector<std::string> log;
  {
    SetFixture f(log);
    f.Set.InstallDialogs({});
    ASSERT_TRUE(f.Set.Open(1, 0));
    TzelSourceSet window(std::move(f.Set));  // the window takes the set over
  }
  EXPECT_EQ(log,
            (std::vector<std::string>{"A dialogs", "B closed 0", "A destroyed", "B destroyed"}));
}

}  // namespace
}  // namespace orvista
