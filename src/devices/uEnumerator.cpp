/*
 * Lists the present HID-class interfaces and describes each in a THIDDeviceInfo. Enumerate first
 * fills the identifier fields from the interface's hardware identifier and object name, then opens
 * the interface to read its strings and feature report length. Interfaces that open and read go
 * into the list. The others go to `refused` when the caller passes it, each with the failure
 * recorded during the open or the reads. VID and PID are parsed from the upper-cased hardware
 * identifier, so a malformed one throws EConvertError out of Enumerate.
 */
#include "devices/uEnumerator.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace qm {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The runtime's conversion of "$" + digits: at least one hex digit, nothing else.
std::uint16_t HexToInt(const std::string& digits) {
  // Empty digits occur when the key ends the identifier; a '&' within four characters, as in
  // "VID_12&P", fails the digit check.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
    throw EConvertError("'$" + digits + "' is not a valid integer value");
  std::uint16_t value = 0;  // at most four digits: always fits
  std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return value;
}

// A string that cannot be read is stored as empty text.
template <typename Getter>
std::string ReadString(Getter&& get) {
  std::string text;
  // Drops any partial text a failed getter left, so the field is empty rather than half-filled.
  if (!get(text)) text.clear();
  return text;
}

}  // namespace

std::string TEnumerator::UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::uint16_t TEnumerator::ParseIdAfter(const std::string& hardwareId, const std::string& key) {
  const auto pos = hardwareId.find(key);
  // Without the key, the identifier is 0 and nothing throws.
  if (pos == std::string::npos) return 0;
  // Takes at most four characters after the key: "VID_04D8&PID_000A" gives "04D8", which is
  // 0x04D8, or 1240.
  return HexToInt(hardwareId.substr(pos + key.size(), 4));
}

std::string TEnumerator::GetDeviceRegistryProperty(const hid::TInterfaceEntry& Device, std::uint32_t Property) {
  std::string value;
  // Any other property code leaves the value empty.
  if (Property == SPDRP_HARDWAREID)
    value = Device.HardwareId;
  else if (Property == SPDRP_PHYSICAL_DEVICE_OBJECT_NAME)
    value = Device.ObjectName;
  // Registry texts end at their first zero byte.
  return UpperCase(value.substr(0, value.find('\0')));
}

bool TEnumerator::ReadDeviceProperties(THIDDeviceInfo& Info, const hid::TInterfaceEntry& Device,
                                       std::uint32_t Event) {
  Info.HardwareId = GetDeviceRegistryProperty(Device, SPDRP_HARDWAREID);
  // For other events ObjectName2 keeps whatever it held before; all three names receive the same
  // text.
  if (Event == DBT_DEVICEARRIVAL) Info.ObjectName2 = GetDeviceRegistryProperty(Device, SPDRP_PHYSICAL_DEVICE_OBJECT_NAME);
  Info.ObjectName1 = GetDeviceRegistryProperty(Device, SPDRP_PHYSICAL_DEVICE_OBJECT_NAME);
  Info.ObjectName3 = GetDeviceRegistryProperty(Device, SPDRP_PHYSICAL_DEVICE_OBJECT_NAME);
  Info.VID = ParseIdAfter(Info.HardwareId, "VID_");
  Info.PID = ParseIdAfter(Info.HardwareId, "PID_");
  return true;
}

bool TEnumerator::ReadInterfaceDetails(THIDDeviceInfo& Info, const hid::TInterfaceEntry& Interface) {
  // Cleared so that Enumerate, which reads LastOpenFailure after a false return, never reports a
  // failure left by an earlier interface.
  hid::ClearLastOpenFailure();
  if (Interface.Path.empty()) return false;
  Info.DevicePath = UpperCase(Interface.Path);
  std::unique_ptr<hid::THidDevice> device = hid::Platform().Open(Info.DevicePath);
  if (!device) return false;
  auto unreadable = [&](const char* what) {
    hid::SetLastOpenFailure({hid::TOpenError::NotHid, Interface.Path, what});
    return false;
  };
  hid::TAttributes attributes;  // only an accessibility test; the identifiers come from HardwareId
  // These failures are recorded as NotHid, while a failed open keeps the failure the open
  // recorded.
  if (!device->GetAttributes(attributes)) return unreadable("its HID attributes cannot be read");
  // A string that cannot be read stays empty and does not refuse the interface.
  Info.Manufacturer = ReadString([&](std::string& s) { return device->GetManufacturerString(s); });
  Info.Product = ReadString([&](std::string& s) { return device->GetProductString(s); });
  Info.SerialNumber = ReadString([&](std::string& s) { return device->GetSerialNumberString(s); });
  Info.IndexedString1 = ReadString([&](std::string& s) { return device->GetIndexedString(1, s); });
  std::uint16_t featureLength = 0;
  if (!device->GetFeatureReportByteLength(featureLength)) return unreadable("its HID capabilities cannot be read");
  Info.FeatureReportLength = featureLength;
  return true;
}

THIDDeviceList TEnumerator::Enumerate(const TArrTGUID& GUIDs, std::vector<TRefusedInterface>* refused) {
  THIDDeviceList list;
  for (const TGUID& guid : GUIDs) {
    // Each repeat of the HID GUID lists all interfaces again, producing duplicates.
    if (!(guid == GUID_DEVINTERFACE_HID)) continue;  // the platform lists the HID class only
    for (const hid::TInterfaceEntry& entry : hid::Platform().ListInterfaces(true)) {
      auto info = std::make_unique<THIDDeviceInfo>();
      ReadDeviceProperties(*info, entry, DBT_DEVICEARRIVAL);
      if (ReadInterfaceDetails(*info, entry)) {
        list.push_back(std::move(info));
      } else if (refused != nullptr) {
        hid::TOpenFailure failure = hid::LastOpenFailure();
        // A false return with no recorded failure, as for an empty path, is reported as Io.
        if (failure.Error == hid::TOpenError::None) failure = {hid::TOpenError::Io, entry.Path, {}};
        refused->push_back({info->VID, info->PID, std::move(failure)});
      }
    }
  }
  return list;
}

}  // namespace qm
