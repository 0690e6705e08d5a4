/*
 * Holds the process-wide choice of HID back end, the per-thread record of the last open failure,
 * and the text built from such failures. Platform falls back to the native back end whenever
 * nothing is installed, and the installed pointer is atomic so other threads can read it. Because
 * the failure record is thread_local, each thread sees only the failures of its own Open calls.
 */
#include "devices/HidPlatform.h"

#include <atomic>
#include <utility>

namespace qm::hid {

namespace {
std::atomic<THidPlatform*> gInstalled{nullptr};
thread_local TOpenFailure tLastFailure;
}  // namespace

THidPlatform& Platform() {
  THidPlatform* p = gInstalled.load();
  return p ? *p : NativePlatform();
}

void InstallPlatform(THidPlatform* platform) { gInstalled.store(platform); }

const char* OpenErrorText(TOpenError error) {
  switch (error) {
    case TOpenError::None:
      return "no error";
    case TOpenError::AccessDenied:
      return "permission denied";
    case TOpenError::Busy:
      return "in use by another program";
    case TOpenError::Gone:
      return "no longer attached";
    case TOpenError::NotHid:
      return "not a HID device";
    case TOpenError::Io:
      return "input/output error";
  }
  // Reached only for a value outside the listed enumerators, such as a number cast to TOpenError.
  return "unknown error";
}

std::string DescribeOpenFailure(const TOpenFailure& failure) {
  // Path "/dev/hidraw3", AccessDenied and Detail "Permission denied" give "/dev/hidraw3:
  // permission denied (Permission denied)". An empty Path drops the prefix and an empty Detail
  // drops the parentheses.
  std::string text = failure.Path.empty() ? std::string() : failure.Path + ": ";
  text += OpenErrorText(failure.Error);
  if (!failure.Detail.empty()) text += " (" + failure.Detail + ")";
  return text;
}

const TOpenFailure& LastOpenFailure() { return tLastFailure; }
void SetLastOpenFailure(TOpenFailure failure) { tLastFailure = std::move(failure); }
void ClearLastOpenFailure() { tLastFailure = {}; }

std::string THidPlatform::Advice(const TOpenFailure& failure) const {
  if (failure.Error == TOpenError::Busy) return "close the other program that uses the bridge, then connect again";
  if (failure.Error == TOpenError::Gone) return "plug the cable in again, then connect again";
  return {};
}

bool THidDevice::GetReportLengths(TReportByteLengths& lengths) {
  std::vector<std::uint8_t> descriptor;
  if (GetReportDescriptor(descriptor)) {
    lengths = ReportByteLengths(descriptor.data(), descriptor.size());
    return true;
  }
  // With no descriptor to parse, input and output lengths stay 0 and only the feature length can
  // be filled; the result is that call's.
  lengths = {};
  return GetFeatureReportByteLength(lengths.Feature);
}

}  // namespace qm::hid
