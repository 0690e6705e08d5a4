// The CSV file: what spreadsheets and scripts read (UTF-8, ISO 8601 stamps, "." decimals, RFC 4180
// quoting), and that reading it back gives the log as it was displayed, whatever a field holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "../common/ScriptedPrompt.h"
#include "LogTestRecords.h"
#include "common/CodePage.h"
#include "common/FileIo.h"
#include "recording/LogFiles.h"

namespace qm {
namespace {

using test::Rec;

// Pairs a set of CSV conventions with the name that gtest appends to each parameterised test,
// "point" or "comma".
struct Convention {
  TCsvConventions c;
  const char* name;
};

class CsvRoundTripTest : public ::testing::TestWithParam<Convention> {};

// Formats the log to CSV under c, parses the result into a new log under the same c, and requires
// the same count and each record equal. The ASSERTs return only from this helper, so a failed
// parse still lets the calling test run to its end.
void ExpectRoundTrip(const TReadingLog& log, const TCsvConventions& c) {
  TReadingLog back;
  const std::string csv = FormatCsvLog(log, c);
  ASSERT_TRUE(ParseCsvLog(csv, back, c).Ok());
  ASSERT_EQ(back.Count(), log.Count());
  for (std::size_t i = 0; i < log.Count(); ++i) EXPECT_EQ(back.Record(i), log.Record(i)) << "row " << i;
}

TEST_P(CsvRoundTripTest, EveryByteInEveryFieldComesBack) {
  const TCsvConventions& c = GetParam().c;
  TReadingLog log;
  std::int32_t no = 0;
  // Byte 0 is left out; bytes 1 to 255 each give kLogTextFieldCount records. Field k holds the
  // byte alone, and the next field, wrapping to the first by the modulo, holds it between other
  // bytes, so every byte is tried in every field in both positions.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    for (std::size_t k = 0; k < kLogTextFieldCount; ++k) {
      LogRecord r;
      r.ANo = ++no;
      r.*kLogTextFields[k] = one;                                  // alone
      r.*kLogTextFields[(k + 1) % kLogTextFieldCount] = "a" + one + "\xA1\xE3" + one;  // among others
      log.Append(r);
    }
  }
  // Null against empty, the separators, a stamp and a value as displayed, the code page's °.
  log.Append(Rec(-5, {std::nullopt, "", " ", "\"", ",", "\r\n", "NULL", "\xA1\xE3"}));
  // A time and a value written as the grid shows them under these conventions; the CSV turns them
  // into an ISO stamp and a "." decimal, so reading back must restore the displayed separators to
  // match.
  log.Append(Rec(7, {"09" + c.TimeSeparator + "05" + c.TimeSeparator + "07(2026-03-29)", "PWRP",
                     "12" + c.DecimalSeparator + "5", "kW", "1.5", "V", "a,b.c", "A"}));
  ExpectRoundTrip(log, c);
}

TEST_P(CsvRoundTripTest, WritesWhatSpreadsheetsRead) {
  const TCsvConventions& c = GetParam().c;
  TReadingLog log;
  log.Append(Rec(1, {"13" + c.TimeSeparator + "04" + c.TimeSeparator + "05(2026-12-13)", "ANG", "-12" + c.DecimalSeparator + "5",
                     "\xA1\xE3", std::nullopt, "", "1" + c.DecimalSeparator + "2", "say \"hi\""}));
  const std::string csv = FormatCsvLog(log, c);
  const std::string header = "No.,Time,Function,Value,Unit,SubValueA,SubUnitA,SubValueB,SubUnitB\r\n";
  ASSERT_TRUE(csv.starts_with(header));
  const std::string line = csv.substr(header.size());
  // Traces record 1: the displayed time becomes ISO 8601 with a numeric UTC offset, "-12" plus the
  // decimal separator becomes "-12.5", the null SubValueA is an empty unquoted field while the
  // empty SubUnitA is a quoted "", and the inner quotes of "say \"hi\"" are doubled.
  const std::regex shape(
      "1,2026-12-13T13:04:05[+-]\\d\\d:\\d\\d,ANG,-12\\.5,([^,]+),,\"\",1\\.2,\"say \"\"hi\"\"\"\r\n");
  std::smatch unit;
  ASSERT_TRUE(std::regex_match(line, unit, shape)) << line;
  EXPECT_EQ(unit[1].str(), MeterTextToUtf8("\xA1\xE3"));  // "°" where the code page is 936
}

// The second set uses "." as its time separator, the same byte the first set uses as its decimal
// point, so any mixing up of the two fails one of the instances.
INSTANTIATE_TEST_SUITE_P(Conventions, CsvRoundTripTest,
                         ::testing::Values(Convention{{".", ":"}, "point"}, Convention{{",", "."}, "comma"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Default conventions. The file ends in "4" with no line end, the blank line between is skipped,
// and fields a short row leaves out load as null: row 3 holds only a time, row 4 nothing.
TEST(CsvReadTest, TakesWhatOtherProgramsWriteAndRejectsWhatIsBroken) {
  const TCsvConventions c;
  TReadingLog log;
  // A byte-order mark, LF line ends, fewer fields, no final line end.
  ASSERT_TRUE(ParseCsvLog("\xEF\xBB\xBFNo.,Time\n3,x\n\n4", log, c).Ok());
  ASSERT_EQ(log.Count(), 2u);
  EXPECT_EQ(log.Record(0), Rec(3, {"x"}));
  EXPECT_EQ(log.Record(1), Rec(4, {}));
  // In turn: no header at all, a quote left open to the end, a record number that is not a number,
  // and ten fields where the header allows nine.
  for (const char* broken : {"", "h\r\n1,\"open", "h\r\nx,1", "h\r\n1,2,3,4,5,6,7,8,9,10"}) {
    TReadingLog none;
    EXPECT_FALSE(ParseCsvLog(broken, none, c).Ok()) << broken;
  }
}

// "Log.CSV" has an uppercase extension, so the choice of the CSV format by the extension is not
// case-sensitive.
TEST(CsvFileTest, SaveAndLoadGoByTheExtension) {
  const auto dir = std::filesystem::temp_directory_path() / ("qm-csv-" + std::to_string(files::ProcessId()));
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "Log.CSV").string();
  TReadingLog log;
  log.Append(Rec(1, {"13:04:05(2026-12-13)", "PWRP", "1,5", "kW"}));
  test::ScriptedPrompt prompt;
  const TCsvConventions comma{",", ":"};
  ASSERT_TRUE(SaveLogFile(log, name, prompt, comma));
  EXPECT_EQ(prompt.Texts("information"), std::vector<std::string>{"Save table to specified file: " + name + " Scuss!"});
  std::string bytes;
  {
    std::ifstream in(name, std::ios::binary);  // closed before the folder goes (Windows)
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Saved under the comma conventions, the displayed "1,5" is written with a point, and loading
  // under the same conventions gives "1,5" back.
  EXPECT_NE(bytes.find(",1.5,kW"), std::string::npos);
  TReadingLog back;
  ASSERT_TRUE(LoadLogFile(name, back, false, prompt, comma));
  EXPECT_EQ(back.Record(0), log.Record(0));
  // The error_code overload, so a failed clean-up does not throw at the test's end.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace qm
