#include "recording/RecordingJournal.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/FileIo.h"
#include "recording/LogFiles.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "window-";
constexpr std::string_view kSuffix = ".journal";

// The journal's bytes up to its last complete line: a line the crash cut short is no record.
std::string ReadCompleteLines(files::TFile& file) {
  std::string bytes;
  char buffer[65536];
  for (long long n; (n = file.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  const std::size_t end = bytes.rfind('\n');
  bytes.resize(end == std::string::npos ? 0 : end + 1);
  return bytes;
}

bool IsStamp(const LogText& t) { return t && !t->empty() && *t != "NULL"; }

}  // namespace

TRecordingJournal::TRecordingJournal(std::string folder, TReadingLog& log)
    : folder_(std::move(folder)), log_(log), firstUnsaved_(log.Count()) {
  appended_ = log_.OnAppended.Add([this](std::size_t row) { Appended(row); });
  reset_ = log_.OnReset.Add([this] { Reset(); });
}

TRecordingJournal::~TRecordingJournal() {
  log_.OnAppended.Remove(appended_);
  log_.OnReset.Remove(reset_);
  journal_.reset();
}

std::size_t TRecordingJournal::UnsavedCount() const {
  return log_.Count() > firstUnsaved_ ? log_.Count() - firstUnsaved_ : 0;
}

void TRecordingJournal::Appended(std::size_t) {
  if (!journal_) Begin();  // the new row is written with the others
}

void TRecordingJournal::Reset() {
  if (log_.Empty()) {  // cleared: nothing is left to lose
    Remove();
    firstUnsaved_ = 0;
  } else if (!journal_) {
    firstUnsaved_ = log_.Count();  // what arrived as a whole came from a file
  } else if (log_.Count() < firstUnsaved_) {
    // Replaced by a packet while unsaved records were held: keep all that is there now.
    firstUnsaved_ = 0;
    journal_->SetFirstRow(0);
  }
}

void TRecordingJournal::Begin() {
  std::error_code ec;
  fs::create_directories(fs::path(folder_), ec);
  for (unsigned n = 0; n < 1000; ++n) {
    std::string path = (fs::path(folder_) / (std::string(kPrefix) + std::to_string(files::ProcessId()) + "-" +
                                             std::to_string(n) + std::string(kSuffix)))
                           .string();
    files::TFile file = files::TFile::Open(path, files::TFile::TMode::CreateExclusive);
    if (!file.Valid()) {
      if (files::LastErrorIsAlreadyExists()) continue;
      error_ = path + ": " + files::LastError().message();
      return;
    }
    if (!file.TryLock()) {
      error_ = path + ": " + files::LastError().message();
      file.Close();
      files::RemoveFile(path);
      return;
    }
    std::string error;
    journal_ = TLogJournal::Start(std::move(file), log_, error, firstUnsaved_);
    if (!journal_) {
      error_ = path + ": " + error;
      files::RemoveFile(path);
      return;
    }
    path_ = std::move(path);
    return;
  }
}

void TRecordingJournal::Remove() {
  if (!journal_) return;
  journal_.reset();  // closed (and unlocked) before it goes
  files::RemoveFile(path_);
  path_.clear();
}

void TRecordingJournal::Tick(Clock::time_point now) {
  if (!journal_) return;
  journal_->Tick(now);
  if (!journal_->Error().empty()) error_ = journal_->Error();
}

void TRecordingJournal::LogSaved() {
  Remove();
  firstUnsaved_ = log_.Count();
}

void TRecordingJournal::Discard() { LogSaved(); }

std::vector<std::string> TRecordingJournal::Files(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kPrefix) && name.ends_with(kSuffix) && it->is_regular_file(ec))
      found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string TRecordingJournal::RestoreQuestion(const TReadingLog& records) {
  std::string first = "?", last = "?";
  for (std::size_t row = 0; row < records.Count(); ++row)
    if (LogText t = records.Record(row).ATime; IsStamp(t)) {
      first = *t;
      break;
    }
  for (std::size_t row = records.Count(); row-- > 0;)
    if (LogText t = records.Record(row).ATime; IsStamp(t)) {
      last = *t;
      break;
    }
  return "restore the " + std::to_string(records.Count()) + " unsaved records recorded from " + first + " to " +
         last + "?";
}

std::size_t TRecordingJournal::OfferLeftBehind(IPrompt& prompt) {
  std::size_t restored = 0;
  for (const std::string& path : Files(folder_)) {
    if (path == path_) continue;
    files::TFile file = files::TFile::Open(path, files::TFile::TMode::Read);
    // Held while the user decides, so that a window starting meanwhile does not offer it too.
    if (!file.Valid() || !file.TryLock()) continue;  // a running window's
    TReadingLog records;
    ParseTextLog(ReadCompleteLines(file), records);  // a damaged line ends what can be had
    bool remove = records.Empty();
    if (!remove && prompt.Confirm(RestoreQuestion(records))) {
      const std::size_t firstUnsaved = firstUnsaved_;
      {
        TReadingLog::TUpdate batch(log_);
        for (std::size_t row = 0; row < records.Count(); ++row) log_.Append(records.Record(row));
      }
      // Unsaved again: into this window's journal, on the disk before the old file goes.
      firstUnsaved_ = firstUnsaved;
      if (!journal_) Begin();
      if (journal_) {
        journal_->SetFirstRow(firstUnsaved_);
        journal_->Tick(Clock::now() + TLogJournal::kSyncInterval);  // synced now
      }
      restored += records.Count();
      remove = journal_ != nullptr;
    } else if (!remove) {
      remove = prompt.Confirm("The " + std::to_string(records.Count()) +
                              " unsaved records will be lost for good. Delete them?");
    }
    file.Close();
    if (remove) files::RemoveFile(path);
  }
  return restored;
}

}  // namespace qm
