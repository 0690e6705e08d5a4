// CPU time the whole process has used, for tests that show a thread does not spin.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#include <chrono>
#include <cstdint>

namespace qm::test {

inline std::chrono::microseconds ProcessCpuTime() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
  auto us = [](const FILETIME& t) { return ((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 10; };
  return std::chrono::microseconds(us(kernel) + us(user));
#else
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::seconds(t.tv_sec) +
                                                               std::chrono::nanoseconds(t.tv_nsec));
#endif
}

}  // namespace qm::test
