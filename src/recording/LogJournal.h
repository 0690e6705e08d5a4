// The log written as it grows, so that a long recording survives a crash of the program or a power
// cut: the text file's header at once, then each record's line as the log appends it. Lines are
// handed to the system at every Tick (the CLI's loop ticks many times a second, the window twice a
// second) and synced to the disk every few seconds. The bytes are those of the text format, so the
// finished file is what a save of the whole log writes. The CLI records into its --log file this
// way; the window keeps one beside its data (TRecordingJournal) holding the records not yet saved.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/Event.h"
#include "common/FileIo.h"
#include "recording/LogStore.h"

namespace qm {

class TLogJournal {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kSyncInterval = std::chrono::seconds(3);

  // Creates (or empties) `path`, writes the header and the records from `firstRow` on, and follows
  // `log`'s appends and resets. Null, with the system's error text in `error`, when the file cannot
  // be written.
  static std::unique_ptr<TLogJournal> Start(const std::string& path, TReadingLog& log, std::string& error,
                                            std::size_t firstRow = 0);
  // Takes over an open, empty file (the window's, which it locked).
  static std::unique_ptr<TLogJournal> Start(files::TFile file, TReadingLog& log, std::string& error,
                                            std::size_t firstRow = 0);
  ~TLogJournal();
  TLogJournal(const TLogJournal&) = delete;
  TLogJournal& operator=(const TLogJournal&) = delete;

  // The rows the file holds start here; a reset of the log writes them again from here on.
  void SetFirstRow(std::size_t row) { firstRow_ = row; }
  // Writes the lines waiting, and syncs once kSyncInterval has passed since the last sync.
  void Tick(Clock::time_point now = Clock::now());
  // Writes what is left, syncs and closes. False when any write failed on the way.
  bool Finish();
  const std::string& Error() const { return error_; }

 private:
  TLogJournal(files::TFile file, TReadingLog& log);
  void Appended(std::size_t row);
  void Rewrite();
  void WritePending();

  files::TFile file_;
  TReadingLog& log_;
  TMulticastEvent<std::size_t>::TToken appended_;
  TMulticastEvent<>::TToken reset_;
  std::size_t firstRow_ = 0;
  std::string pending_;
  bool dirty_ = false;     // written since the last sync
  Clock::time_point lastSync_;
  std::string error_;
};

}  // namespace qm
