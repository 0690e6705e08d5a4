// The process's private memory, on Linux and on Windows, for the plain probe programs that also run
// in the Windows builds (under Wine).
#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h. From Windows 7 on, the call lives in kernel32 (PSAPI_VERSION 2).
#include <psapi.h>
#else
#include <fstream>
#include <string>
#endif

namespace qm {

// Private (committed, not shared) bytes of this process.
inline double PrivateBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  // The commit charge: what PrivateUsage reports on Windows, and the one Wine fills in.
  return static_cast<double>(counters.PagefileUsage);
#else
  std::ifstream status("/proc/self/status");
  std::string key;
  double kb = 0;
  while (status >> key) {
    if (key == "RssAnon:") {
      status >> kb;
      break;
    }
  }
  return kb * 1024;
#endif
}

}  // namespace qm
