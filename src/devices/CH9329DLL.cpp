#include "devices/CH9329DLL.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>

#include "devices/HidPlatform.h"

namespace qm {

namespace {

using namespace ch9329wire;

std::atomic<std::uint32_t> gReadTimeout{kCH9329DefaultTimeoutMs};

// At most what the chip's 400-byte buffer and the host's report queue can hold.
constexpr int kStaleReports = 64;

// What a CH9329_HANDLE stands for.
struct TCH9329Device {
  std::unique_ptr<hid::THidDevice> Hid;
};

TCH9329Device* DeviceOf(CH9329_HANDLE handle) {
  if (handle == CH9329_INVALID_HANDLE || handle == 0) return nullptr;
  return reinterpret_cast<TCH9329Device*>(handle);
}

// Signals the event when the transfer is over, however it ends.
class TTransfer {
 public:
  explicit TTransfer(TIoEvent& event) : event_(event) { event_.Reset(); }
  ~TTransfer() { event_.Set(); }
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

 private:
  TIoEvent& event_;
};

// Sends one configuration request: [0x00][command][offset][0x20][piece], zero padded.
bool SendRequest(hid::THidDevice& hid, std::uint8_t command, std::size_t offset, const std::uint8_t* piece) {
  std::uint8_t report[kReportLength] = {0x00, command, static_cast<std::uint8_t>(offset),
                                        static_cast<std::uint8_t>(kConfigPiece)};
  if (piece != nullptr) std::memcpy(report + 1 + kConfigReplyHeader, piece, kConfigPiece);
  return hid.WriteOutputReport(report, sizeof report) == static_cast<int>(sizeof report);
}

// Waits up to the read time-out for the reply to a request. UART data that comes first was
// received before the exchange began, and is dropped: the read thread has not started yet, and
// such data is older than the open. Anything else, or no reply, fails.
bool AwaitReply(hid::THidDevice& hid, std::uint8_t command, std::size_t offset, std::uint8_t* piece) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(gReadTimeout.load());
  for (int skipped = 0;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    std::uint8_t report[kReportLength];
    const int got = hid.ReadInputReport(report, sizeof report, static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX)));
    if (got <= 0) return false;
    std::size_t size = static_cast<std::size_t>(got);
    const std::uint8_t* payload = InputPayload(report, size);
    if (payload == nullptr) return false;
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    // Past the deadline only what is already queued is read; never more than a full queue.
    if (DataOf(payload, size, data, count)) {
      if (++skipped > kStaleReports) return false;
      continue;
    }
    const std::size_t replySize = kConfigReplyHeader + (command == kCfgRead ? kConfigPiece : 0);
    if (size < replySize || payload[0] != command || payload[1] != offset || payload[2] != kConfigPiece) return false;
    if (piece != nullptr) std::memcpy(piece, payload + kConfigReplyHeader, kConfigPiece);
    return true;
  }
}

// One exchange per piece, the pieces kConfigPauseMs apart from request to request.
template <typename TPiece>
bool ExchangePieces(TPiece&& piece) {
  auto next = std::chrono::steady_clock::now();
  for (std::size_t p = 0; p < kConfigPieces; ++p) {
    std::this_thread::sleep_until(next);
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConfigPauseMs);
    if (!piece(p * kConfigPiece)) return false;
  }
  return true;
}

}  // namespace

bool CH9329DllInt() { return true; }

CH9329_HANDLE CH9329OpenDevicePath(const char* devicePath) {
  if (devicePath == nullptr) return CH9329_INVALID_HANDLE;
  auto device = std::make_unique<TCH9329Device>();
  device->Hid = hid::Platform().Open(devicePath);
  if (!device->Hid) return CH9329_INVALID_HANDLE;
  // What the chip buffered before the open is old news: the reports already waiting are dropped.
  std::uint8_t report[kReportLength];
  for (int i = 0; i < kStaleReports && device->Hid->ReadInputReport(report, sizeof report, 0) > 0; ++i) {
  }
  return reinterpret_cast<CH9329_HANDLE>(device.release());
}

bool CH9329GetCFG(CH9329_HANDLE handle, TChipConfig* config) {
  TCH9329Device* d = DeviceOf(handle);
  if (!kConfigExchange || d == nullptr || config == nullptr) return false;
  TChipConfig read;
  const bool answered = ExchangePieces([&](std::size_t offset) {
    return SendRequest(*d->Hid, kCfgRead, offset, nullptr) && AwaitReply(*d->Hid, kCfgRead, offset, read.Bytes + offset);
  });
  if (!answered || !LooksLikeConfig(read.Bytes)) return false;
  *config = read;
  return true;
}

bool CH9329SetCFG(CH9329_HANDLE handle, TChipConfig config) {
  TCH9329Device* d = DeviceOf(handle);
  if (!kConfigExchange || d == nullptr || !LooksLikeConfig(config.Bytes)) return false;
  return ExchangePieces([&](std::size_t offset) {
    return SendRequest(*d->Hid, kCfgWrite, offset, config.Bytes + offset) && AwaitReply(*d->Hid, kCfgWrite, offset, nullptr);
  });
}

bool CH9329SetTimeOut(std::uint32_t readTimeout, std::uint32_t /*writeTimeout*/) {
  gReadTimeout = readTimeout;
  return true;
}

bool CH9329ReadData(CH9329_HANDLE handle, std::uint8_t* buffer, std::uint32_t* length, TIoEvent* event) {
  TCH9329Device* d = DeviceOf(handle);
  if (d == nullptr || buffer == nullptr || length == nullptr || event == nullptr) return false;
  TTransfer transfer(*event);
  std::uint8_t report[kReportLength];
  const std::uint32_t timeout = gReadTimeout;
  const int got = d->Hid->ReadInputReport(report, sizeof report, static_cast<int>(std::min<std::uint32_t>(timeout, INT32_MAX)));
  if (got < 0) return false;
  if (got == 0) {
    *length = 0;
    return true;
  }
  std::size_t size = static_cast<std::size_t>(got);
  const std::uint8_t* payload = InputPayload(report, size);
  const std::uint8_t* data = nullptr;
  std::size_t count = 0;
  if (payload == nullptr || !DataOf(payload, size, data, count)) return false;
  std::memcpy(buffer, data, count);
  *length = static_cast<std::uint32_t>(count);
  return true;
}

bool CH9329WriteData(CH9329_HANDLE handle, const std::uint8_t* buffer, std::uint32_t length, TIoEvent* event) {
  TCH9329Device* d = DeviceOf(handle);
  if (d == nullptr || buffer == nullptr || event == nullptr) return false;
  if (length == 0 || length > kMaxDataPerWrite) return false;
  TTransfer transfer(*event);
  std::uint8_t report[kReportLength] = {0x00, static_cast<std::uint8_t>(length)};
  std::memcpy(report + 2, buffer, length);
  return d->Hid->WriteOutputReport(report, sizeof report) == static_cast<int>(sizeof report);
}

void CH9329CloseDevice(CH9329_HANDLE handle) { delete DeviceOf(handle); }

}  // namespace qm
