/*
 * Tests the simulator's serial pacing and the runner that moves bytes between a simulated meter
 * and its line. TLinePacer is driven with explicit simulated times in microseconds. The instant
 * runner is stepped by hand with Advance, while the real-time runner runs on its own after Start
 * and the test reads the host end until enough frames have arrived. ScanFrames splits the received
 * bytes into meter frames for every check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "MeterFrameScan.h"
#include "sim/SimMeterRunner.h"

namespace qm::sim {
namespace {

using test::ScanFrames;
using test::TScannedFrame;

// --- pacing, in simulated microseconds -----------------------------------------------------------

TEST(LinePacer, ReleasesEachByteWhenItsTenBitsHaveLeftTheWire) {
  TLinePacer pacer(9600);
  pacer.Queue(std::vector<std::uint8_t>(35, 0x55), 0);
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      // byte k is out after k * 1041.67 us; a whole frame takes about 36.5 ms
      {0, 0}, {1041, 0}, {1042, 1}, {10417, 10}, {36458, 34}, {36459, 35}, {50000, 35},
  };
  std::size_t total = 0;
  // TakeDue returns only the bytes newly due, so a running total is compared. Traced: 1042 us
  // releases the first byte and 10417 the tenth; byte 35 needs 36458.3 us, so 36458 still holds it
  // back and 36459 releases it.
  for (const auto& [atUs, expected] : cases) {
    total += pacer.TakeDue(atUs).size();
    EXPECT_EQ(total, expected) << "at " << atUs << " us";
  }
  EXPECT_TRUE(pacer.Empty());
}

TEST(LinePacer, CarriesNineHundredSixtyBytesPerSecond) {
  TLinePacer pacer(9600);
  pacer.Queue(std::vector<std::uint8_t>(2000, 0), 0);
  // At 1041.67 us a byte, one second lets out 960 of the 2000 queued, and the next second 960
  // more.
  EXPECT_EQ(pacer.TakeDue(1'000'000).size(), 960u);
  EXPECT_EQ(pacer.TakeDue(2'000'000).size(), 960u);
}

TEST(LinePacer, QueuedBytesFollowThoseStillGoingOutAndAnIdleLineStartsAfresh) {
  TLinePacer pacer(9600);
  pacer.Queue(std::vector<std::uint8_t>(35, 1), 0);
  pacer.Queue(std::vector<std::uint8_t>(35, 2), 10'000);  // while the first frame is on the wire
  // The second frame starts where the first ends, not at 10 000 us: the 70th byte is due at 70 ×
  // 1041.67 = 72916.7 us, reported rounded up as 72917, just as 8 bytes give 8333.3, reported as
  // 8334.
  EXPECT_EQ(pacer.DueAt(70), 72'917u);
  EXPECT_EQ(pacer.DueAt(8), 8'334u);
  EXPECT_EQ(pacer.TakeDue(72'917).size(), 70u);

  // By 200 000 us the line is idle, so this byte starts then: it is due at 201041.7 and comes out
  // at 201042, not at 201041.
  pacer.Queue(std::vector<std::uint8_t>(1, 3), 200'000);
  EXPECT_TRUE(pacer.TakeDue(201'041).empty());
  EXPECT_EQ(pacer.TakeDue(201'042), std::vector<std::uint8_t>{3});
}

// --- instant runner -------------------------------------------------------------------------------

std::vector<std::uint8_t> Drain(TByteChannel& channel, std::uint32_t baud = kMeterBaud) {
  // Sizes the buffer to what is pending and receives with no wait, so it returns exactly the bytes
  // on the channel.
  std::vector<std::uint8_t> bytes(channel.Pending());
  bytes.resize(channel.Receive(bytes.data(), bytes.size(), std::chrono::milliseconds(0), baud));
  return bytes;
}

void SendCommand(TSerialLine& line, std::uint8_t code, std::uint32_t baud = kMeterBaud) {
  const auto frame = test::CommandFrame(code);
  line.toMeter.Send(frame.data(), frame.size(), baud);
}

TEST(InstantRunner, PutsTheMeterOutputOnTheLineAtOnce) {
  TSimMeter meter;
  TSerialLine line;
  TSimMeterRunner runner(meter, line, TPacing::Instant);
  // Start returns false under instant pacing; time moves only through Advance, and Advance(1000)
  // leaves exactly two whole frames on the line.
  EXPECT_FALSE(runner.Start());
  ASSERT_TRUE(runner.Advance(1000));
  EXPECT_EQ(line.toHost.Pending(), 2 * kMeterFrameSize);
  EXPECT_EQ(ScanFrames(Drain(line.toHost)).frames.size(), 2u);
}

TEST(InstantRunner, MeterHearsCommandsSentAtItsBaudRateOnly) {
  const std::pair<std::uint32_t, bool> cases[] = {{kMeterBaud, true}, {115200, false}};
  for (const auto& [baud, heard] : cases) {
    TSimMeter meter;
    TSerialLine line;
    TSimMeterRunner runner(meter, line, TPacing::Instant);
    SendCommand(line, mcHold, baud);
    runner.Advance(500);
    const auto frames = ScanFrames(Drain(line.toHost)).frames;
    ASSERT_EQ(frames.size(), 1u);
    // Bit(1, 0) of the next frame shows the hold that the command sets; a command sent at 115200
    // reaches the meter garbled and sets no hold.
    EXPECT_EQ(frames[0].Bit(1, 0), heard) << baud << " baud";
    // Either way, every command byte has been taken off the meter's end.
    EXPECT_EQ(line.toMeter.Pending(), 0u);
  }
}

TEST(InstantRunner, ExportRecordFollowsTheRequestWithoutTimePassing) {
  TSimMeter meter;
  TSerialLine line;
  TSimMeterRunner runner(meter, line, TPacing::Instant);
  SendCommand(line, mcExportMemory);
  // Advance(0) is enough, since the export record follows the request with no time passing.
  runner.Advance(0);
  const auto frames = ScanFrames(Drain(line.toHost)).frames;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, kExportFrame);
}

// --- real-time runner -----------------------------------------------------------------------------

// Reads the host end until `done` holds for what has arrived; gives up after a generous time-out.
std::vector<TScannedFrame> ReadUntil(TSerialLine& line, std::vector<std::uint8_t>& received,
                                     const std::function<bool(const std::vector<TScannedFrame>&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::uint8_t buffer[256];
  while (std::chrono::steady_clock::now() < deadline) {
    const std::size_t n = line.toHost.Receive(buffer, sizeof buffer, std::chrono::milliseconds(100), kMeterBaud);
    received.insert(received.end(), buffer, buffer + n);
    // Each pass rescans everything received so far, because a frame may span two reads.
    const auto frames = ScanFrames(received).frames;
    if (done(frames)) return frames;
  }
  ADD_FAILURE() << "timed out";
  return ScanFrames(received).frames;
}

TEST(RealTimeRunner, StreamsFramesAndReactsToCommands) {
  TSimMeterConfig config;
  config.framePeriodMs = 50;
  TSimMeter meter(config);
  TSerialLine line;
  TSimMeterRunner runner(meter, line, TPacing::RealTime);
  // Under real-time pacing Advance returns false, and a second Start while the runner is running
  // returns false too.
  EXPECT_FALSE(runner.Advance(100));
  ASSERT_TRUE(runner.Start());
  EXPECT_FALSE(runner.Start());

  std::vector<std::uint8_t> received;
  ReadUntil(line, received, [](const auto& frames) { return frames.size() >= 2; });
  SendCommand(line, mcHold);
  // Waits for a frame whose hold bit is set, the meter's answer to the command.
  const auto frames = ReadUntil(line, received, [](const auto& f) { return !f.empty() && f.back().Bit(1, 0); });
  runner.Stop();
  EXPECT_FALSE(runner.Running());

  // Every byte up to the last whole frame belongs to a frame; what follows is at most the start of
  // the next one, still on the line when the reading stopped.
  ASSERT_FALSE(frames.empty());
  // One frame is 35 bytes, so end is the index just past the last whole frame.
  const std::size_t end = frames.back().offset + 35;
  EXPECT_EQ(ScanFrames({received.begin(), received.begin() + static_cast<std::ptrdiff_t>(end)}).skipped, 0u);
  EXPECT_LT(received.size() - end, 35u);
  // The record read under Access agrees with what arrived.
  const std::size_t sent = runner.Access([](TSimMeter& m) { return m.Sent().size(); });
  // The meter may have sent more frames than have arrived, since the last one can still be on the
  // line.
  EXPECT_GE(sent, frames.size());
  runner.Access([](TSimMeter& m) { EXPECT_EQ(m.Commands().size(), 1u); });
}

TEST(RealTimeRunner, StopsWithoutWaitingForTheNextFrame) {
  TSimMeterConfig config;
  config.framePeriodMs = 3'600'000;  // a Stop that waited for the next event would hang the test
  TSimMeter meter(config);
  TSerialLine line;
  TSimMeterRunner runner(meter, line, TPacing::RealTime);
  ASSERT_TRUE(runner.Start());
  std::vector<std::uint8_t> received;
  ReadUntil(line, received, [](const auto& frames) { return frames.size() == 1; });
  // Stop returns at once even though the next frame is an hour away; a second Start and Stop then
  // show the runner can run again.
  runner.Stop();
  EXPECT_FALSE(runner.Running());
  ASSERT_TRUE(runner.Start());  // and can run again
  runner.Stop();
}

}  // namespace
}  // namespace qm::sim
