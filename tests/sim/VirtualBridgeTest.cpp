// The virtual bridges as a chip library sees them through the simulated bus. The CP2110's expected
// bytes are those of the chip's HID interface document; the CH9329's those of our own framing.
#include <gtest/gtest.h>

#include <thread>

#include <chrono>
#include <future>
#include <vector>

#include "devices/CH9329Wire.h"
#include "devices/MainThread.h"
#include "sim/SimHidBus.h"
#include "sim/VirtualCH9329.h"
#include "sim/VirtualCP2110.h"

namespace qm::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A seven-byte frame used as meter traffic throughout; a report carrying it whole has the count 7.
const Bytes kFrame = {0xAB, 0xCD, 0x04, 0x01, 0x07, 0x00, 0x84};

// Counts up from 1, so the positions show where a split fell; past 255 the values wrap modulo 256.
Bytes Count(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  return b;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Keeps at most size bytes, used where a report's tail after its count holds leftovers.
Bytes Head(Bytes b, std::size_t size) {
  b.resize(std::min(b.size(), size));
  return b;
}

// Zero-fills up to size, and also truncates anything longer.
Bytes Padded(Bytes b, std::size_t size) {
  b.resize(size, 0);
  return b;
}

// One plugged bridge, an open handle on it, and the meter's end of its line.
class BridgeFixture : public ::testing::Test {
 protected:
  // Binds the main-thread queue to the test thread before plugging, then plugs the fixture's model
  // and opens it on the bus.
  void SetUp() override {
    TMainThread::Instance().BindToCurrentThread();
    Connect();
  }
  // Runs anything the bridge posted to the main thread during the test.
  void TearDown() override { TMainThread::Instance().ProcessPending(); }

  // Each chip fixture names its model and the buffer length that its feature and input reports
  // use.
  virtual TBridgeModel Model() const = 0;
  virtual std::size_t ReportSize() const = 0;

  void Connect() {
    bridge = bus.PlugBridge(Model());
    dev = bus.Open(bridge.Path);
    ASSERT_NE(dev, nullptr);
  }
  // Plugs the same bridge object back in and opens a new handle, so whatever the chip keeps across
  // a replug shows up.
  void Replug() {
    ASSERT_TRUE(bus.Unplug(bridge.Id));
    bus.Plug(bridge.Bridge);
    dev = bus.Open(bridge.Path);
    ASSERT_NE(dev, nullptr);
  }

  // A get-feature with the report ID (and, for the CH9329, nothing else) in byte 0; empty on failure.
  Bytes Get(Bytes request) {
    // The request is zero-padded to the report size, and the answer is trimmed to the length that
    // GetFeatureReport returns.
    Bytes r = Padded(std::move(request), ReportSize());
    const int n = dev->GetFeatureReport(r.data(), r.size());
    if (n < 0) return {};
    r.resize(static_cast<std::size_t>(n));
    return r;
  }
  bool Set(const Bytes& report) {
    // Set and Write count as success only when the whole report is accepted.
    return dev->SetFeatureReport(report.data(), report.size()) == static_cast<int>(report.size());
  }
  bool Write(const Bytes& report) {
    return dev->WriteOutputReport(report.data(), report.size()) == static_cast<int>(report.size());
  }
  // One input report; empty on time-out or failure.
  Bytes Read(int timeoutMs = 0) {
    // A timeout of 0 polls; a count of zero or below gives an empty result.
    Bytes b(ReportSize());
    const int n = dev->ReadInputReport(b.data(), b.size(), timeoutMs);
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
  }

  void MeterSends(const Bytes& data, std::uint32_t baud = 9600) { bridge.Line->toHost.Send(data.data(), data.size(), baud); }
  Bytes MeterGets(std::uint32_t baud = 9600) {
    // Takes up to 1024 bytes already at the meter's end, with no wait; reading at a rate other
    // than the sender's garbles them.
    Bytes b(1024);
    b.resize(bridge.Line->toMeter.Receive(b.data(), b.size(), 0ms, baud));
    return b;
  }

  // Declared before dev, so the handle is destroyed before the bus it came from.
  TSimHidBus bus;
  TPluggedBridge bridge;
  std::unique_ptr<hid::THidDevice> dev;
};

// ---------------------------------------------------------------------------------------------
// CP2110

class Cp2110 : public BridgeFixture {
 protected:
  TBridgeModel Model() const override { return bmCP2110; }
  std::size_t ReportSize() const override { return 64; }
  // Setting report 0x41 to 1 turns the UART on; it reads 0 at power-up.
  void Enable() { ASSERT_TRUE(Set({0x41, 0x01})); }
};

// The 0x50 report as it reads at power-up and again after a reset.
const Bytes kConfig9600_8N1 = {0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x03, 0x00};

TEST_F(Cp2110, PowersUpWithTheUartOffAt9600_8N1) {
  EXPECT_EQ(Get({0x41}), (Bytes{0x41, 0x00}));
  EXPECT_EQ(Get({0x50}), kConfig9600_8N1);
  // Report 0x46 answers with three bytes, of which only the second is checked.
  const Bytes version = Get({0x46});
  ASSERT_EQ(version.size(), 3u);
  EXPECT_EQ(version[1], 0x0A) << "part number of a CP2110";
  // Status reads all zero while both FIFOs are empty.
  EXPECT_EQ(Get({0x42}), (Bytes{0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

class Cp2110Config : public Cp2110, public ::testing::WithParamInterface<Bytes> {};

TEST_P(Cp2110Config, AValidConfigIsTakenAsGiven) {
  ASSERT_TRUE(Set(GetParam()));
  // A valid config reads back byte for byte.
  EXPECT_EQ(Get({0x50}), GetParam());
}

// The labelled rows mark the limits of the accepted rate: 300 and 1 000 000 are taken here, and
// 299 and 1 000 001 are rejected below.
INSTANTIATE_TEST_SUITE_P(Valid, Cp2110Config,
                         ::testing::Values(Bytes{0x50, 0x00, 0x01, 0xC2, 0x00, 0x00, 0x00, 0x03, 0x00},  // 115200 8N1
                                           Bytes{0x50, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x03, 0x00},  // 300
                                           Bytes{0x50, 0x00, 0x0F, 0x42, 0x40, 0x00, 0x00, 0x03, 0x00},  // 1 000 000
                                           // 19200, even parity, RTS/CTS, 7 data bits, long stop bit
                                           Bytes{0x50, 0x00, 0x00, 0x4B, 0x00, 0x02, 0x01, 0x02, 0x01}));

class Cp2110BadConfig : public Cp2110, public ::testing::WithParamInterface<Bytes> {};

TEST_P(Cp2110BadConfig, IsRejectedAndChangesNothing) {
  EXPECT_FALSE(Set(GetParam()));
  // A rejected report leaves the power-up config in place.
  EXPECT_EQ(Get({0x50}), kConfig9600_8N1);
}

// The last row is one byte short of the nine-byte report.
INSTANTIATE_TEST_SUITE_P(Invalid, Cp2110BadConfig,
                         ::testing::Values(Bytes{0x50, 0x00, 0x00, 0x01, 0x2B, 0x00, 0x00, 0x03, 0x00},  // 299 baud
                                           Bytes{0x50, 0x00, 0x0F, 0x42, 0x41, 0x00, 0x00, 0x03, 0x00},  // 1 000 001
                                           Bytes{0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00},  // 0
                                           Bytes{0x50, 0x00, 0x00, 0x25, 0x80, 0x05, 0x00, 0x03, 0x00},  // parity 5
                                           Bytes{0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x02, 0x03, 0x00},  // flow 2
                                           Bytes{0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x04, 0x00},  // data 4
                                           Bytes{0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x03, 0x02},  // stop 2
                                           Bytes{0x50, 0x00, 0x01, 0xC2, 0x00, 0x00, 0x00, 0x03}));     // short

TEST_F(Cp2110, DataReportsCarryTheirByteCountAsReportId) {
  Enable();
  EXPECT_TRUE(Write({0x03, 0xAB, 0xCD, 0x04}));
  EXPECT_TRUE(Write(Padded({0x02, 0x11, 0x22}, 64)));  // a full-length report: the ID still says 2
  // Only the counted bytes of each report reach the meter, in the order written.
  EXPECT_EQ(MeterGets(), (Bytes{0xAB, 0xCD, 0x04, 0x11, 0x22}));

  MeterSends(kFrame);
  // The incoming bytes come back as one report whose first byte is their count, 7.
  EXPECT_EQ(Read(1000), Join({0x07}, kFrame));
}

TEST_F(Cp2110, ABurstIsSplitIntoReportsOfAtMost63Bytes) {
  Enable();
  const Bytes burst = Count(100);
  MeterSends(burst);
  // 100 bytes split as 63 under ID 0x3F and 37 under ID 0x25, after which a third read finds
  // nothing.
  EXPECT_EQ(Read(), Join({0x3F}, Bytes(burst.begin(), burst.begin() + 63)));
  EXPECT_EQ(Read(), Join({0x25}, Bytes(burst.begin() + 63, burst.end())));
  EXPECT_TRUE(Read().empty());
}

TEST_F(Cp2110, MalformedDataReportsAreRefused) {
  Enable();
  EXPECT_FALSE(Write({0x00, 0xAB}));               // ID 0 is no data report
  EXPECT_FALSE(Write({0x41, 0x01}));               // a feature ID
  EXPECT_FALSE(Write({0x05, 0x01, 0x02, 0x03}));   // says 5, carries 3
  // None of the three refused reports sent anything.
  EXPECT_TRUE(MeterGets().empty());
}

TEST_F(Cp2110, NoDataMovesWhileTheUartIsOff) {
  EXPECT_TRUE(Write({0x02, 0xAB, 0xCD}));  // the report is taken, the bytes go nowhere
  EXPECT_TRUE(MeterGets().empty());
  MeterSends(kFrame);
  EXPECT_TRUE(Read(20).empty());
  // Status stays zero, since no received byte was kept while the UART was off.
  EXPECT_EQ(Get({0x42}), (Bytes{0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

  Enable();
  EXPECT_TRUE(Read().empty()) << "bytes that came while the UART was off are lost";
  MeterSends(kFrame);
  EXPECT_EQ(Read(1000), Join({0x07}, kFrame));

  // Turning the UART off again makes written bytes vanish once more, and 2 is not accepted as an
  // enable value.
  ASSERT_TRUE(Set({0x41, 0x00}));
  EXPECT_TRUE(Write({0x01, 0xAB}));
  EXPECT_TRUE(MeterGets().empty());
  EXPECT_FALSE(Set({0x41, 0x02}));
}

TEST_F(Cp2110, ABaudRateOtherThanTheMetersGarblesBothWays) {
  Enable();
  ASSERT_TRUE(Set({0x50, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x03, 0x00}));  // 19200
  MeterSends(kFrame);
  const Bytes got = Read(1000);
  ASSERT_EQ(got.size(), kFrame.size() + 1);
  // The meter sent at 9600 while the bridge listens at 19200: the report has the right length but
  // the wrong bytes.
  EXPECT_NE(Bytes(got.begin() + 1, got.end()), kFrame);

  ASSERT_TRUE(Write(Join({0x07}, kFrame)));
  const Bytes heard = MeterGets(9600);
  ASSERT_EQ(heard.size(), kFrame.size());
  EXPECT_NE(heard, kFrame);
  ASSERT_TRUE(Write(Join({0x07}, kFrame)));
  EXPECT_EQ(MeterGets(19200), kFrame) << "a meter at the bridge's rate hears it clearly";

  // Restoring the power-up config brings clean reception back.
  ASSERT_TRUE(Set(kConfig9600_8N1));
  MeterSends(kFrame);
  EXPECT_EQ(Read(1000), Join({0x07}, kFrame));
}

TEST_F(Cp2110, StatusCountsTheFifosAndPurgeEmptiesThem) {
  Enable();
  MeterSends(Count(10));
  ASSERT_TRUE(Write({0x04, 0x01, 0x02, 0x03, 0x04}));  // the meter does not read yet
  // Traced: bytes 1–2 count the 4 written bytes waiting for the meter, and bytes 3–4 count the 10
  // received.
  EXPECT_EQ(Get({0x42}), (Bytes{0x42, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x00}));

  // Purge 1 empties only the side waiting for the meter, leaving the 10 received bytes.
  ASSERT_TRUE(Set({0x43, 0x01}));
  EXPECT_EQ(Get({0x42}), (Bytes{0x42, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00}));
  ASSERT_TRUE(Write({0x02, 0x01, 0x02}));
  // Purge 2 empties the received side and keeps the 2 newly written bytes.
  ASSERT_TRUE(Set({0x43, 0x02}));
  EXPECT_EQ(Get({0x42}), (Bytes{0x42, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
  MeterSends(Count(3));
  // Purge 3 empties both sides, so neither the meter nor the host gets anything.
  ASSERT_TRUE(Set({0x43, 0x03}));
  EXPECT_EQ(Get({0x42}), (Bytes{0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(MeterGets().empty());
  EXPECT_TRUE(Read().empty());

  // Purge values outside 1 to 3 are refused.
  EXPECT_FALSE(Set({0x43, 0x00}));
  EXPECT_FALSE(Set({0x43, 0x04}));
}

TEST_F(Cp2110, WhileNobodyReadsTheFifoKeeps480BytesAndLosesTheRest) {
  Enable();
  MeterSends(Count(300));
  MeterSends(Count(300));
  // Of 600 bytes the FIFO holds 0x01E0 = 480; summing the counts of the reports read out gives
  // 480, and the line counts the other 120 as dropped.
  EXPECT_EQ(Get({0x42}), (Bytes{0x42, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x00}));
  std::size_t received = 0;
  for (Bytes r = Read(); !r.empty(); r = Read()) received += r[0];
  EXPECT_EQ(received, 480u);
  EXPECT_EQ(bridge.Line->toHost.Dropped(), 120u);
}

TEST_F(Cp2110, ResetAndReplugReturnToThePowerOnState) {
  // After the enable and the config are both changed, either a reset report (0x40) or an unplug
  // and replug returns them to their power-up values.
  for (bool replug : {false, true}) {
    SCOPED_TRACE(replug ? "replug" : "reset");
    Enable();
    ASSERT_TRUE(Set({0x50, 0x00, 0x01, 0xC2, 0x00, 0x00, 0x00, 0x03, 0x00}));
    if (replug)
      Replug();
    else
      ASSERT_TRUE(Set({0x40, 0x00}));
    EXPECT_EQ(Get({0x41}), (Bytes{0x41, 0x00}));
    EXPECT_EQ(Get({0x50}), kConfig9600_8N1);
  }
}

TEST_F(Cp2110, ReportsOutsideTheProtocolFail) {
  EXPECT_TRUE(Get({0x43}).empty()) << "purge is set-only";
  EXPECT_TRUE(Get({0x40}).empty()) << "reset is set-only";
  EXPECT_TRUE(Get({0x60}).empty()) << "customisation is not simulated";
  EXPECT_FALSE(Set({0x46, 0x0A, 0x01})) << "version is get-only";
  EXPECT_FALSE(Set({0x42, 0, 0, 0, 0, 0, 0})) << "status is get-only";
  Bytes tiny = {0x50, 0, 0, 0};
  // A buffer shorter than the config report fails with -1 rather than returning part of it.
  EXPECT_EQ(dev->GetFeatureReport(tiny.data(), tiny.size()), -1) << "buffer shorter than the report";
}

TEST_F(Cp2110, AReadWaitsForTheFirstByte) {
  Enable();
  // The read starts on another thread, with a 10 s limit, before the meter sends, so it must block
  // until bytes come.
  auto read = std::async(std::launch::async, [&] { return Read(10000); });
  MeterSends(kFrame);
  ASSERT_EQ(read.wait_for(20s), std::future_status::ready);
  const Bytes got = read.get();
  ASSERT_FALSE(got.empty());
  // The first report may carry only the start of the frame: its count byte matches its length, and
  // its payload is a prefix of kFrame.
  EXPECT_EQ(got[0], got.size() - 1);
  EXPECT_EQ(Bytes(got.begin() + 1, got.end()), Bytes(kFrame.begin(), kFrame.begin() + got[0]));
}

// ---------------------------------------------------------------------------------------------
// CH9329

class Ch9329 : public BridgeFixture {
 protected:
  TBridgeModel Model() const override { return bmCH9329; }
  std::size_t ReportSize() const override { return ch9329wire::kReportLength; }

  // The fixture's bridge is a CH9329 here, which makes the downcast valid.
  TVirtualCH9329& Chip() const { return static_cast<TVirtualCH9329&>(*bridge.Bridge); }
  // The 128-byte block read piece by piece through A0 requests, as the library reads it.
  Bytes ReadBlock() {
    Bytes block;
    // Four requests at offsets 0, 32, 64 and 96, each for 0x20 = 32 bytes; the 65-byte write leads
    // with report ID 0.
    for (std::uint8_t offset = 0; offset < 128; offset += 32) {
      EXPECT_TRUE(Write(Padded({0x00, 0xA0, offset, 0x20}, 65)));
      const Bytes answer = Read(1000);
      EXPECT_EQ(answer.size(), 64u);
      // An answer of the wrong size ends the read with an empty block, which the callers' size
      // checks catch.
      if (answer.size() != 64u) return {};
      // Each answer echoes the command, offset and length, then carries the 32 bytes at positions
      // 3 to 34.
      EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 3), (Bytes{0xA0, offset, 0x20}));
      block.insert(block.end(), answer.begin() + 3, answer.begin() + 35);
    }
    return block;
  }
  void WriteBlock(const Bytes& block) {
    // Needs a block of at least 128 bytes; each A1 chunk is answered with the same three-byte
    // echo.
    for (std::uint8_t offset = 0; offset < 128; offset += 32) {
      ASSERT_TRUE(Write(Join({0x00, 0xA1, offset, 0x20}, Bytes(block.begin() + offset, block.begin() + offset + 32))));
      EXPECT_EQ(Head(Read(1000), 3), (Bytes{0xA1, offset, 0x20}));
    }
  }
  Bytes ChipConfig() const {
    const auto c = Chip().Config();
    return Bytes(c.begin(), c.end());
  }
};

TEST_F(Ch9329, DataReportsCarryTheirCountAndLeaveStaleBytesBehindIt) {
  // Report ID 0, then the count, then the payload; padding past the count is not sent.
  EXPECT_TRUE(Write(Padded(Join({0x00, 0x07}, kFrame), 65)));
  EXPECT_TRUE(Write(Join({0x00, 0x1F}, Count(31))));
  EXPECT_EQ(MeterGets(), Join(kFrame, Count(31)));

  const Bytes burst = Count(100);
  MeterSends(burst);
  const Bytes first = Read(1000);
  EXPECT_EQ(first, Join({63}, Bytes(burst.begin(), burst.begin() + 63)));
  const Bytes second = Read(1000);
  ASSERT_EQ(second.size(), 64u);
  // The 38 bytes are the count byte plus the 37 bytes that the first report left over.
  EXPECT_EQ(Bytes(second.begin(), second.begin() + 38), Join({37}, Bytes(burst.begin() + 63, burst.end())));
  // After the count: what the first report left in the chip's buffer, not zeros.
  EXPECT_EQ(Bytes(second.begin() + 38, second.end()), Bytes(first.begin() + 38, first.end()));
}

TEST_F(Ch9329, APacketEndsWhenTheLineFallsIdle) {
  MeterSends(Count(5));
  // The 20 ms pause lets the line fall idle and close the first packet, so the reads return counts
  // 5 and 3, not 8.
  std::this_thread::sleep_for(20ms);
  MeterSends(Count(3));
  EXPECT_EQ(Read(1000)[0], 5);
  EXPECT_EQ(Read(1000)[0], 3);
}

TEST_F(Ch9329, WhileNobodyReadsTheBufferKeeps400BytesAndLosesTheRest) {
  MeterSends(Count(250));
  MeterSends(Count(250));
  std::size_t received = 0;
  for (Bytes r = Read(100); !r.empty(); r = Read(100)) received += r[0];
  // Of 500 bytes the buffer keeps 400, summed over the reports' counts, and the line counts the
  // other 100 as dropped.
  EXPECT_EQ(received, 400u);
  EXPECT_EQ(bridge.Line->toHost.Dropped(), 100u);
}

TEST_F(Ch9329, MalformedDataReportsAreRefusedAndUnknownCommandsIgnored) {
  EXPECT_FALSE(Write(Padded({0x01, 0x02, 0xAB, 0xCD}, 65)));  // not the zero report ID
  EXPECT_FALSE(Write({0x00, 0x05, 0x01, 0x02}));              // says 5, carries 2
  EXPECT_TRUE(Write(Padded({0x00, 0x40, 0x01}, 65)));         // no command the chip knows
  EXPECT_TRUE(MeterGets().empty());
  EXPECT_TRUE(Read().empty());
  Bytes small(63);
  // A 63-byte read buffer is refused with -1.
  EXPECT_EQ(dev->ReadInputReport(small.data(), small.size(), 0), -1);
}

TEST_F(Ch9329, FeatureReportsAreAcknowledgedOrStalledButDoNothing) {
  EXPECT_TRUE(Set(Padded({0x00, 0x52, 0x00}, 65)));
  EXPECT_TRUE(Get({0x00}).empty());
  EXPECT_TRUE(Read().empty());
  // The set is acknowledged and the get stalls, yet neither produces input; the chip still counts
  // both requests.
  EXPECT_EQ(Chip().FeatureRequests(), 2);
}

TEST_F(Ch9329, TheBlockAnswersA0WithTheFactorySettings) {
  const Bytes block = ReadBlock();
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 10), (Bytes{0x57, 0xAB, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x25, 0x80}));
  // The block read over the wire equals the chip's stored config.
  EXPECT_EQ(block, ChipConfig());
}

TEST_F(Ch9329, ANewBaudRateIsStoredAtOnceButTakesEffectAfterAReset) {
  Bytes block = ReadBlock();
  ASSERT_EQ(block.size(), 128u);
  // The new rate goes into the block, and once written back the stored config matches at once
  // while the chip keeps running at 9600.
  ch9329wire::StoreBaud(block.data(), 115200);
  WriteBlock(block);
  EXPECT_EQ(ChipConfig(), block);
  EXPECT_EQ(Chip().Baud(), 9600u);
  MeterSends(kFrame, 9600);
  // Head(…, 8) compares only the count and the frame, since the rest of the report is left over.
  EXPECT_EQ(Head(Read(1000), 8), Join({0x07}, kFrame)) << "still at 9600 until a reset";

  // The replug acts as the reset: the chip now runs at 115200 and still reads back the written
  // block.
  Replug();
  EXPECT_EQ(Chip().Baud(), 115200u);
  EXPECT_EQ(ReadBlock(), block);
  MeterSends(kFrame, 115200);
  EXPECT_EQ(Head(Read(1000), 8), Join({0x07}, kFrame));
}

}  // namespace
}  // namespace qm::sim
