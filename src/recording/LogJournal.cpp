/*
 * Keeps a text file in step with a TReadingLog. The log's append and reset events queue formatted
 * lines in pending_. Tick hands those lines to the file and syncs data at most once per
 * kSyncInterval, and Finish writes the rest, syncs and closes. A reset rebuilds pending_ from the
 * log and truncates the file. Failures are stored in error_ instead of being thrown, and bytes
 * that were not written stay queued for the next try.
 */
#include "recording/LogJournal.h"

#include "recording/LogFiles.h"

namespace qm {

std::unique_ptr<TLogJournal> TLogJournal::Start(const std::string& path, TReadingLog& log, std::string& error,
                                                std::size_t firstRow) {
  files::TFile file = files::TFile::Open(path, files::TFile::TMode::CreateTruncate);
  if (!file.Valid()) {
    // The overload that takes a file reports errors without the path, so the path is prefixed here
    // on both failure routes.
    error = path + ": " + files::LastError().message();
    return nullptr;
  }
  auto journal = Start(std::move(file), log, error, firstRow);
  if (!journal) error = path + ": " + error;
  return journal;
}

std::unique_ptr<TLogJournal> TLogJournal::Start(files::TFile file, TReadingLog& log, std::string& error,
                                                std::size_t firstRow) {
  // Built with new because the constructor is private and make_unique could not reach it.
  std::unique_ptr<TLogJournal> journal(new TLogJournal(std::move(file), log));
  journal->firstRow_ = firstRow;
  // Writing the header at once means a file that cannot be written fails here, not at the first
  // append.
  journal->Rewrite();
  journal->Tick();
  if (!journal->error_.empty()) {
    error = journal->error_;
    return nullptr;
  }
  return journal;
}

TLogJournal::TLogJournal(files::TFile file, TReadingLog& log)
    : file_(std::move(file)), log_(log), lastSync_(Clock::now()) {
  // Both handlers capture this and are removed in the destructor, so the log must outlive the
  // journal.
  appended_ = log_.OnAppended.Add([this](std::size_t row) { Appended(row); });
  reset_ = log_.OnReset.Add([this] { Rewrite(); });
}

TLogJournal::~TLogJournal() {
  Finish();
  log_.OnAppended.Remove(appended_);
  log_.OnReset.Remove(reset_);
}

void TLogJournal::Appended(std::size_t row) {
  // The record's line exactly as the text writer makes it.
  if (row >= firstRow_) pending_ += FormatTextLogLine(log_.Record(row));
}

// The log changed as a whole (cleared): the file starts again from what the log holds now.
void TLogJournal::Rewrite() {
  if (!file_.Valid()) return;
  if (firstRow_ == 0) {
    pending_ = FormatTextLog(log_);
  } else {
    pending_ = FormatTextLog(TReadingLog());  // the header line
    for (std::size_t row = firstRow_; row < log_.Count(); ++row) pending_ += FormatTextLogLine(log_.Record(row));
  }
  // pending_ was replaced, not extended, so once the file is truncated the next write leaves it
  // holding exactly the log's current text.
  if (!file_.Truncate()) error_ = files::LastError().message();
}

void TLogJournal::WritePending() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    // A write may take only part of the text: with 100 bytes pending and 60 written, the next pass
    // starts at byte 60.
    const long long n = file_.Write(std::string_view(pending_).substr(done));
    if (n <= 0) {
      error_ = files::LastError().message();
      break;  // kept for the next try: a disk that filled up may have room again
    }
    done += static_cast<std::size_t>(n);
    dirty_ = true;
  }
  pending_.erase(0, done);
}

void TLogJournal::Tick(Clock::time_point now) {
  if (!file_.Valid()) return;
  if (!pending_.empty()) WritePending();
  // With the last sync at 0 s, writes at 1 s and 2 s set dirty_, and the sync waits for a Tick at
  // 3 s or later.
  if (dirty_ && now - lastSync_ >= kSyncInterval) {
    if (!file_.SyncData()) error_ = files::LastError().message();
    dirty_ = false;
    lastSync_ = now;
  }
}

bool TLogJournal::Finish() {
  if (!file_.Valid()) return error_.empty();
  WritePending();
  if (!file_.Sync() && error_.empty()) error_ = files::LastError().message();
  if (!file_.Close() && error_.empty()) error_ = files::LastError().message();
  return error_.empty() && pending_.empty();
}

}  // namespace qm
