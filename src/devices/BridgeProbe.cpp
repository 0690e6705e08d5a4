/*
 * Probes each HID interface the platform lists and judges whether it can serve as a CH9329 or a
 * CP2110 bridge, then formats the findings as text. ProbeInterfaces reads each interface's
 * properties and details, opens it again for its descriptor and report lengths, and hands the
 * result to Judge, which sets the accept flags and the reasons. FormatProbe turns that list into a
 * report. CaptureRawReports takes one probed entry, reads its input reports for a set time, passes
 * each report on raw, and collects the UART bytes found in them.
 */
#include "devices/BridgeProbe.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "devices/CH9329Wire.h"
#include "devices/uEnumerator.h"

namespace qm {

namespace {

// Formats each identifier as four uppercase hex digits: 0x12 and 0xAB give "0012:00AB".
std::string Id(std::uint16_t vid, std::uint16_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", vid, pid);
  return text;
}

// A CH9329 is recognised by its feature report length alone; a different identifier only adds a
// note while AsCH9329 stays true. A CP2110 needs both identifiers to match. An interface that
// cannot be opened gets both reasons and neither flag.
void Judge(TProbedInterface& p, const TBridgeIds& ids) {
  if (!p.Opened) {
    p.WhyNotCH9329 = p.WhyNotCP2110 = "it cannot be opened";
    return;
  }
  const std::uint16_t feature = p.Info.FeatureReportLength;
  p.AsCH9329 = feature == ch9329wire::kReportLength;
  if (!p.AsCH9329)
    p.WhyNotCH9329 = "its feature report length is " + std::to_string(feature) + ", not " +
                     std::to_string(ch9329wire::kReportLength);
  p.AsCP2110 = p.Info.VID == ids.CP2110VID && p.Info.PID == ids.CP2110PID;
  if (!p.AsCP2110)
    p.WhyNotCP2110 = "its identifiers are " + Id(p.Info.VID, p.Info.PID) + ", not " + Id(ids.CP2110VID, ids.CP2110PID);
  // WhyNotCH9329 is reused here as a caveat, which FormatProbe shows in brackets after "accepted".
  if (p.AsCH9329 && !(p.Info.VID == ids.CH9329VID && p.Info.PID == ids.CH9329PID))
    p.WhyNotCH9329 = "taken by its report length, though its identifiers are not " + Id(ids.CH9329VID, ids.CH9329PID) +
                     ": an unplug of it is not noticed";
}

bool SetFeature(hid::THidDevice& hid, std::initializer_list<std::uint8_t> report) {
  // A negative result counts as failure. The report is sent from the initializer list's own
  // storage.
  return hid.SetFeatureReport(report.begin(), report.size()) >= 0;
}

}  // namespace

std::string Hex(const std::uint8_t* data, std::size_t size) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < size; ++i) {
    // Every byte except the first gets a space in front, so {0x01, 0xAB} gives "01 AB"; an empty
    // range gives an empty string.
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", data[i]);
    text += byte;
  }
  return text;
}

std::vector<TProbedInterface> ProbeInterfaces(const TBridgeIds& ids) {
  std::vector<TProbedInterface> result;
  for (const hid::TInterfaceEntry& entry : hid::Platform().ListInterfaces(true)) {
    TProbedInterface p;
    p.Entry = entry;
    try {
      // Property reading may throw EConvertError. It is caught so that one odd interface does not
      // stop the probe of the others.
      TEnumerator::ReadDeviceProperties(p.Info, entry, DBT_DEVICEARRIVAL);
    } catch (const EConvertError&) {
      // An odd hardware identifier: shown as it is, with the identifiers left at 0.
    }
    // Opened records whether the interface details could be read. When they could not, the open
    // failure is kept for FormatProbe to describe.
    p.Opened = TEnumerator::ReadInterfaceDetails(p.Info, entry);
    if (!p.Opened) p.Failure = hid::LastOpenFailure();
    // The interface is opened again on its own. When this open fails, HasDescriptor and the
    // lengths keep their default values.
    if (auto device = hid::Platform().Open(entry.Path)) {
      p.HasDescriptor = device->GetReportDescriptor(p.Descriptor);
      device->GetReportLengths(p.Lengths);
    }
    Judge(p, ids);
    result.push_back(std::move(p));
  }
  return result;
}

std::string FormatProbe(const std::vector<TProbedInterface>& interfaces) {
  std::string out;
  if (interfaces.empty()) out += "No HID interface is visible to this program.\n";
  for (const TProbedInterface& p : interfaces) {
    out += "interface " + p.Entry.Path + "\n";
    out += "  instance id      " + p.Entry.InstanceId + "\n";
    out += "  hardware id      " + p.Entry.HardwareId + "\n";
    out += "  vid:pid          " + Id(p.Info.VID, p.Info.PID) + "\n";
    if (!p.Opened) {
      out += "  cannot be opened " + hid::DescribeOpenFailure(p.Failure) + "\n";
      const std::string advice = hid::Platform().Advice(p.Failure);
      if (!advice.empty()) out += "  what to do       " + advice + "\n";
    } else {
      out += "  manufacturer     " + p.Info.Manufacturer + "\n";
      out += "  product          " + p.Info.Product + "\n";
      out += "  serial number    " + p.Info.SerialNumber + "\n";
      out += "  report lengths   input " + std::to_string(p.Lengths.Input) + ", output " +
             std::to_string(p.Lengths.Output) + ", feature " + std::to_string(p.Lengths.Feature) +
             " (bytes, report ID included)\n";
      if (!p.HasDescriptor) {
        out += "  report descriptor not available on this system\n";
      } else {
        out += "  report descriptor " + std::to_string(p.Descriptor.size()) + " bytes\n";
        // The descriptor is printed 32 bytes to a line, and the last line takes what is left: 70
        // bytes give lines of 32, 32 and 6.
        for (std::size_t at = 0; at < p.Descriptor.size(); at += 32)
          out += "    " + Hex(p.Descriptor.data() + at, std::min<std::size_t>(32, p.Descriptor.size() - at)) + "\n";
      }
    }
    // An accepted CH9329 shows any caveat in brackets; a rejected one shows the reason after
    // "no:".
    out += "  as a CH9329      " + (p.AsCH9329 ? "accepted" + (p.WhyNotCH9329.empty() ? "" : " (" + p.WhyNotCH9329 + ")")
                                               : "no: " + p.WhyNotCH9329) + "\n";
    out += "  as a CP2110      " + (p.AsCP2110 ? std::string("accepted") : "no: " + p.WhyNotCP2110) + "\n";
  }
  return out;
}

bool CaptureRawReports(const TProbedInterface& bridge, std::chrono::milliseconds duration, const TRawReport& report,
                       std::vector<std::uint8_t>& uart) {
  std::unique_ptr<hid::THidDevice> hid = hid::Platform().Open(bridge.Entry.Path);
  if (!hid) return false;
  // These set-up reports go only to an interface taken as a CP2110 and not as a CH9329. Their
  // results are not checked, and capture goes ahead either way.
  if (bridge.AsCP2110 && !bridge.AsCH9329) {
    // AN434: UART enable, 9600 baud 8N1 without flow control, both FIFOs purged.
    SetFeature(*hid, {0x41, 0x01});
    SetFeature(*hid, {0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x03, 0x00});
    SetFeature(*hid, {0x43, 0x03});
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + duration;
  std::uint8_t buffer[ch9329wire::kReportLength + 64];
  // Each read waits at most 100 ms, and never longer than the time left, so the loop ends close to
  // `duration` even when no report arrives.
  for (auto now = start; now < end; now = Clock::now()) {
    // Rounding up keeps a remainder under 1 ms from becoming a 0 ms wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    const int got = hid->ReadInputReport(buffer, sizeof buffer, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (got < 0) return true;  // gone: what came is kept
    if (got == 0) continue;
    const auto size = static_cast<std::size_t>(got);
    // Every report is passed on raw, with its time since the start, before any UART bytes are
    // taken from it.
    report(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start), buffer, size);
    // For a CH9329 the wire helpers strip the framing and yield the data bytes; a report that
    // carries none adds nothing.
    if (bridge.AsCH9329) {
      std::size_t payloadSize = size;
      const std::uint8_t* payload = ch9329wire::InputPayload(buffer, payloadSize);
      const std::uint8_t* data = nullptr;
      std::size_t count = 0;
      if (payload != nullptr && ch9329wire::DataOf(payload, payloadSize, data, count))
        uart.insert(uart.end(), data, data + count);
    } else if (bridge.AsCP2110 && buffer[0] >= 1 && buffer[0] <= 0x3F && std::size_t{buffer[0]} + 1 <= size) {
      uart.insert(uart.end(), buffer + 1, buffer + 1 + buffer[0]);
    }
  }
  return true;
}

}  // namespace qm
