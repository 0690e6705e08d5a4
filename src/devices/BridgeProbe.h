// The bring-up probe: what the platform shows of every HID interface, which bridge family would
// take it and why not, and the raw input reports of one bridge, for a first report from a user
// with a real cable (docs/hardware-bringup.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/HIDGlobal.h"
#include "devices/HidPlatform.h"

namespace qm {

// The identifiers the selector searches for.
struct TBridgeIds {
  std::uint16_t CH9329VID = 0x1A86, CH9329PID = 0xE429;
  std::uint16_t CP2110VID = 0x10C4, CP2110PID = 0xEA80;
};

struct TProbedInterface {
  hid::TInterfaceEntry Entry;
  THIDDeviceInfo Info;          // as the enumeration fills it (DevicePath and strings only if opened)
  bool Opened = false;
  hid::TOpenFailure Failure;    // why it could not be opened or read
  bool HasDescriptor = false;   // Windows hands over no report descriptor
  std::vector<std::uint8_t> Descriptor;
  hid::TReportByteLengths Lengths;
  bool AsCH9329 = false, AsCP2110 = false;
  std::string WhyNotCH9329, WhyNotCP2110;  // empty when that family takes it
};

// Every HID interface the platform lists as present, in its order.
std::vector<TProbedInterface> ProbeInterfaces(const TBridgeIds& ids = {});
// The listing as text, one block per interface.
std::string FormatProbe(const std::vector<TProbedInterface>& interfaces);

// Opens one bridge by path and hands each raw input report to `report` (time since the start,
// bytes as read) for `duration`, collecting the UART bytes the family's framing gives. A CP2110's
// UART is enabled at 9600 8N1 first, through its documented feature reports; a CH9329 is sent
// nothing at all. False (with LastOpenFailure) when the path cannot be opened.
using TRawReport = std::function<void(std::chrono::milliseconds at, const std::uint8_t* data, std::size_t size)>;
bool CaptureRawReports(const TProbedInterface& bridge, std::chrono::milliseconds duration, const TRawReport& report,
                       std::vector<std::uint8_t>& uart);

std::string Hex(const std::uint8_t* data, std::size_t size);

}  // namespace qm
