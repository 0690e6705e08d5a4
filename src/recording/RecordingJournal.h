// The window's journal: while the log holds records that were not saved, they are also in a file
// of the user's data folder (one file per running window, kept by TLogJournal), so a crash, a
// power cut or a killed window loses at most the last seconds of a recording. A save, a clear or a
// deliberate discard removes the file; a window that did not end normally leaves it behind, and
// the next start offers its records back.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/Event.h"
#include "common/Prompt.h"
#include "recording/LogJournal.h"
#include "recording/LogStore.h"

namespace qm {

class TRecordingJournal {
 public:
  using Clock = TLogJournal::Clock;
  // How often the front end should call Tick: the lines reach the system at least this often.
  static constexpr auto kTickInterval = std::chrono::milliseconds(500);

  // Journals the records `log` gains into a file of `folder` (created when needed). The log's
  // records at this point count as saved.
  TRecordingJournal(std::string folder, TReadingLog& log);
  // Closes the file and leaves it where it is: only a save, a clear or Discard removes it.
  ~TRecordingJournal();
  TRecordingJournal(const TRecordingJournal&) = delete;
  TRecordingJournal& operator=(const TRecordingJournal&) = delete;

  // Hands the waiting lines to the system; syncs every few seconds.
  void Tick(Clock::time_point now = Clock::now());
  // The whole log is in a file now: the journal goes.
  void LogSaved();
  // The user gave up the unsaved records: the journal goes.
  void Discard();
  // Records not saved yet (those the journal keeps).
  std::size_t UnsavedCount() const;
  // The file in use; empty while there is none.
  const std::string& Path() const { return path_; }
  // The last failure to write the journal (the system's text); empty when all went well.
  const std::string& Error() const { return error_; }

  // Offers back, one after the other, the journals in `folder` that no running window holds:
  // "restore the N unsaved records recorded from <first time> to <last time>?". Yes appends them
  // to the log (which journals them again, as unsaved); No asks once more before the file is
  // deleted, and keeps it when the user thinks better of it. Returns the number of records restored.
  std::size_t OfferLeftBehind(IPrompt& prompt);

  // The journal files in `folder` (any, held by a running window or not), sorted by name.
  static std::vector<std::string> Files(const std::string& folder);
  // The question a journal's records are offered back with.
  static std::string RestoreQuestion(const TReadingLog& records);

 private:
  void Appended(std::size_t row);
  void Reset();
  void Begin();
  void Remove();

  std::string folder_;
  TReadingLog& log_;
  TMulticastEvent<std::size_t>::TToken appended_;
  TMulticastEvent<>::TToken reset_;
  std::size_t firstUnsaved_ = 0;
  std::unique_ptr<TLogJournal> journal_;
  std::string path_;
  std::string error_;
};

}  // namespace qm
