// The CH9329's HID framing in its custom-HID mode, as this program speaks it: the one place that
// says what goes on the wire, and on what ground. docs/ch9329-framing.md names the sources.
//
// Evidence (open-source host-side transport code for the chip, a public USB capture of a cable):
//   - Reports are unnumbered, 64 bytes of payload each way (65 with the zero report ID).
//   - Payload byte 0 is the number N of UART bytes (0..63) that follow, in both directions.
//   - A real chip leaves stale, non-zero bytes after the N counted ones: they are never data.
//   - The UART settings are stored in the chip; cables ship at 9600 8N1, and a driver verified on
//     hardware sends no configuration at all.
// Third-party analysis of the maker's library, unverified on hardware:
//   - The 128-byte configuration block is read and written in four 32-byte pieces through output
//     reports, command kCfgRead (A0) or kCfgWrite (A1), then the byte offset and the length 0x20,
//     answered by input reports, with pauses of about 100 ms between pieces.
//   - Block layout: a 3-byte header, then work mode, UART mode, address, and the baud rate in
//     bytes 6..9, most significant byte first.
// Assumed here (nothing public shows them):
//   - An A0 reply is [A0][offset][0x20][32 bytes of the block]; an A1 reply is [A1][offset][0x20].
//     A reply is told from UART data by its first byte, which no data report (N <= 63) can carry.
//   - A block "looks like" a configuration block when its baud rate lies in the chip's documented
//     range (1200..115200).
//   - The chip takes a new baud rate only after a reset (its documents say so of the serial-side
//     configuration).
//
// UART data, interrupt reports (both directions):
//   [0x00][N][N data bytes][anything to 65]      N = 0..kMaxDataPerReport
// The host writes at most kMaxDataPerWrite (31) bytes per report, matching the library's pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::ch9329wire {

// The one switch for the configuration exchange. Off, the library sends nothing but UART data:
// CH9329GetCFG and CH9329SetCFG fail at once without touching the chip.
inline constexpr bool kConfigExchange = true;

inline constexpr std::size_t kReportLength = 65;        // report ID byte + 64 payload bytes
inline constexpr std::size_t kPayloadLength = kReportLength - 1;
inline constexpr std::size_t kMaxDataPerReport = 63;    // count byte + 63 data bytes
inline constexpr std::size_t kMaxDataPerWrite = 31;
inline constexpr std::size_t kConfigSize = 128;
inline constexpr std::size_t kConfigPiece = 0x20;
inline constexpr std::size_t kConfigPieces = kConfigSize / kConfigPiece;
inline constexpr std::size_t kConfigReplyHeader = 3;    // command, offset, length
inline constexpr std::uint8_t kCfgRead = 0xA0;
inline constexpr std::uint8_t kCfgWrite = 0xA1;
inline constexpr std::uint32_t kConfigPauseMs = 100;    // between two pieces
inline constexpr std::size_t kBaudOffset = 6;           // bytes 6..9 of the block, big-endian
inline constexpr std::uint32_t kMinBaud = 1200;
inline constexpr std::uint32_t kMaxBaud = 115200;

inline std::uint32_t BaudFromConfig(const std::uint8_t* config) {
  return (std::uint32_t{config[kBaudOffset]} << 24) | (std::uint32_t{config[kBaudOffset + 1]} << 16) |
         (std::uint32_t{config[kBaudOffset + 2]} << 8) | std::uint32_t{config[kBaudOffset + 3]};
}

inline void StoreBaud(std::uint8_t* config, std::uint32_t baud) {
  config[kBaudOffset] = static_cast<std::uint8_t>(baud >> 24);
  config[kBaudOffset + 1] = static_cast<std::uint8_t>(baud >> 16);
  config[kBaudOffset + 2] = static_cast<std::uint8_t>(baud >> 8);
  config[kBaudOffset + 3] = static_cast<std::uint8_t>(baud);
}

inline bool LooksLikeConfig(const std::uint8_t* config) {
  const std::uint32_t baud = BaudFromConfig(config);
  return baud >= kMinBaud && baud <= kMaxBaud;
}

// The payload of an input report as a read hands it over: Windows keeps the zero report ID of an
// unnumbered report (65 bytes), hidraw drops it (64 or fewer). Null for anything else.
inline const std::uint8_t* InputPayload(const std::uint8_t* report, std::size_t& size) {
  if (size == kReportLength) {
    if (report[0] != 0x00) return nullptr;
    --size;
    return report + 1;
  }
  return size >= 1 && size < kReportLength ? report : nullptr;
}

// The UART bytes a data payload counts; false for a reply, or a count that does not fit.
inline bool DataOf(const std::uint8_t* payload, std::size_t size, const std::uint8_t*& data, std::size_t& count) {
  if (payload[0] > kMaxDataPerReport || std::size_t{payload[0]} + 1 > size) return false;
  data = payload + 1;
  count = payload[0];
  return true;
}

}  // namespace qm::ch9329wire
