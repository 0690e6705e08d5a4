// Our CH9329 library against a fake interface, in this program's CH9329 framing.
#include "devices/CH9329DLL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include "BridgeFakes.h"
#include "devices/uEnumerator.h"

namespace qm {
namespace {

using test::TBytes;
using test::TFakeCH9329Chip;
using test::TFakeInterface;
using test::TFakePlatform;

// Drives the CH9329 library's C-style calls (opening by path, closing, writing, reading, time-outs
// and the configuration block) against a fake platform whose interfaces carry a fake chip, and
// checks the exact output reports each call sends. Each data report is a zero report ID, a count
// byte and the payload, padded with zeros to ch9329wire::kReportLength, which Padded does for the
// expected values. Before each test the fixture sets both time-outs to zero so reads return at
// once. It records every handle it opens and closes them afterwards, and it restores the default
// time-outs because they are library-wide settings that later tests would otherwise inherit.
TBytes Padded(TBytes head) {
  head.resize(ch9329wire::kReportLength, 0);
  return head;
}

class CH9329DllTest : public ::testing::Test {
 protected:
  // All interfaces added in one test share the single fake chip, so its Block and RefuseReads
  // settings apply to each of them.
  std::shared_ptr<TFakeInterface> AddCH9329() {
    auto iface = platform.Add(0x1A86, 0xE429, 65);
    chip.Install(*iface);
    return iface;
  }
  // The library is given the upper-cased path, so opening must not depend on the case the platform
  // uses; only valid handles are kept, for TearDown to close.
  CH9329_HANDLE OpenInterface(std::size_t n) {
    const CH9329_HANDLE handle = CH9329OpenDevicePath(TEnumerator::UpperCase(platform.Entry(n).Path).c_str());
    if (handle != CH9329_INVALID_HANDLE) handles.push_back(handle);
    return handle;
  }
  void SetUp() override { CH9329SetTimeOut(0, 0); }
  void TearDown() override {
    for (CH9329_HANDLE handle : handles) CH9329CloseDevice(handle);
    // The time-outs outlive the handles, since a value set after a handle opened still reaches it,
    // so they are put back here rather than left for the next test.
    CH9329SetTimeOut(kCH9329DefaultTimeoutMs, kCH9329DefaultTimeoutMs);
  }

  TFakePlatform platform;
  hid::TScopedPlatform scoped{platform};
  TFakeCH9329Chip chip;
  std::vector<CH9329_HANDLE> handles;
  TIoEvent event;
};

TEST_F(CH9329DllTest, OpensByTheUpperCasePathAndFailsWithTheInvalidHandle) {
  auto iface = AddCH9329();
  auto held = AddCH9329();
  // The second interface refuses to open, so the failed open must yield CH9329_INVALID_HANDLE.
  held->Openable = false;
  EXPECT_NE(OpenInterface(0), CH9329_INVALID_HANDLE);
  EXPECT_EQ(iface->OpenHandles(), 1);
  EXPECT_EQ(OpenInterface(1), CH9329_INVALID_HANDLE);
  EXPECT_EQ(CH9329OpenDevicePath("\\\\?\\HID#NOTHING"), CH9329_INVALID_HANDLE);
  // Closed by hand and the list cleared, so TearDown does not close the same handle a second time.
  CH9329CloseDevice(handles.front());
  handles.clear();
  EXPECT_EQ(iface->OpenHandles(), 0);
}

TEST_F(CH9329DllTest, WriteDataSendsOneReportOfUpTo31Bytes) {
  auto iface = AddCH9329();
  const CH9329_HANDLE handle = OpenInterface(0);
  const TBytes three = {0xAB, 0xCD, 0x04};
  ASSERT_TRUE(CH9329WriteData(handle, three.data(), 3, &event));
  // Three bytes go out as one report: 0x00, count 3, the payload, then zero padding.
  EXPECT_EQ(iface->Outputs(), (std::vector<TBytes>{Padded({0x00, 0x03, 0xAB, 0xCD, 0x04})}));
  EXPECT_TRUE(event.Signalled());

  TBytes full(32);
  std::iota(full.begin(), full.end(), std::uint8_t{1});
  ASSERT_TRUE(CH9329WriteData(handle, full.data(), 31, &event));
  TBytes expected = {0x00, 31};
  expected.insert(expected.end(), full.begin(), full.begin() + 31);
  EXPECT_EQ(iface->Outputs().back(), Padded(expected));

  // None of the rejected calls below (32 bytes, zero bytes, no event, invalid handle) sends
  // anything, which the count of two outputs confirms.
  EXPECT_FALSE(CH9329WriteData(handle, full.data(), 32, &event));
  EXPECT_FALSE(CH9329WriteData(handle, full.data(), 0, &event));
  EXPECT_FALSE(CH9329WriteData(handle, full.data(), 3, nullptr));
  EXPECT_FALSE(CH9329WriteData(CH9329_INVALID_HANDLE, full.data(), 3, &event));
  EXPECT_EQ(iface->Outputs().size(), 2u);
}

struct TReadCase {
  const char* name;
  TBytes report;   // as the platform hands it over
  bool ok;
  TBytes data;     // expected bytes when ok
};

class CH9329ReadTest : public CH9329DllTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(CH9329ReadTest, ReadDataTakesTheBytesOfOneReport) {
  auto iface = AddCH9329();
  const CH9329_HANDLE handle = OpenInterface(0);
  iface->PushInput(GetParam().report);
  std::uint8_t buffer[kCH9329MaxReadLength];
  // 777 is a marker: a rejected report must leave the caller's length untouched.
  std::uint32_t length = 777;
  EXPECT_EQ(CH9329ReadData(handle, buffer, &length, &event), GetParam().ok);
  if (GetParam().ok)
    EXPECT_EQ(TBytes(buffer, buffer + length), GetParam().data);
  else
    EXPECT_EQ(length, 777u);  // left as it was
  EXPECT_TRUE(event.Signalled());
}

// In full-length reports the count follows a zero report ID; the short WithoutReportId report
// starts with its count. CountTooLarge asks for 64 bytes, one more than the 63 a report holds.
// CountPastTheReport claims 5 bytes where only 2 follow. NumberedReport is full length with a
// first byte of 1 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Framing, CH9329ReadTest,
    ::testing::Values(TReadCase{"WithZeroReportId", Padded({0x00, 0x03, 'a', 'b', 'c'}), true, {'a', 'b', 'c'}},
                      // hidraw drops the zero ID of an unnumbered report
                      TReadCase{"WithoutReportId", TBytes{0x02, 'x', 'y', 0, 0}, true, {'x', 'y'}},
                      TReadCase{"Empty", Padded({0x00, 0x00}), true, {}},
                      TReadCase{"Longest", [] {
                                  // The longest accepted report: 65 bytes are report ID 0, count
                                  // 63 and 63 payload bytes, so 63 is the most one read can
                                  // return.
                                  TBytes r(65, 0x7E);
                                  r[0] = 0;
                                  r[1] = 63;
                                  return r;
                                }(), true, TBytes(63, 0x7E)},
                      TReadCase{"CountTooLarge", Padded({0x00, 0x40}), false, {}},
                      TReadCase{"CountPastTheReport", TBytes{0x05, 'a', 'b'}, false, {}},
                      TReadCase{"NumberedReport", Padded({0x01, 0x02, 'a', 'b'}), false, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CH9329DllTest, ReadDataTimesOutWithNoBytesAndFailsWhenTheDeviceIsGone) {
  auto iface = AddCH9329();
  const CH9329_HANDLE handle = OpenInterface(0);
  std::uint8_t buffer[kCH9329MaxReadLength];
  std::uint32_t length = 5;
  // With a zero time-out and nothing waiting, a read succeeds with zero bytes rather than failing.
  EXPECT_TRUE(CH9329ReadData(handle, buffer, &length, &event));
  EXPECT_EQ(length, 0u);
  iface->Unplug();
  length = 5;
  // Once the interface is unplugged the read fails and leaves the length as it was.
  EXPECT_FALSE(CH9329ReadData(handle, buffer, &length, &event));
  EXPECT_EQ(length, 5u);
  EXPECT_FALSE(CH9329ReadData(handle, buffer, &length, nullptr));
}

// Builds the expected configuration request: zero report ID, the command, the block offset and the
// piece length 0x20 (32). For a write, the 32 block bytes at that offset follow.
TBytes Request(std::uint8_t command, std::uint8_t offset, const std::uint8_t* piece = nullptr) {
  TBytes r = {0x00, command, offset, 0x20};
  if (piece != nullptr) r.insert(r.end(), piece, piece + 32);
  return Padded(r);
}

TEST_F(CH9329DllTest, TheBlockIsReadAndWrittenInFourPiecesThroughOutputReports) {
  auto iface = AddCH9329();
  // Distinct values from 0x80 upward make any misplaced piece show up in the comparison; the baud
  // rate is then stored so the library accepts the block.
  std::iota(chip.Block.begin(), chip.Block.end(), std::uint8_t{0x80});
  ch9329wire::StoreBaud(chip.Block.data(), 9600);
  const CH9329_HANDLE handle = OpenInterface(0);
  // UART data waiting ahead of a reply is older than the exchange: dropped, not taken for a reply.
  iface->PushInput(TFakeCH9329Chip::DataReport({0xAB, 0xCD}));
  TChipConfig config;
  // Reading the 128-byte block takes four 0xA0 requests at offsets 0, 32, 64 and 96, and the UART
  // report pushed before them must not be taken for a reply.
  ASSERT_TRUE(CH9329GetCFG(handle, &config));
  EXPECT_EQ(TBytes(config.Bytes, config.Bytes + 128), chip.Block);
  std::vector<TBytes> expected;
  for (std::uint8_t offset = 0; offset < 128; offset += 32) expected.push_back(Request(0xA0, offset));
  EXPECT_EQ(iface->Outputs(), expected);

  // 115200 is 0x0001C200, which StoreBaud places at block offsets 6 to 9 as 0x00, 0x01, 0xC2,
  // 0x00, as checked below.
  ch9329wire::StoreBaud(config.Bytes, 115200);
  ASSERT_TRUE(CH9329SetCFG(handle, config));
  const auto outputs = iface->Outputs();
  ASSERT_EQ(outputs.size(), 8u);
  // Outputs 4 to 7 are the 0xA1 write requests, each carrying the 32 bytes of its piece.
  for (std::uint8_t p = 0; p < 4; ++p) EXPECT_EQ(outputs[4 + p], Request(0xA1, p * 32, config.Bytes + p * 32));
  EXPECT_EQ(TBytes(chip.Block.begin() + 6, chip.Block.begin() + 10), (TBytes{0x00, 0x01, 0xC2, 0x00}));
  // Not a single feature report: the chip's are unknown ground.
  EXPECT_TRUE(iface->FeatureSets().empty());
  EXPECT_TRUE(iface->FeatureGets().empty());
}

TEST_F(CH9329DllTest, NoReplyOrNoBlockFailsWithinTheReadTimeOutAndLeavesTheConfigurationUntouched) {
  AddCH9329();
  AddCH9329();
  chip.RefuseReads = true;
  ASSERT_TRUE(CH9329SetTimeOut(30, 30));
  TChipConfig config;
  // A marker byte: a failed GetCFG must not write into the caller's config.
  config.Bytes[0] = 0x42;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CH9329GetCFG(OpenInterface(0), &config));
  // The 500 ms bound checks that the failure comes from the 30 ms read time-out and not from a
  // longer wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(CH9329SetCFG(handles.back(), config)) << "no baud rate in the block: nothing to write";

  chip.RefuseReads = false;
  chip.Block.assign(128, 0);  // answered, but no baud rate a chip could run at
  // A fresh handle on the second interface, which shares the chip, now gets an answer, but a
  // zeroed block holds no usable baud rate and is refused too.
  EXPECT_FALSE(CH9329GetCFG(OpenInterface(1), &config));
  EXPECT_EQ(config.Bytes[0], 0x42);
}

TEST_F(CH9329DllTest, OpeningDropsTheReportsAlreadyWaiting) {
  auto iface = AddCH9329();
  // This report is waiting before the handle exists and must be gone by the first read.
  iface->PushInput(TFakeCH9329Chip::DataReport({'o', 'l', 'd'}));
  const CH9329_HANDLE handle = OpenInterface(0);
  iface->PushInput(TFakeCH9329Chip::DataReport({'n', 'e', 'w'}));
  std::uint8_t buffer[kCH9329MaxReadLength];
  std::uint32_t length = 0;
  ASSERT_TRUE(CH9329ReadData(handle, buffer, &length, &event));
  EXPECT_EQ(TBytes(buffer, buffer + length), (TBytes{'n', 'e', 'w'}));
}

TEST_F(CH9329DllTest, TheReadTimeOutAppliesToEveryHandleOpenedBeforeOrAfter) {
  auto first = AddCH9329();
  auto second = AddCH9329();
  const CH9329_HANDLE before = OpenInterface(0);
  // Set between the two opens, so the value must reach an existing handle as well as a new one.
  ASSERT_TRUE(CH9329SetTimeOut(25, 100));
  const CH9329_HANDLE after = OpenInterface(1);
  std::uint8_t buffer[kCH9329MaxReadLength];
  std::uint32_t length = 0;
  CH9329ReadData(before, buffer, &length, &event);
  CH9329ReadData(after, buffer, &length, &event);
  // ReadTimeouts records the time-out that each read passed to the platform.
  EXPECT_EQ(first->ReadTimeouts().back(), 25);
  EXPECT_EQ(second->ReadTimeouts().back(), 25);
}

}  // namespace
}  // namespace qm
