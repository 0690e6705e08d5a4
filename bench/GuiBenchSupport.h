// What the window's benchmark and the window's probe share: a long recording, a meter's frames of
// every function, and a percentile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/MeterSession.h"
#include "recording/ReadingLog.h"
#include "sim/SimMeter.h"

namespace qm {

// Ten million records, less room for the readings a benchmark adds: "Unlimited" is a limit of
// 9,999,999 records, and a full log would take no reading at all.
constexpr std::int64_t kNearlyTenMillion = 9'990'000;

inline double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Fills the session's log and chart with `records` readings, as a long recording would.
inline void Prefill(TMeterSession& session, std::int64_t records) {
  session.Recorder().mniN10001Click(kRecordLimitItems.size() - 1);  // "Unlimited"
  MeterReading r;
  r.FunMode = fmPWRP;
  r.Value = "2.481";
  r.Unit = "KW";
  r.SubValue1 = "230.1";
  r.SubUnit1 = "V";
  r.SubValue2 = "12.50";
  r.SubUnit2 = "A";
  TReadingLog::TUpdate batch(session.Log());
  for (std::int64_t i = 0; i < records; ++i) session.Recorder().AppendReading(r, false);
}

// Live frames of every function, one chunk each, so that units, annunciators and digits change as
// they do in use.
inline std::vector<std::vector<std::uint8_t>> LiveChunksOfEveryFunction() {
  sim::TSimMeter meter;
  std::vector<std::vector<std::uint8_t>> chunks;
  for (int f = 0; f < 15; ++f) {
    for (const auto& c : meter.Produce(20 * 500)) chunks.push_back(c.bytes);
    const std::uint8_t select[] = {0xAB, 0xCD, 0x04, 0x49, 0x01, 0x01, 0xC6};  // the meter's Select key
    meter.ReceiveBytes(select, sizeof select);
  }
  return chunks;
}

}  // namespace qm
