// A virtual CH9329 in its custom-HID mode, modelled on what is known of the real chip
// (devices/CH9329Wire.h says what is evidence and what is assumed):
//   - unnumbered 64-byte reports both ways; data reports carry their byte count first, and the
//     bytes after the counted ones are stale bytes of earlier reports, as a real chip leaves them;
//   - a 400-byte receive buffer: a packet goes to the host once the line has been idle for the
//     packet interval (3 ms) or 63 bytes are waiting; what comes while the buffer is full is lost;
//   - the 128-byte configuration block, read and written in 32-byte pieces through output reports
//     (A0 / A1) and answered by input reports. It is stored in the chip, across unplugging; a new
//     baud rate takes effect only after a reset (or unplugging);
//   - feature reports are declared (the 65-byte length by which the program recognises the chip)
//     but do nothing: a set is acknowledged and ignored, a get is stalled (fails).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "devices/CH9329Wire.h"
#include "sim/VirtualUartBridge.h"

namespace qm::sim {

namespace ch9329 {
inline constexpr std::uint16_t kVid = 0x1A86;
inline constexpr std::uint16_t kPid = 0xE429;
inline constexpr std::uint32_t kMinBaud = ch9329wire::kMinBaud;
inline constexpr std::uint32_t kMaxBaud = ch9329wire::kMaxBaud;
inline constexpr std::size_t kRxBuffer = 400;
inline constexpr std::chrono::milliseconds kPacketInterval{3};
}  // namespace ch9329

class TVirtualCH9329 : public TVirtualUartBridge {
 public:
  using TConfig = std::array<std::uint8_t, ch9329wire::kConfigSize>;

  explicit TVirtualCH9329(std::shared_ptr<TSerialLine> line = nullptr, std::uint16_t vid = ch9329::kVid,
                          std::uint16_t pid = ch9329::kPid);

  // The stored configuration block. Factory state: header 57 AB 00, work mode 3 (custom HID),
  // UART mode 0, address 0, 9600 baud in bytes 6..9, the rest 0.
  TConfig Config() const;
  // The chip restarts: the stored block (its baud rate) takes effect; buffers are emptied.
  void PowerOn() override;
  // Requests the chip answered or acknowledged; feature requests it was sent.
  int ConfigRequests() const { return configRequests_; }
  int FeatureRequests() const { return featureRequests_; }

  // An input report comes as a read of an unnumbered report gives it, without the zero ID: 64 bytes.
  // A buffer of fewer than 64 bytes is refused. Data waiting goes before configuration replies.
  int ReadInputReport(std::uint8_t* buffer, std::size_t size, int timeoutMs, const TAbortCheck& aborted) override;
  // [0x00][N][data] sends N bytes; [0x00][A0|A1][offset][0x20][piece] is a configuration request.
  // Other commands are ignored.
  int WriteOutputReport(const std::uint8_t* report, std::size_t size) override;
  int GetFeatureReport(std::uint8_t* report, std::size_t size) override;
  int SetFeatureReport(const std::uint8_t* report, std::size_t size) override;

 private:
  using TPayload = std::array<std::uint8_t, ch9329wire::kPayloadLength>;

  mutable std::mutex mutex_;  // config_, replies_, last_
  TConfig config_{};
  std::deque<TPayload> replies_;
  TPayload last_{};  // the chip's report buffer: what the last data report left behind
  std::atomic<int> configRequests_{0};
  std::atomic<int> featureRequests_{0};
};

}  // namespace qm::sim
