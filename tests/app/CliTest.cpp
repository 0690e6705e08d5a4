// The command-line front end end to end: its subcommands over the simulated meter and bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <chrono>
#include <thread>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "QmVersion.h"
#include "app/cli/Commands.h"
#include "common/FileIo.h"
#include "common/SystemLocale.h"
#include "recording/LogFiles.h"
#include "sim/Capture.h"
#include "sim/SimMeter.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Outcome of one in-process CLI run: the exit code and everything the run wrote to its output
// stream.
struct TRun {
  int code;
  std::string out;
};

// Runs the CLI in this process with a program name put before the given arguments, and captures
// its output in a temporary file that is rewound and read back one character at a time; for
// example, {"list"} becomes an argv of the program name and "list", with argc 2.
TRun RunCliArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "qm7310p-cli");
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must outlive the RunCli call.
  for (auto& a : args) argv.push_back(a.data());
  std::FILE* out = std::tmpfile();
  int code = cli::RunCli(static_cast<int>(argv.size()), argv.data(), out);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return {code, text};
}

// Splits the text on '\n' and keeps the lines that start with the prefix; an empty prefix counts
// every line, and a trailing newline adds no empty line, so "a\nb\n" gives two lines; a "\r\n"
// line keeps its '\r'.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.starts_with(prefix)) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named by process id, so suites run in separate processes do not share
    // files; TearDown removes it with everything the tests wrote.
    dir_ = fs::temp_directory_path() / ("qm-cli-test-" + std::to_string(files::ProcessId()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Replays one capture with chunk sizes from a single byte to more than a frame, and every size
// must decode the same live frames; the log holds a header line plus one line per frame.
TEST_F(CliTest, ReplayDecodesEveryFrameOfACaptureAndLogsIt) {
  sim::TSimMeter meter;
  ASSERT_TRUE(sim::WriteCaptureFile(Path("capture.bin"), meter, 5000));
  std::size_t frames = 0;
  // Counts only live frames, since only those become live lines and log rows.
  for (const auto& s : meter.Sent()) frames += s.frame.type == sim::kLiveFrame;
  ASSERT_GE(frames, 9u);

  for (const char* chunk : {"1", "7", "35", "1024"}) {
    SCOPED_TRACE(chunk);
    auto r = RunCliArgs({"replay", Path("capture.bin"), "--chunk", chunk, "--log", Path("out.txt")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(LinesStartingWith(r.out, "live").size(), frames);
    std::string log = ReadFile(Path("out.txt"));
    EXPECT_TRUE(log.starts_with("No.\tTime\tFunction\tValue\tUnit\tSubValueA\tSubUnitA\tSubValueB\tSubUnitB\r\n"));
    // An empty prefix counts every line: the header plus one per live frame.
    EXPECT_EQ(LinesStartingWith(log, "").size(), frames + 1);
  }
}

TEST_F(CliTest, ACaptureReplaysAsADeviceThroughTheWholeStack) {
  sim::TSimMeter meter;
  ASSERT_TRUE(sim::WriteCaptureFile(Path("capture.bin"), meter, 4000));
  std::vector<std::string> sent;
  for (const auto& s : meter.Sent()) sent.push_back(s.frame.screen.main);
  ASSERT_GE(sent.size(), 5u);

  // --count 5 ends the run after five readings; each live line must show the main display the
  // meter sent, in the same order.
  auto r = RunCliArgs({"monitor", "--capture", Path("capture.bin"), "--count", "5", "--period", "150"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto live = LinesStartingWith(r.out, "live");
  ASSERT_EQ(live.size(), 5u) << r.out;
  for (std::size_t i = 0; i < live.size(); ++i)
    EXPECT_NE(live[i].find("main[" + sent[i] + "]"), std::string::npos) << live[i];
}

// Text to XML and back must give byte-identical text, and a missing source must fail with code 1
// and the load message without creating the target.
TEST_F(CliTest, ConvertRoundTripsTextThroughTheDataPacket) {
  sim::TSimMeter meter;
  ASSERT_TRUE(sim::WriteCaptureFile(Path("capture.bin"), meter, 3000));
  ASSERT_EQ(RunCliArgs({"replay", Path("capture.bin"), "--log", Path("a.txt")}).code, 0);
  EXPECT_EQ(RunCliArgs({"convert", Path("a.txt"), Path("b.xml")}).code, 0);
  EXPECT_EQ(RunCliArgs({"convert", Path("b.xml"), Path("c.txt")}).code, 0);
  EXPECT_EQ(ReadFile(Path("a.txt")), ReadFile(Path("c.txt")));
  auto failed = RunCliArgs({"convert", Path("missing.txt"), Path("d.xml")});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.out.find("Failed to Load File!"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("d.xml")));
}

// Starts a recording of the demo meter in a process of its own and kills it once `file` holds
// `lines` lines; returns the file's bytes as the kill left them.
std::string KillRecordingAfter(const std::string& log, const std::string& file, std::size_t lines) {
#ifdef _WIN32
  // An inheritable NUL handle becomes the child's stdout and stderr, so its output goes nowhere.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = nul;
  std::string command = "\"" QM_CLI_PROGRAM "\" monitor --demo --period 50 --log \"" + log + "\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << command;
    CloseHandle(nul);
    return {};
  }
  CloseHandle(nul);
#else
  // The child sends stdout to /dev/null and execs the CLI; _exit(127) runs only if exec fails, so
  // the forked copy never returns into the test.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execl(QM_CLI_PROGRAM, "qm7310p-cli", "monitor", "--demo", "--period", "50", "--log", log.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
#endif
  // Polls the file every 20 ms for up to 20 s until it holds at least `lines` newlines; on
  // time-out the recording is killed anyway and the caller's checks fail instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    text = ReadFile(file);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
#ifdef _WIN32
  // TerminateProcess is Windows' kill: the program gets no chance to save or clean up.
  DWORD stillActive = 0;
  GetExitCodeProcess(process.hProcess, &stillActive);
  // An exit code of STILL_ACTIVE means the process was still running, so the kill, not a normal
  // exit, ends it.
  EXPECT_EQ(stillActive, STILL_ACTIVE) << "the recording ended before it was killed";
  TerminateProcess(process.hProcess, 137);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
#else
  ::kill(pid, SIGKILL);
  // WIFSIGNALED holds only if the signal, not the program's own exit, ended the child.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the recording ended before it was killed";
#endif
  // Read again after the kill, because the process may have written more between the last poll and
  // the kill.
  return ReadFile(file);
}

// Six lines are the header plus five records; consecutive numbers from 1 and equality with
// FormatTextLog show that no partial line survived the kill.
TEST_F(CliTest, AKilledTextRecordingKeepsEveryLineWrittenAsASaveWritesIt) {
  const std::string survived = KillRecordingAfter(Path("rec.txt"), Path("rec.txt"), 6);
  TReadingLog log;
  ASSERT_TRUE(ParseTextLog(survived, log).Ok());
  ASSERT_GE(log.Count(), 5u);
  for (std::size_t i = 0; i < log.Count(); ++i) EXPECT_EQ(log.Record(i).ANo, static_cast<std::int32_t>(i + 1));
  // Whole lines only, each as the text writer makes it.
  EXPECT_EQ(survived, FormatTextLog(log));
}

// An XML recording writes its lines to a .journal file beside the target and creates the XML only
// when it saves, so a killed run leaves only the journal, and converting that journal must give
// the same records.
TEST_F(CliTest, AKilledXmlRecordingLeavesAJournalThatConvertTurnsIntoThePacket) {
  const std::string journal = KillRecordingAfter(Path("rec.xml"), Path("rec.xml.journal"), 6);
  EXPECT_FALSE(fs::exists(Path("rec.xml")));
  TReadingLog fromJournal;
  ASSERT_TRUE(ParseTextLog(journal, fromJournal).Ok());
  ASSERT_GE(fromJournal.Count(), 5u);

  ASSERT_EQ(RunCliArgs({"convert", Path("rec.xml.journal"), Path("rec.xml")}).code, 0);
  TReadingLog packet;
  ASSERT_TRUE(ParseXmlLog(ReadFile(Path("rec.xml")), packet).Ok());
  ASSERT_EQ(packet.Count(), fromJournal.Count());
  for (std::size_t i = 0; i < packet.Count(); ++i) EXPECT_EQ(packet.Record(i), fromJournal.Record(i));
}

// Exactly four lines are expected: the connected event, then three readings, each with a Pass or
// Fail verdict because --limits 0,5 is given.
TEST_F(CliTest, JsonLinesCarryOnlyObjectsOneALine) {
  auto r = RunCliArgs({"monitor", "--demo", "--period", "50", "--count", "3", "--json", "--limits", "0,5"});
  ASSERT_EQ(r.code, 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u);  // connected, three readings (a standard parser reads them: scripts/check-readers.py)
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\{"type":"event","time":"[-0-9T:+]+","event":"connected".*\})")));
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"re(\{"type":"reading","kind":"live",.*"numeric":[-0-9.e]+,.*"verdict":"(Pass|Fail)"\})re")))
        << lines[i];
  // --mqtt without a topic prefix is a usage error and exits with 2.
  EXPECT_EQ(RunCliArgs({"monitor", "--demo", "--mqtt", "mqtt://h"}).code, 2);  // no topic prefix
}

// A run ended by --count must leave exactly the bytes a save of its parsed log would write, and
// the XML and CSV runs must leave no journal behind.
TEST_F(CliTest, AFinishedRecordingIsTheSaveOfItsLogAndLeavesNoJournal) {
  ASSERT_EQ(RunCliArgs({"monitor", "--demo", "--period", "50", "--count", "4", "--log", Path("done.txt")}).code, 0);
  TReadingLog log;
  const std::string text = ReadFile(Path("done.txt"));
  ASSERT_TRUE(ParseTextLog(text, log).Ok());
  EXPECT_GE(log.Count(), 4u);
  EXPECT_EQ(text, FormatTextLog(log));

  ASSERT_EQ(RunCliArgs({"monitor", "--demo", "--period", "50", "--count", "4", "--log", Path("done.xml")}).code, 0);
  TReadingLog packet;
  ASSERT_TRUE(ParseXmlLog(ReadFile(Path("done.xml")), packet).Ok());
  EXPECT_GE(packet.Count(), 4u);
  EXPECT_FALSE(fs::exists(Path("done.xml.journal")));

  ASSERT_EQ(RunCliArgs({"monitor", "--demo", "--period", "50", "--count", "4", "--decimal-separator", ",", "--log",
                        Path("done.csv")})
                .code,
            0);
  TReadingLog csv;
  // Parsed with a comma as the decimal separator and the system time separator, the same ones the
  // run wrote with.
  ASSERT_TRUE(ParseCsvLog(ReadFile(Path("done.csv")), csv, {",", SystemTimeSeparator()}).Ok());
  EXPECT_GE(csv.Count(), 4u);
  EXPECT_NE(csv.Record(0).AValue->find(','), std::string::npos);  // as displayed, from the file's "."
  EXPECT_FALSE(fs::exists(Path("done.csv.journal")));
  // convert goes both ways
  ASSERT_EQ(RunCliArgs({"convert", Path("done.csv"), Path("back.xml"), "--decimal-separator", ","}).code, 0);
  TReadingLog back;
  ASSERT_TRUE(ParseXmlLog(ReadFile(Path("back.xml")), back).Ok());
  ASSERT_EQ(back.Count(), csv.Count());
  for (std::size_t i = 0; i < back.Count(); ++i) EXPECT_EQ(back.Record(i), csv.Record(i));

  // An unwritable log path must fail with code 1 before the connected event is printed.
  auto refused = RunCliArgs({"monitor", "--demo", "--count", "1", "--log", Path("no/such/dir/x.txt")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out.find("# connected"), std::string::npos) << "a recording that cannot be written must not start";
}

TEST_F(CliTest, ListShowsBothFamiliesOfTheDemo) {
  // --demo takes a comma-separated list of bridge families; each must get exactly one
  // tab-separated list line with its vid:pid, and the CH9329 line must also carry a tab-separated
  // 65.
  auto r = RunCliArgs({"list", "--demo=ch9329,cp2110"});
  EXPECT_EQ(r.code, 0);
  auto ch = LinesStartingWith(r.out, "CH9329\t");
  auto cp = LinesStartingWith(r.out, "CP2110\t");
  ASSERT_EQ(ch.size(), 1u);
  ASSERT_EQ(cp.size(), 1u);
  EXPECT_NE(ch[0].find("1A86:E429"), std::string::npos);
  EXPECT_NE(ch[0].find("\t65"), std::string::npos);
  EXPECT_NE(cp[0].find("10C4:EA80"), std::string::npos);
}

// The probe's block for each interface, by the interface line it starts with.
std::vector<std::string> ProbeBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  // Each block runs from "interface " to just past the newline before the next one, and the last
  // block runs to the end; "interface a\nx\ninterface b\n" gives "interface a\nx\n" and "interface
  // b\n", and text before the first block is skipped.
  for (std::size_t at = text.find("interface "); at != std::string::npos;) {
    const std::size_t next = text.find("\ninterface ", at);
    blocks.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
    at = next == std::string::npos ? next : next + 1;
  }
  return blocks;
}

// Each family's block must report its identity and report lengths, and say whether the interface
// is accepted as each family, giving the reason when it is refused.
TEST_F(CliTest, ProbeTellsWhatEachBridgeFamilyMakesOfEveryInterface) {
  auto r = RunCliArgs({"probe", "--demo=ch9329,cp2110"});
  ASSERT_EQ(r.code, 0);
  const auto blocks = ProbeBlocks(r.out);
  ASSERT_EQ(blocks.size(), 2u) << r.out;
  for (const char* needle : {"vid:pid          1A86:E429", "manufacturer     WCH", "report lengths   input 65, output 65, feature 65",
                             "report descriptor 33 bytes\n    06 00 FF 09 01 A1 01", "as a CH9329      accepted",
                             "as a CP2110      no: its identifiers are 1A86:E429, not 10C4:EA80"})
    EXPECT_NE(blocks[0].find(needle), std::string::npos) << needle << "\n" << blocks[0];
  for (const char* needle : {"vid:pid          10C4:EA80", "report lengths   input 64, output 64, feature 64",
                             "as a CH9329      no: its feature report length is 64, not 65", "as a CP2110      accepted"})
    EXPECT_NE(blocks[1].find(needle), std::string::npos) << needle << "\n" << blocks[1];
}

class CliProbeDeviceTest : public CliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CliProbeDeviceTest, RawReportsBecomeACaptureThatMonitorReplays) {
  const std::string demo = "--demo=" + GetParam();
  const auto listed = RunCliArgs({"probe", demo});
  const auto blocks = ProbeBlocks(listed.out);
  ASSERT_EQ(blocks.size(), 1u);
  // The device path is the rest of the block's first line after the ten characters of "interface
  // ".
  const std::string path = blocks[0].substr(10, blocks[0].find('\n') - 10);
  auto r = RunCliArgs({"probe", demo, "--device", path, "--seconds", "2", "--period", "200", "--capture", Path("raw.bin")});
  ASSERT_EQ(r.code, 0) << r.out;
  // Time stamp, then the report in hex: a CH9329's starts with its count, a CP2110's with its ID.
  EXPECT_NE(r.out.find("raw input reports of"), std::string::npos);
  const std::string capture = ReadFile(Path("raw.bin"));
  // The raw capture must contain a frame start, which monitor then has to replay as one live
  // reading.
  ASSERT_NE(capture.find("\xAB\xCD"), std::string::npos) << "no frame start in the capture";
  auto replay = RunCliArgs({"monitor", "--capture", Path("raw.bin"), "--count", "1", "--period", "100"});
  EXPECT_EQ(replay.code, 0);
  EXPECT_EQ(LinesStartingWith(replay.out, "live").size(), 1u) << replay.out;
}

INSTANTIATE_TEST_SUITE_P(BothBridges, CliProbeDeviceTest, ::testing::Values("ch9329", "cp2110"));

TEST_F(CliTest, MonitorPrintsReadingsThroughTheWholeStackAndSavesTheLog) {
  // Both families go through the same monitor path; limits of -100,100 must pass every demo
  // reading, and the XML log converted to text must hold a header plus at least four rows.
  for (const char* model : {"--demo=ch9329", "--demo=cp2110"}) {
    SCOPED_TRACE(model);
    auto r = RunCliArgs({"monitor", model, "--count", "4", "--period", "40", "--limits", "-100,100", "--log",
                  Path("m.xml")});
    EXPECT_EQ(r.code, 0) << r.out;
    auto live = LinesStartingWith(r.out, "live");
    EXPECT_EQ(live.size(), 4u) << r.out;
    for (const auto& l : live) EXPECT_NE(l.find(" Pass"), std::string::npos) << l;
    auto back = RunCliArgs({"convert", Path("m.xml"), Path("m.txt")});
    EXPECT_EQ(back.code, 0);
    EXPECT_GE(LinesStartingWith(ReadFile(Path("m.txt")), "").size(), 5u);
  }
}

TEST_F(CliTest, MonitorWithoutAMatchingBridgeSaysSo) {
  // A --device path that no bridge matches must give exit code 1 and the no-device message.
  auto r = RunCliArgs({"monitor", "--demo", "--device", "NO-SUCH-PATH", "--count", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("No device found.  Please ensure that you have proper USB connection."), std::string::npos);
}

// The packaging checks compare this line with the package's version, so it is the bare number.
TEST_F(CliTest, VersionAnswersAloneWhereverItStands) {
  // kVersion must be bare digits in major.minor.patch form.
  EXPECT_TRUE(std::regex_match(kVersion, std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)"))) << kVersion;
  // --version must win wherever it appears, alone or after a subcommand and its options, and print
  // only the program name and version.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"list", "--demo", "--version"}, {"replay", "--version"}}) {
    auto r = RunCliArgs(args);
    EXPECT_EQ(r.code, 0) << args[0];
    EXPECT_EQ(r.out, std::string("qm7310p-cli ") + kVersion + "\n") << args[0];
  }
}

}  // namespace
}  // namespace qm
