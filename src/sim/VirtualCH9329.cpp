/*
 * Simulates the CH9329's custom-HID mode on top of TVirtualUartBridge. The constructor writes the
 * factory configuration block, and PowerOn takes its baud rate from that block, so a rate written
 * by a configuration request applies only from the next power-on. WriteOutputReport uses the first
 * payload byte to tell data from configuration requests. The replies it queues wait in replies_
 * until ReadInputReport finds no data packet; mutex_ guards config_, replies_ and last_, which
 * these calls share.
 */
#include "sim/VirtualCH9329.h"

#include <algorithm>
#include <utility>

namespace qm::sim {

namespace {

using namespace ch9329wire;

constexpr std::uint8_t kHeader[3] = {0x57, 0xAB, 0x00};
constexpr std::uint8_t kCustomHidMode = 3;
constexpr std::uint32_t kFactoryBaud = 9600;

TVirtualIdentity Ch9329Identity(std::uint16_t vid, std::uint16_t pid) {
  TVirtualIdentity id;
  id.VID = vid;
  id.PID = pid;
  id.Manufacturer = "WCH";
  id.Product = "CH9329 Custom HID";
  id.IndexedString1 = id.Manufacturer;
  return id;
}

std::vector<std::uint8_t> Descriptor() {
  const auto payload = static_cast<std::uint16_t>(kPayloadLength);
  // Input, output and feature reports are all unnumbered and kPayloadLength bytes long, so the
  // feature length worked out from this descriptor is that length plus the ID byte.
  return VendorReportDescriptor(0xFF00, {{TReportKind::Input, 0, payload},
                                         {TReportKind::Output, 0, payload},
                                         {TReportKind::Feature, 0, payload}});
}

}  // namespace

TVirtualCH9329::TVirtualCH9329(std::shared_ptr<TSerialLine> line, std::uint16_t vid, std::uint16_t pid)
    : TVirtualUartBridge(Ch9329Identity(vid, pid), Descriptor(), std::move(line), kFactoryBaud, true,
                         {ch9329::kRxBuffer, ch9329::kPacketInterval}) {
  std::copy(std::begin(kHeader), std::end(kHeader), config_.begin());
  config_[3] = kCustomHidMode;
  StoreBaud(config_.data(), kFactoryBaud);
  // Whatever the report buffer held at power-up: never zero.
  for (std::size_t i = 0; i < last_.size(); ++i) last_[i] = static_cast<std::uint8_t>(i * 37 + 11) | 0x01;
}

TVirtualCH9329::TConfig TVirtualCH9329::Config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void TVirtualCH9329::PowerOn() {
  TVirtualUartBridge::PowerOn();
  std::lock_guard lock(mutex_);
  replies_.clear();
  SetBaud(BaudFromConfig(config_.data()));
}

int TVirtualCH9329::ReadInputReport(std::uint8_t* buffer, std::size_t size, int timeoutMs, const TAbortCheck& aborted) {
  if (size < kPayloadLength) return -1;
  // Each slice first takes a data packet, outside the lock; a queued configuration reply goes out
  // only when no packet is waiting, so steady data holds replies back. Every report returned is
  // kPayloadLength bytes, which the size check above lets fit.
  return WaitInSlices(timeoutMs, aborted, [&](std::chrono::milliseconds) -> std::size_t {
    std::uint8_t data[kMaxDataPerReport];
    const std::size_t n = TakePacket(data, sizeof data);
    std::lock_guard lock(mutex_);
    if (n > 0) {
      // Only the count and the counted bytes are new; the rest is what earlier reports left.
      last_[0] = static_cast<std::uint8_t>(n);
      std::copy_n(data, n, last_.begin() + 1);
      std::copy(last_.begin(), last_.end(), buffer);
    } else if (!replies_.empty()) {
      std::copy(replies_.front().begin(), replies_.front().end(), buffer);
      replies_.pop_front();
    } else {
      return 0;
    }
    return kPayloadLength;
  });
}

int TVirtualCH9329::WriteOutputReport(const std::uint8_t* report, std::size_t size) {
  if (size < 2 || report[0] != 0) return -1;
  const std::uint8_t* payload = report + 1;
  const std::size_t length = size - 1;
  // A first payload byte up to kMaxDataPerReport is a byte count: report 00 03 a b c of size 5 has
  // length 4, at least 3 + 1, so a b c go to the line and 5 is returned.
  if (payload[0] <= kMaxDataPerReport) {
    if (length < std::size_t{payload[0]} + 1u) return -1;
    Transmit(payload + 1, payload[0]);
    return static_cast<int>(size);
  }
  const std::uint8_t command = payload[0];
  if (command != kCfgRead && command != kCfgWrite) return static_cast<int>(size);  // ignored
  if (length < kConfigReplyHeader) return static_cast<int>(size);
  // The offset must sit on a piece boundary inside the block: with 32-byte pieces of 128 bytes,
  // offset 96 passes (96 + 32 = 128) and 112 fails. A malformed request still returns the full
  // size but queues no reply.
  const std::size_t offset = payload[1];
  if (payload[2] != kConfigPiece || offset % kConfigPiece != 0 || offset + kConfigPiece > kConfigSize)
    return static_cast<int>(size);
  if (command == kCfgWrite && length < kConfigReplyHeader + kConfigPiece) return static_cast<int>(size);
  std::lock_guard lock(mutex_);
  TPayload reply{};
  // The reply repeats the request's header bytes; after them a read carries the stored piece and a
  // write leaves zeros.
  std::copy_n(payload, kConfigReplyHeader, reply.begin());
  if (command == kCfgRead) {
    std::copy_n(config_.begin() + static_cast<std::ptrdiff_t>(offset), kConfigPiece, reply.begin() + kConfigReplyHeader);
  } else {
    // Stored now, used from the next reset on.
    std::copy_n(payload + kConfigReplyHeader, kConfigPiece, config_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  replies_.push_back(reply);
  ++configRequests_;
  return static_cast<int>(size);
}

// Both feature calls only count the request: a get always fails, and a set returns the full size
// without storing anything.
int TVirtualCH9329::GetFeatureReport(std::uint8_t*, std::size_t) {
  ++featureRequests_;
  return -1;
}

int TVirtualCH9329::SetFeatureReport(const std::uint8_t*, std::size_t size) {
  ++featureRequests_;
  return static_cast<int>(size);
}

}  // namespace qm::sim
