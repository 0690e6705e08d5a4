// The window's journal of unsaved records: kept while records are unsaved, gone after a save, a
// clear or a discard, left behind otherwise and offered back at the next start.
#include "recording/RecordingJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../common/ScriptedPrompt.h"
#include "LogTestRecords.h"
#include "common/FileIo.h"
#include "recording/LogFiles.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::Rec;

class RecordingJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = (fs::temp_directory_path() / ("qm-journal-" + std::to_string(files::ProcessId()) + "-" + test)).string();
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static LogRecord Reading(int no) {
    return Rec(no, {"12:00:" + std::to_string(10 + no % 50) + "(2026-12-13)", "PWRP", "1.25" + std::to_string(no), "kW",
                    "230.1", "V", "5.43", "A"});
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void ExpectSameRecords(const TReadingLog& a, const TReadingLog& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (std::size_t i = 0; i < a.Count(); ++i) EXPECT_EQ(a.Record(i), b.Record(i)) << "row " << i;
  }

  std::string dir;
  test::ScriptedPrompt prompt;
};

TEST_F(RecordingJournalTest, HoldsTheUnsavedRecordsUntilASaveAClearOrADiscard) {
  TReadingLog log;
  log.Append(Reading(1));  // there before the journal: counts as saved
  TRecordingJournal journal(dir, log);
  EXPECT_TRUE(journal.Path().empty());  // nothing unsaved, no file
  for (int i = 2; i <= 4; ++i) log.Append(Reading(i));
  journal.Tick();
  ASSERT_FALSE(journal.Path().empty());
  EXPECT_EQ(journal.UnsavedCount(), 3u);
  TReadingLog expected;
  for (int i = 2; i <= 4; ++i) expected.Append(Reading(i));
  EXPECT_EQ(Read(journal.Path()), FormatTextLog(expected));  // the text format, unsaved rows only

  journal.LogSaved();
  EXPECT_TRUE(TRecordingJournal::Files(dir).empty());
  log.Append(Reading(5));
  journal.Tick();
  ASSERT_EQ(TRecordingJournal::Files(dir).size(), 1u);
  log.Clear();
  EXPECT_TRUE(TRecordingJournal::Files(dir).empty());
  log.Append(Reading(6));
  journal.Discard();
  EXPECT_TRUE(TRecordingJournal::Files(dir).empty());
  EXPECT_TRUE(journal.Error().empty()) << journal.Error();
}

TEST_F(RecordingJournalTest, ALeftJournalIsOfferedBackWholeAndOnlyOnce) {
  TReadingLog first;
  {
    TRecordingJournal journal(dir, first);
    for (int i = 1; i <= 50; ++i) first.Append(Reading(i));
    journal.Tick();
  }  // ends without a save or a discard, as a crash would
  ASSERT_EQ(TRecordingJournal::Files(dir).size(), 1u);
  const std::string left = TRecordingJournal::Files(dir)[0];

  TReadingLog log;
  TRecordingJournal journal(dir, log);
  prompt.confirmAnswers = {true};
  EXPECT_EQ(journal.OfferLeftBehind(prompt), 50u);
  EXPECT_EQ(prompt.Texts("confirm"),
            std::vector<std::string>{"restore the 50 unsaved records recorded from " + *Reading(1).ATime + " to " +
                                     *Reading(50).ATime + "?"});
  ExpectSameRecords(log, first);
  // The restored records are unsaved again: in this window's journal, the old one gone.
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(journal.UnsavedCount(), 50u);
  TReadingLog again;
  ASSERT_TRUE(ParseTextLog(Read(journal.Path()), again).Ok());
  ExpectSameRecords(again, first);
  // This window's own journal is not offered to itself, nor to a window started meanwhile.
  TReadingLog other;
  TRecordingJournal otherJournal(dir, other);
  EXPECT_EQ(otherJournal.OfferLeftBehind(prompt), 0u);
  EXPECT_EQ(prompt.Texts("confirm").size(), 1u);
}

TEST_F(RecordingJournalTest, NoDeletesOnlyAfterTheSecondConfirmation) {
  {
    TReadingLog log;
    TRecordingJournal journal(dir, log);
    log.Append(Reading(1));
    log.Append(Reading(2));
    journal.Tick();
  }
  TReadingLog log;
  TRecordingJournal journal(dir, log);
  prompt.confirmAnswers = {false, false};  // no, then "not deleted after all"
  EXPECT_EQ(journal.OfferLeftBehind(prompt), 0u);
  EXPECT_EQ(TRecordingJournal::Files(dir).size(), 1u);
  EXPECT_EQ(prompt.Texts("confirm").back(), "The 2 unsaved records will be lost for good. Delete them?");
  prompt.confirmAnswers = {false, true};
  EXPECT_EQ(journal.OfferLeftBehind(prompt), 0u);
  EXPECT_TRUE(TRecordingJournal::Files(dir).empty());
  EXPECT_TRUE(log.Empty());
}

TEST_F(RecordingJournalTest, ALineTheCrashCutShortIsNoRecord) {
  fs::create_directories(dir);
  TReadingLog two;
  two.Append(Reading(1));
  two.Append(Reading(2));
  const std::string line3 = FormatTextLogLine(Reading(3));
  std::ofstream(dir + "/window-1-0.journal", std::ios::binary) << FormatTextLog(two) << line3.substr(0, 12);
  TReadingLog log;
  TRecordingJournal journal(dir, log);
  prompt.confirmAnswers = {true};
  EXPECT_EQ(journal.OfferLeftBehind(prompt), 2u);
  ExpectSameRecords(log, two);
}

}  // namespace
}  // namespace qm
