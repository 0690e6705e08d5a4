// The window's journal of unsaved records: what it adds to each logged record (the append with the
// journal following it, and its share of the twice-a-second tick that writes the lines), against
// the append alone.
//
//   recording_journal_bench
// What a kill loses follows from the tick: the records logged since the last one, at most half a
// second's worth (14 at the meter's 27 readings a second); a power cut, up to the sync interval
// (3 s) more. The window test that kills a recording window checks that everything written comes back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "LiveReadings.h"
#include "recording/RecordingJournal.h"

namespace qm {
namespace {

// At 27 readings a second and two ticks a second, one tick per 14 records.
constexpr std::size_t kRecordsPerTick = 14;

void BM_AppendWithJournal(benchmark::State& state) {
  const bool journal = state.range(0) != 0;
  const auto dir = std::filesystem::temp_directory_path() / ("qm-journal-bench-" + std::to_string(::getpid()));
  const std::size_t n = 200000;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    LiveReadings readings;
    TReadingLog log;
    std::unique_ptr<TRecordingJournal> j;
    if (journal) j = std::make_unique<TRecordingJournal>(dir.string(), log);
    state.ResumeTiming();
    for (std::size_t i = 0; i < n; ++i) {
      log.Append(readings.Next());
      if (j && i % kRecordsPerTick == kRecordsPerTick - 1) j->Tick();
    }
    state.PauseTiming();
    if (j) j->Discard();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
  state.SetLabel(journal ? "with the journal" : "the append alone");
  state.counters["us_per_record"] = benchmark::Counter(static_cast<double>(n) / 1e6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendWithJournal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
