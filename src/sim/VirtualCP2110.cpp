/*
 * Simulates the CP2110's HID report protocol on top of TVirtualUartBridge. Data moves in reports
 * whose ID is the byte count, 1 to 63, and feature reports read or set the UART state. A reset
 * goes through PowerOn to ResetState, which turns the UART off and restores 9600 8N1. config_
 * holds the UART config bytes under mutex_, and each change hands its baud rate to the bridge with
 * SetBaud.
 */
#include "sim/VirtualCP2110.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

namespace qm::sim {

namespace {

using namespace cp2110;

constexpr std::uint8_t kDeviceVersion = 0x01;
constexpr std::uint8_t kDataBits8 = 3;

// Each data ID n gets an input and an output report of n bytes, since the ID is the count; the
// feature sizes match the payloads the handlers below answer or read.
std::vector<TReportDecl> Reports() {
  std::vector<TReportDecl> r;
  for (std::uint8_t id = 1; id <= kMaxDataReportId; ++id) {
    r.push_back({TReportKind::Input, id, id});
    r.push_back({TReportKind::Output, id, id});
  }
  for (auto [id, bytes] : {std::pair<std::uint8_t, std::uint16_t>{kResetDevice, 1}, {kUartEnable, 1}, {kUartStatus, 6},
                           {kPurgeFifos, 1}, {kVersion, 2}, {kUartConfig, 8}})
    r.push_back({TReportKind::Feature, id, bytes});
  for (std::uint8_t id = 0x60; id <= 0x66; ++id) r.push_back({TReportKind::Feature, id, 63});
  return r;
}

// The counter is shared by every interface made without a serial, so each gets a new one: the
// first is 00000001, the next 00000002.
std::string FreshSerial() {
  static std::atomic<unsigned> next{1};
  char text[9];
  std::snprintf(text, sizeof text, "%08X", next++);
  return text;
}

TVirtualIdentity Cp2110Identity(std::string serial) {
  TVirtualIdentity id;
  id.VID = kVid;
  id.PID = kPid;
  id.Manufacturer = "Silicon Laboratories";
  id.Product = "CP2110 HID USB-to-UART Bridge";
  id.SerialNumber = serial.empty() ? FreshSerial() : std::move(serial);
  id.IndexedString1 = id.Manufacturer;
  return id;
}

// Big-endian baud in the first four bytes: 00 00 25 80 gives 0x2580, which is 9600.
std::uint32_t BaudOf(const std::array<std::uint8_t, 8>& c) {
  return (std::uint32_t{c[0]} << 24) | (std::uint32_t{c[1]} << 16) | (std::uint32_t{c[2]} << 8) | c[3];
}

// Split a FIFO count into big-endian bytes: 480 gives 01 E0.
std::uint8_t Hi(std::size_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Lo(std::size_t v) { return static_cast<std::uint8_t>(v); }

}  // namespace

TVirtualCP2110::TVirtualCP2110(std::shared_ptr<TSerialLine> line, std::string serial)
    : TVirtualUartBridge(Cp2110Identity(std::move(serial)), VendorReportDescriptor(0xFF00, Reports()), std::move(line), 9600,
                         false, {kFifoSize, std::chrono::milliseconds(0)}) {
  ResetState();
}

void TVirtualCP2110::PowerOn() {
  TVirtualUartBridge::PowerOn();
  ResetState();
}

void TVirtualCP2110::ResetState() {
  SetUartEnabled(false);
  std::lock_guard lock(mutex_);
  config_ = {0x00, 0x00, 0x25, 0x80, 0x00, 0x00, kDataBits8, 0x00};
  SetBaud(BaudOf(config_));
}

// A baud of 1200000 or a parity byte of 5 fails the whole set, and the stored config stays as it
// was.
bool TVirtualCP2110::ValidConfig(const TConfig& c) {
  const std::uint32_t baud = BaudOf(c);
  return baud >= kMinBaud && baud <= kMaxBaud && c[4] <= 4 && c[5] <= 1 && c[6] <= 3 && c[7] <= 1;
}

// The ID the caller put in report[0] is left as it is; the answer follows it, and the count
// returned includes the ID byte, or is -1 if the buffer is too small.
int TVirtualCP2110::Answer(std::uint8_t* report, std::size_t size, std::initializer_list<std::uint8_t> payload) const {
  if (size < payload.size() + 1) return -1;
  std::copy(payload.begin(), payload.end(), report + 1);
  return static_cast<int>(payload.size() + 1);
}

// Up to 63 bytes are received after the ID byte, which then becomes their count: ten bytes waiting
// and a 64-byte buffer give buffer[0] = 10 and a result of 11. A zero or negative result of
// Receive is passed on unchanged.
int TVirtualCP2110::ReadInputReport(std::uint8_t* buffer, std::size_t size, int timeoutMs, const TAbortCheck& aborted) {
  if (size < 2) return -1;
  const int n = Receive(buffer + 1, std::min<std::size_t>(size - 1, kMaxDataReportId), timeoutMs, aborted);
  if (n <= 0) return n;
  buffer[0] = static_cast<std::uint8_t>(n);
  return n + 1;
}

int TVirtualCP2110::WriteOutputReport(const std::uint8_t* report, std::size_t size) {
  // The ID must be 1..63 and the report must hold that many bytes after it; bytes beyond them are
  // not sent, yet the full size is returned.
  if (size == 0 || report[0] == 0 || report[0] > kMaxDataReportId || size < std::size_t{report[0]} + 1u) return -1;
  Transmit(report + 1, report[0]);
  return static_cast<int>(size);
}

int TVirtualCP2110::GetFeatureReport(std::uint8_t* report, std::size_t size) {
  if (size == 0) return -1;
  switch (report[0]) {
    case kUartEnable:
      return Answer(report, size, {static_cast<std::uint8_t>(UartEnabled() ? 1 : 0)});
    case kUartStatus: {
      // Both counts are capped at the FIFO size, and the receive count reads 0 while the UART is
      // off; error and break status are always 0.
      const std::size_t tx = std::min(Line()->toMeter.Pending(), kFifoSize);
      const std::size_t rx = UartEnabled() ? std::min(Line()->toHost.Pending(), kFifoSize) : 0;
      return Answer(report, size, {Hi(tx), Lo(tx), Hi(rx), Lo(rx), 0x00, 0x00});
    }
    case kVersion:
      return Answer(report, size, {kPartNumber, kDeviceVersion});
    case kUartConfig: {
      std::lock_guard lock(mutex_);
      const TConfig& c = config_;
      return Answer(report, size, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
    }
    default:
      return -1;
  }
}

int TVirtualCP2110::SetFeatureReport(const std::uint8_t* report, std::size_t size) {
  if (size < 2) return -1;
  switch (report[0]) {
    // Even a reset needs two bytes; PowerOn runs ResetState, so the UART ends up off.
    case kResetDevice:
      PowerOn();
      return static_cast<int>(size);
    case kUartEnable:
      if (report[1] > 1) return -1;
      SetUartEnabled(report[1] == 1);
      return static_cast<int>(size);
    case kPurgeFifos:
      // Bit 0 purges the line toward the meter, bit 1 the line toward the host.
      if (report[1] < 1 || report[1] > 3) return -1;
      if (report[1] & 1) Line()->toMeter.Purge();
      if (report[1] & 2) Line()->toHost.Purge();
      return static_cast<int>(size);
    case kUartConfig: {
      TConfig c{};
      if (size < c.size() + 1) return -1;
      std::copy_n(report + 1, c.size(), c.begin());
      if (!ValidConfig(c)) return -1;
      std::lock_guard lock(mutex_);
      config_ = c;
      SetBaud(BaudOf(c));
      return static_cast<int>(size);
    }
    default:
      return -1;
  }
}

}  // namespace qm::sim
