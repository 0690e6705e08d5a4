/*
 * Stores one chart series compactly and answers range summaries. Add updates the summary pyramid,
 * then the colour runs, then either extends the leading run of bit-identical values or appends a
 * three-byte code to the last chunk; values that cannot be coded go to that chunk's escape list.
 * Value, Colour and ForEach read back through the same layout: first the uniform run, then a chunk
 * and offset taken from the position minus uniformCount_. Summary and Extremes cover a range with
 * the largest aligned blocks that fit and read the ragged ends point by point.
 */
#include "recording/Series.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace qm {

namespace {
// With a mantissa of -2^20 and zero places, the masked code would be exactly 0x800000.
constexpr std::int32_t kMaxMantissa = (1 << 20) - 1;  // -2^20 is left free for the escape code
// A full chunk holds 12288 bytes.
constexpr std::size_t kChunkBytes = 3 * TChartSeries::kChunkPoints;

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
}  // namespace

std::uint32_t TChartSeries::Encode(double value) {
  // The fewest places that reproduce the value win: for 12.34, zero and one place fail, and two
  // places give mantissa 1234 and 1234/100 == 12.34.
  for (std::uint32_t places = 0; places < kPow10.size(); ++places) {
    const double scaled = value * kPow10[places];
    // Larger scales only grow further, so the search ends here; infinities stop here as well.
    if (!(std::fabs(scaled) <= kMaxMantissa)) break;  // also stops NaN
    // -0.0 rounds to mantissa 0, which decodes as +0.0; the bit comparison rejects this at every
    // scale, so -0.0 ends as an escape.
    const auto mantissa = static_cast<std::int32_t>(std::lround(scaled));
    // Division by an exact power of ten rounds correctly, so this reproduces the value the
    // display text was read as whenever it had at most `places` decimals.
    if (SameBits(mantissa / kPow10[places], value))
      return ((static_cast<std::uint32_t>(mantissa) << 3) | places) & 0xFFFFFF;
  }
  return kEscapeCode;
}

void TChartSeries::AddCoded(double value) {
  // A new chunk starts when there is none or the last one holds kChunkPoints codes.
  if (chunks_.empty() || chunks_.back().Codes.size() == kChunkBytes) chunks_.emplace_back();
  TChunk& chunk = chunks_.back();
  // The last chunk grows by doubling up to its full size, so a short series stays small.
  if (chunk.Codes.size() == chunk.Codes.capacity())
    chunk.Codes.reserve(std::min(kChunkBytes, std::max<std::size_t>(48, 2 * chunk.Codes.capacity())));
  const std::uint32_t code = Encode(value);
  // The offset is taken before the code is pushed, so escapes stay in offset order for
  // EscapeFrom's binary search.
  if (code == kEscapeCode)
    chunk.Escapes.push_back({static_cast<std::uint32_t>(chunk.Codes.size() / 3), value});
  // Low byte first, as CodeAt reassembles it.
  chunk.Codes.push_back(static_cast<std::uint8_t>(code));
  chunk.Codes.push_back(static_cast<std::uint8_t>(code >> 8));
  chunk.Codes.push_back(static_cast<std::uint8_t>(code >> 16));
}

void TChartSeries::Add(double value, TColor colour) {
  // Runs before count_ grows, since AddToSummary uses count_ as the new point's index.
  AddToSummary(value);
  if (colours_.empty() || colours_.back().Colour != colour) colours_.push_back({count_, colour});
  // The run grows only while it still covers every point. Once a value differs, uniformCount_ lags
  // count_ and the run is closed: 0, 0, 5, 0 keeps two uniform points and codes both 5 and the
  // last 0.
  if (uniformCount_ == count_ && (count_ == 0 || SameBits(value, uniformValue_))) {
    uniformValue_ = value;
    ++uniformCount_;
  } else {
    AddCoded(value);
  }
  ++count_;
}

void TChartSeries::Clear() {
  // visible_ is kept; only the points, colours and summaries go.
  count_ = 0;
  uniformCount_ = 0;
  uniformValue_ = 0.0;
  // Give the memory back: a cleared chart of millions of points should not keep it.
  std::vector<TChunk>().swap(chunks_);
  TColourRuns().swap(colours_);
  for (auto& level : levels_) std::vector<TBlock>().swap(level);
}

std::vector<TChartSeries::TEscape>::const_iterator TChartSeries::EscapeFrom(const TChunk& chunk,
                                                                            std::int64_t offset) {
  return std::lower_bound(chunk.Escapes.begin(), chunk.Escapes.end(), offset,
                          [](const TEscape& e, std::int64_t o) { return e.Offset < o; });
}

double TChartSeries::Value(std::int64_t index) const {
  if (index < 0 || index >= count_) throw std::out_of_range("chart point index out of range");
  if (index < uniformCount_) return uniformValue_;
  const std::int64_t coded = index - uniformCount_;
  // With 10 uniform points, index 5000 is coded point 4990, which is chunk 1, offset 894.
  const TChunk& chunk = chunks_[static_cast<std::size_t>(coded / kChunkPoints)];
  const std::int64_t offset = coded % kChunkPoints;
  const std::uint32_t code = CodeAt(chunk, offset);
  // Encode never gives 0x800000 for a coded value, so every escape code has an entry at exactly
  // this offset.
  return code == kEscapeCode ? EscapeFrom(chunk, offset)->Value : Decode(code);
}

TChartSeries::TColourRuns::const_iterator TChartSeries::RunOf(std::int64_t index) const {
  auto it = std::upper_bound(colours_.begin(), colours_.end(), index,
                             [](std::int64_t i, const TColourRun& r) { return i < r.First; });
  // The first run starts at 0, so for a valid index the run after it is never the first one and
  // stepping back stays in range.
  return it - 1;
}

TColor TChartSeries::Colour(std::int64_t index) const {
  if (index < 0 || index >= count_) throw std::out_of_range("chart point index out of range");
  return RunOf(index)->Colour;
}

// ---- summaries ----

double TSeriesSummary::StdDev() const {
  // max keeps a slightly negative M2 from rounding out of the root.
  return Count > 1 ? std::sqrt(std::max(0.0, M2 / static_cast<double>(Count))) : 0.0;
}

void TSeriesSummary::Add(std::int64_t position, double value) {
  // A NaN point changes neither the count nor the extremes.
  if (std::isnan(value)) return;
  if (Count == 0) {
    *this = {1, value, value, position, position, value, 0.0};
    return;
  }
  // Welford's update: stable where the sum of squares would cancel.
  const double before = Mean();
  ++Count;
  Sum += value;
  // For 2 then 4 the mean goes from 2 to 3, and M2 grows by (4-2)*(4-3) = 2.
  M2 += (value - before) * (value - Mean());
  // Only a strictly lower or higher value moves an extreme, so ties keep the earlier position.
  if (value < Low) {
    Low = value;
    LowAt = position;
  } else if (value > High) {
    High = value;
    HighAt = position;
  }
}

void TSeriesSummary::Merge(const TSeriesSummary& later) {
  if (later.Count == 0) return;
  if (Count == 0) {
    *this = later;
    return;
  }
  // Chan's pairwise combination of the two spreads.
  const double n = static_cast<double>(Count), m = static_cast<double>(later.Count);
  const double delta = later.Mean() - Mean();
  // {1,3} (mean 2, M2 2) merged with {5} (mean 5, M2 0): delta 3, M2 = 2 + 9*2*1/3 = 8, the spread
  // of 1, 3, 5.
  M2 += later.M2 + delta * delta * n * m / (n + m);
  Sum += later.Sum;
  Count += later.Count;
  if (later.Low < Low) {
    Low = later.Low;
    LowAt = later.LowAt;
  }
  if (later.High > High) {
    High = later.High;
    HighAt = later.HighAt;
  }
}

void TChartSeries::AddToSummary(double value) {
  const std::int64_t index = count_;
  // Point 5000 lies in level-0 block 78 at offset 8 and in level-1 block 1 at offset 904.
  for (int k = 0; k < kSummaryLevels; ++k) {
    const int shift = kSummaryShift * (k + 1);
    const auto block = static_cast<std::size_t>(index >> shift);
    auto& level = levels_[k];
    // Points arrive in order, so a new block appears exactly when the index moves past the last
    // one.
    if (block == level.size()) level.push_back({0, 0, 0, 0, 0, 0, 0});
    TBlock& b = level[block];
    const auto offset = static_cast<std::uint32_t>(index - (static_cast<std::int64_t>(block) << shift));
    // The stored block is read back, given the point and written again, with positions relative to
    // the block so they fit 32 bits.
    TSeriesSummary s = BlockSummary(k, static_cast<std::int64_t>(block));
    s.Add(offset, value);
    b = {s.Low, s.High, s.Sum, s.M2, static_cast<std::uint32_t>(s.LowAt), static_cast<std::uint32_t>(s.HighAt),
         static_cast<std::uint32_t>(s.Count)};
  }
}

// Positions relative to the block; Summary() moves them to the series.
TSeriesSummary TChartSeries::BlockSummary(int level, std::int64_t block) const {
  const TBlock& b = levels_[level][static_cast<std::size_t>(block)];
  TSeriesSummary s;
  s.Count = b.Count;
  s.Low = b.Low;
  s.High = b.High;
  s.LowAt = b.LowAt;
  s.HighAt = b.HighAt;
  s.Sum = b.Sum;
  s.M2 = b.M2;
  return s;
}

namespace {
void AddExtreme(TSeriesSummary& s, std::int64_t position, double value) {
  if (std::isnan(value)) return;
  if (s.Count++ == 0) {
    s.Low = s.High = value;
    s.LowAt = s.HighAt = position;
  } else if (value < s.Low) {
    s.Low = value;
    s.LowAt = position;
  } else if (value > s.High) {
    s.High = value;
    s.HighAt = position;
  }
}
}  // namespace

TSeriesSummary TChartSeries::Summary(std::int64_t first, std::int64_t last) const {
  return Summarise<true>(first, last);
}

TSeriesSummary TChartSeries::Extremes(std::int64_t first, std::int64_t last) const {
  return Summarise<false>(first, last);
}

template <bool kSpread>
TSeriesSummary TChartSeries::Summarise(std::int64_t first, std::int64_t last) const {
  // After clipping, an empty or inverted range returns an all-zero summary.
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, count_ - 1);
  TSeriesSummary out;
  std::int64_t pos = first;
  // A block counts when it ends within the range (the partial last block when the range reaches
  // the last point).
  auto fits = [&](int level) { return std::min(pos + BlockSize(level), count_) - 1 <= last; };
  while (pos <= last) {
    if ((pos & (BlockSize(0) - 1)) == 0 && fits(0)) {
      // The largest block that starts here and fits.
      int level = 0;
      while (level + 1 < kSummaryLevels && (pos & (BlockSize(level + 1) - 1)) == 0 && fits(level + 1)) ++level;
      const std::int64_t size = BlockSize(level);
      const TBlock& b = levels_[level][static_cast<std::size_t>(pos >> (kSummaryShift * (level + 1)))];
      if constexpr (kSpread) {
        TSeriesSummary block = BlockSummary(level, pos / size);
        // Block positions are relative; adding pos makes them positions in the series.
        block.LowAt += pos;
        block.HighAt += pos;
        out.Merge(block);
      } else if (b.Count > 0) {
        // Blocks come in position order, so the strict comparisons keep the earlier position on a
        // tie.
        if (out.Count == 0 || b.Low < out.Low) {
          out.Low = b.Low;
          out.LowAt = pos + b.LowAt;
        }
        if (out.Count == 0 || b.High > out.High) {
          out.High = b.High;
          out.HighAt = pos + b.HighAt;
        }
        out.Count += b.Count;
      }
      pos += size;
      continue;
    }
    // Single points up to the next block boundary of the finest level.
    const std::int64_t end = std::min(last, (pos | (BlockSize(0) - 1)));
    if constexpr (kSpread)
      ForEach(pos, end, [&](const TChartPoint& p) { out.Add(p.Position, p.Value); });
    else
      ForEach(pos, end, [&](const TChartPoint& p) { AddExtreme(out, p.Position, p.Value); });
    pos = end + 1;
  }
  return out;
}

std::size_t TChartSeries::SummaryBytes() const {
  std::size_t bytes = 0;
  // Capacity is counted, so reserved but unused room is included.
  for (const auto& level : levels_) bytes += level.capacity() * sizeof(TBlock);
  return bytes;
}

}  // namespace qm
