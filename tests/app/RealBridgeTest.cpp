// The whole stack against simulated chips that behave like real ones: a connect after any wait
// brings only fresh readings, a meter set faster than its line still answers a command at once,
// and an unplugged bridge's read thread does not spin until its removal arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/MeterSession.h"
#include "common/ProcessCpu.h"
#include "common/PumpUntil.h"
#include "common/ScriptedPrompt.h"
#include "devices/HidPlatform.h"
#include "devices/MainThread.h"
#include "selector/uDeviceSelector.h"
#include "sim/SimHidBus.h"
#include "sim/SimMeter.h"
#include "sim/SimMeterRunner.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A simulated meter behind a bridge of the parameter's model, on the simulated bus, with a session
// and a selector as the program has them.
class RealBridge : public ::testing::TestWithParam<TBridgeModel> {
 protected:
  void Start(std::uint32_t periodMs) {
    TMainThread::Instance().BindToCurrentThread();
    TMainThread::Instance().ProcessPending();
    sim::TSimMeterConfig config;
    config.framePeriodMs = periodMs;
    meter_ = std::make_unique<sim::TSimMeter>(config);
    bridge_ = bus_.PlugBridge(GetParam());
    runner_ = std::make_unique<sim::TSimMeterRunner>(*meter_, *bridge_.Line, sim::TPacing::RealTime);
    ASSERT_TRUE(runner_->Start());
    session_.Recorder().mniN10001Click(kRecordLimitItems.size() - 1);  // "Unlimited"
    session_.BindSelector(&selector_);
    session_.OnReadingDecoded.Add([this](TMeterSession::TReadingKind kind) {
      (kind == TMeterSession::TReadingKind::Live ? live_ : memory_) += 1;
    });
  }
  void TearDown() override {
    selector_.Close();
    session_.BindSelector(nullptr);
    if (runner_) runner_->Stop();
    TMainThread::Instance().ProcessPending();
  }
  std::size_t SentLive() {
    return runner_->Access([](sim::TSimMeter& m) {
      return static_cast<std::size_t>(std::count_if(m.Sent().begin(), m.Sent().end(),
                                                    [](const auto& s) { return s.frame.type == sim::kLiveFrame; }));
    });
  }
  void PumpFor(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) TMainThread::Instance().WaitAndProcess(10ms);
  }

  sim::TSimHidBus bus_;
  hid::TScopedPlatform scoped_{bus_};
  sim::TPluggedBridge bridge_;
  std::unique_ptr<sim::TSimMeter> meter_;
  std::unique_ptr<sim::TSimMeterRunner> runner_;
  test::ScriptedPrompt prompt_;
  TMeterSession session_{prompt_, {".", ":", [] { return TLocalTime{}; }}};
  TDeviceSelector selector_;
  std::size_t live_ = 0, memory_ = 0;
};

TEST_P(RealBridge, ALateConnectLogsOnlyReadingsSentSinceTheConnect) {
  Start(40);
  // Seconds of frames with nobody reading: far more than the chip's buffer holds.
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(session_.btnConnectClick());
  const std::size_t sentAtConnect = SentLive();
  // Fresh readings arrive (under Wine on a loaded machine the first may take over a second).
  ASSERT_TRUE(test::PumpUntil([&] { return live_ > 0; }));
  PumpFor(500ms);
  const std::size_t sentSince = SentLive() - sentAtConnect;
  // One frame may have been on its way at the connect; nothing older comes through.
  EXPECT_LE(live_, sentSince + 1) << "a backlog from before the connect was logged";
  EXPECT_EQ(session_.Log().Count(), live_);
}

TEST_P(RealBridge, AMeterFasterThanItsLineAnswersACommandWithinASecond) {
  Start(10);
  ASSERT_TRUE(session_.btnConnectClick());
  const std::size_t sentAtConnect = SentLive();
  PumpFor(3000ms);  // long enough for a backlog to build, were there one
  // The line carries about 27 frames a second; the meter sends no faster.
  EXPECT_LE(SentLive() - sentAtConnect, 3u * 28u);
  const auto asked = Clock::now();
  prompt_.confirmAnswers.push_back(true);
  ASSERT_TRUE(session_.Protocol().btnExportDataClick());
  ASSERT_TRUE(test::PumpUntil([&] { return memory_ > 0; }));
  EXPECT_LT(Clock::now() - asked, 1000ms) << "the download started late";
}

TEST_P(RealBridge, AnUnpluggedBridgeDoesNotSpinItsReadThreadUntilTheRemovalArrives) {
  Start(500);
  ASSERT_TRUE(session_.btnConnectClick());
  runner_->Stop();  // the meter's thread costs nothing meanwhile
  ASSERT_TRUE(bus_.Unplug(bridge_.Id));
  // The removal waits in the main thread's queue for half a second.
  const auto wallStart = Clock::now();
  const auto cpuStart = test::ProcessCpuTime();
  std::this_thread::sleep_for(500ms);
  const auto cpu = test::ProcessCpuTime() - cpuStart;
  const auto wall = Clock::now() - wallStart;
  RecordProperty("cpu_us_between_unplug_and_close", static_cast<int>(cpu.count()));
  EXPECT_LT(cpu * 5, wall) << "the read thread spun for " << cpu.count() << " us of CPU";
  ASSERT_TRUE(test::PumpUntil([&] { return !session_.IsOpen(); }));
}

INSTANTIATE_TEST_SUITE_P(BothBridges, RealBridge, ::testing::Values(bmCH9329, bmCP2110),
                         [](const auto& p) { return std::string(p.param == bmCH9329 ? "CH9329" : "CP2110"); });

}  // namespace
}  // namespace qm
