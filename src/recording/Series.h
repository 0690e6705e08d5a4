// Compact point store of one trend-chart series.
//
// A series receives a point at its next position (0, 1, 2, ...) and keeps up to ten million of
// them, so a point is stored in three bytes where it can be: a reading shown on the meter's
// six-character display is a short decimal m / 10^k, and the code keeps m and k. Any other value
// (more digits, a huge exponent, -0, NaN) keeps its full bit pattern in a side table of its chunk,
// so every value reads back exactly as added. A leading run of identical values (the fill series
// holds nothing but 0.0) is kept as a bare count. Colours are kept as runs, since a series is
// drawn in one colour after its seed point. Codes live in fixed-size chunks, so an append never
// copies more than one chunk.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "recording/RecordingTypes.h"

namespace qm {

struct TChartPoint {
  std::int64_t Position = 0;
  double Value = 0.0;
  TColor Colour;
};

// Count, extremes (with the first position holding each), mean and spread of a run of points.
// Points that are no number (NaN) are left out.
struct TSeriesSummary {
  std::int64_t Count = 0;
  double Low = 0.0, High = 0.0;
  std::int64_t LowAt = 0, HighAt = 0;
  double Sum = 0.0;
  double M2 = 0.0;  // sum of squared deviations from the mean

  double Mean() const { return Count > 0 ? Sum / static_cast<double>(Count) : 0.0; }
  // Population standard deviation; 0 for fewer than two points.
  double StdDev() const;
  // Adds one point after those summarised so far.
  void Add(std::int64_t position, double value);
  // Appends the summary of the points that follow those summarised so far.
  void Merge(const TSeriesSummary& later);
};

class TChartSeries {
 public:
  static constexpr std::int64_t kChunkPoints = 4096;

  void Add(double value, TColor colour);
  void Clear();

  std::int64_t Count() const { return count_; }
  double Value(std::int64_t index) const;
  TColor Colour(std::int64_t index) const;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // Calls visit(const TChartPoint&) for the points at positions first..last (clipped to the
  // points held), in position order.
  template <typename Visit>
  void ForEach(std::int64_t first, std::int64_t last, Visit&& visit) const;

  // The points at first..last (clipped) summarised in O(log n): whole blocks come from a pyramid
  // of block summaries kept as points are added, only the ragged ends are read point by point.
  TSeriesSummary Summary(std::int64_t first, std::int64_t last) const;
  // The same for the extremes only (Count, Low, High and their positions; no mean or spread):
  // what drawing a column needs, without the divisions.
  TSeriesSummary Extremes(std::int64_t first, std::int64_t last) const;
  // Bytes the block summaries take (about 0.75 a point).
  std::size_t SummaryBytes() const;
  // The size of the blocks of summary level `level` (0: the finest).
  static constexpr std::int64_t BlockSize(int level) { return std::int64_t{1} << (kSummaryShift * (level + 1)); }
  static constexpr int kSummaryLevels = 4;

 private:
  struct TEscape {
    std::uint32_t Offset;  // within the chunk
    double Value;
  };
  struct TChunk {
    std::vector<std::uint8_t> Codes;  // three bytes a point
    std::vector<TEscape> Escapes;     // in offset order
  };
  struct TColourRun {
    std::int64_t First;
    TColor Colour;
  };
  using TColourRuns = std::vector<TColourRun>;

  static constexpr std::uint32_t kEscapeCode = 0x800000;
  static constexpr std::array<double, 8> kPow10{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

  static std::uint32_t Encode(double value);
  static double Decode(std::uint32_t code) {
    // Bits 3..23 hold the mantissa in two's complement, bits 0..2 the decimal places.
    const auto mantissa = static_cast<std::int32_t>(code << 8) >> 11;
    return mantissa / kPow10[code & 7];
  }
  static std::uint32_t CodeAt(const TChunk& chunk, std::int64_t offset) {
    const std::uint8_t* p = chunk.Codes.data() + 3 * offset;
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  }
  // The first escape of `chunk` at or after `offset`.
  static std::vector<TEscape>::const_iterator EscapeFrom(const TChunk& chunk, std::int64_t offset);
  TColourRuns::const_iterator RunOf(std::int64_t index) const;
  void AddCoded(double value);

  std::int64_t count_ = 0;
  // Points 0 .. uniformCount_-1 all hold uniformValue_ (bit for bit) and take no chunk space.
  std::int64_t uniformCount_ = 0;
  double uniformValue_ = 0.0;
  std::vector<TChunk> chunks_;
  TColourRuns colours_;
  bool visible_ = true;

  // levels_[k] summarises blocks of kSummaryFan^(k+1) points; the last block of each level is
  // the partial one, updated as points arrive. Positions are kept relative to the block.
  struct TBlock {
    double Low, High, Sum, M2;
    std::uint32_t LowAt, HighAt, Count;
  };
  static constexpr int kSummaryShift = 6;  // blocks of 64, 4096, 262144, ... points
  std::vector<TBlock> levels_[kSummaryLevels];
  void AddToSummary(double value);
  TSeriesSummary BlockSummary(int level, std::int64_t block) const;
  template <bool kSpread>
  TSeriesSummary Summarise(std::int64_t first, std::int64_t last) const;
};

template <typename Visit>
void TChartSeries::ForEach(std::int64_t first, std::int64_t last, Visit&& visit) const {
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, count_ - 1);
  if (first > last) return;

  auto run = RunOf(first);
  auto nextRunStart = [&] { return run + 1 == colours_.end() ? count_ : (run + 1)->First; };
  std::int64_t runEnd = nextRunStart();
  TChartPoint point;
  point.Colour = run->Colour;
  auto emit = [&](std::int64_t position, double value) {
    while (position >= runEnd) {
      ++run;
      point.Colour = run->Colour;
      runEnd = nextRunStart();
    }
    point.Position = position;
    point.Value = value;
    visit(point);
  };

  std::int64_t i = first;
  for (; i <= last && i < uniformCount_; ++i) emit(i, uniformValue_);
  while (i <= last) {
    const std::int64_t coded = i - uniformCount_;
    const TChunk& chunk = chunks_[static_cast<std::size_t>(coded / kChunkPoints)];
    std::int64_t offset = coded % kChunkPoints;
    const std::int64_t end = std::min(kChunkPoints, offset + (last - i) + 1);
    auto escape = EscapeFrom(chunk, offset);
    for (; offset < end; ++offset, ++i) {
      const std::uint32_t code = CodeAt(chunk, offset);
      if (code != kEscapeCode) {
        emit(i, Decode(code));
      } else {
        emit(i, escape->Value);
        ++escape;
      }
    }
  }
}

}  // namespace qm
