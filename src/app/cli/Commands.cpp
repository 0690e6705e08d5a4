/*
 * Implements the qm7310p-cli commands. RunCli parses the arguments and dispatches to list, probe,
 * monitor, replay or convert, each of which returns the process exit code: 0 on success, 1 on
 * failure, 2 on bad usage, and 3 in monitor for a lost link or a watchdog stop. Commands that
 * decode meter data build a TMeterSession with a terminal prompt, apply --interval and --limits,
 * and attach a TReadingPrinter to the session's OnReadingDecoded event. Monitor runs on one
 * thread: it binds the main-thread queue, opens a bridge through TDeviceSelector, and then polls
 * that queue every 20 ms while advancing sampling, the journal and typed commands. Replay feeds a
 * capture file straight into the session in chunks instead of reading from a bridge.
 */
#include "app/cli/Commands.h"

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/DemoRig.h"
#include "app/MeterSession.h"
#include "app/ReadingJson.h"
#include "app/ReadingText.h"
#include "app/cli/CliOptions.h"
#include "app/mqtt/MqttTarget.h"
#ifdef QM_HAVE_MQTT
#include "app/mqtt/SessionPublisher.h"
#endif
#include "app/cli/Terminal.h"
#include "app/cli/TerminalPrompt.h"
#include "common/CodePage.h"
#include "common/FileIo.h"
#include "common/SystemLocale.h"
#include "devices/BridgeProbe.h"
#include "devices/MainThread.h"
#include "protocol/CommandTable.h"
#include "devices/uEnumerator.h"
#include "recording/LogFiles.h"
#include "recording/LogJournal.h"
#include "selector/frmDeviceSelect.h"
#include "selector/uDeviceSelector.h"
#include "QmVersion.h"

namespace qm::cli {

namespace {

// The signal handler below only stores into this atomic flag. The monitor loop polls it and does
// the actual shutdown work outside the handler.
std::atomic<bool> gInterrupted{false};
extern "C" void OnSignal(int) { gInterrupted = true; }

// Meter texts are bytes in the meter's code page: a UTF-8 terminal gets them converted, any other
// gets the bytes.
class TDisplayConverter {
 public:
  // PrepareUtf8Output decides once, at construction, whether output is UTF-8, and every later
  // conversion reuses that answer.
  TDisplayConverter() : utf8_(PrepareUtf8Output()) {}
  std::string operator()(const std::string& bytes) const { return utf8_ ? MeterTextToUtf8(bytes) : bytes; }

 private:
  bool utf8_ = false;
};

// An explicit decimalSeparator option wins over the system's separator.
std::string LocaleDecimalSeparator(const TCliOptions& o) {
  return o.decimalSeparator ? *o.decimalSeparator : SystemDecimalSeparator();
}

// Prints readings and memory records as the session decodes them, and counts them.
class TReadingPrinter {
 public:
  // Prints at most `limit` readings (all when absent); with `json`, one JSON object a line.
  TReadingPrinter(TMeterSession& session, std::FILE* out, bool showVerdict, std::optional<long> limit = {},
                  bool json = false)
      : session_(session), out_(out), showVerdict_(showVerdict), limit_(limit), json_(json) {
    // The callback captures `this`. Each command declares the printer after its session and keeps
    // both until the command returns.
    session_.OnReadingDecoded.Add([this](TMeterSession::TReadingKind kind) { Print(kind); });
  }
  // A note between the readings: "# text", or an event object.
  void Note(std::string_view event, const std::string& text) {
    // In JSON mode notes become event objects, so standard output stays one JSON object per line.
    if (json_)
      std::fprintf(out_, "%s\n", FormatEventJson(event, IsoLocalTimeNow(), text).c_str());
    else
      std::fprintf(out_, "# %s\n", text.c_str());
    std::fflush(out_);
  }
  // Only readings are counted, not notes, so the monitor's --count check compares against readings
  // alone.
  long Printed() const { return printed_; }
  // True once a memory record was decoded since the last call.
  bool TakeMemorySeen() { return std::exchange(memorySeen_, false); }

 private:
  void Print(TMeterSession::TReadingKind kind) {
    const bool live = kind == TMeterSession::TReadingKind::Live;
    // Memory records are flagged before the limit check, so the monitor loop still notices a
    // download after --count has been reached.
    if (!live) memorySeen_ = true;
    // With a limit of 3, the fourth and later readings are still decoded by the session, but they
    // are not printed and printed_ stays at 3.
    if (limit_ && printed_ >= *limit_) return;
    if (json_) {
      std::fprintf(out_, "%s\n", FormatReadingJson(session_, kind, IsoLocalTimeNow()).c_str());
      std::fflush(out_);
      ++printed_;
      return;
    }
    const TMeterProtocol& p = session_.Protocol();
    std::string line = convert_(FormatReadingLine(p.Reading(), p));
    // The verdict is added only to live readings, and only when showVerdict_ is set, which the
    // commands tie to --limits being given.
    if (live && showVerdict_)
      line += "  value=" + session_.Comparator().CurValueText() + " " + session_.Comparator().Caption();
    if (!live) line += "  " + std::string(p.LoadLogCaption());
    // "%-6s" pads the kind to six columns, so "live" rows and "memory" rows line up.
    std::fprintf(out_, "%-6s %s\n", live ? "live" : "memory", line.c_str());
    std::fflush(out_);
    ++printed_;
  }

  TMeterSession& session_;
  std::FILE* out_;
  bool showVerdict_;
  std::optional<long> limit_;
  bool json_;
  TDisplayConverter convert_;
  long printed_ = 0;
  bool memorySeen_ = false;
};

// Returns false with `error` set at the first option the session rejects. A true result from
// timerInputDelayTimer or from either Set...Text call counts as a rejection. An accepted interval
// is then switched on with cbIntervalClick(true).
bool ApplyRecordingOptions(const TCliOptions& o, TMeterSession& session, IPrompt& prompt, std::string& error) {
  if (o.interval) {
    if (session.Sampling().timerInputDelayTimer(*o.interval, prompt)) {
      error = "--interval: out of range";
      return false;
    }
    session.Sampling().cbIntervalClick(true);
  }
  if (o.limits) {
    const std::string& s = *o.limits;
    // The semicolon is looked for first so that a comma can serve as the decimal separator.
    // "1,5;2,5" gives low "1,5" and high "2,5", while "1.5,2.5" falls back to the comma and gives
    // "1.5" and "2.5".
    auto cut = s.find(';');
    if (cut == std::string::npos) cut = s.find(',');
    if (cut == std::string::npos) {
      error = "--limits takes LOW,HIGH";
      return false;
    }
    std::string low = s.substr(0, cut), high = s.substr(cut + 1);
    // The || stops at the first failure, so a rejected low limit leaves the high limit untouched.
    if (session.Comparator().SetLowText(low) || session.Comparator().SetHighText(high)) {
      error = "--limits: not a number: " + s;
      return false;
    }
  }
  return true;
}

// How the log's texts are displayed, for CSV files.
TCsvConventions CsvConventions(const TCliOptions& o) { return {LocaleDecimalSeparator(o), SystemTimeSeparator()}; }

// Without --log nothing is saved, and the result counts as success.
bool SaveLogIfAsked(const TCliOptions& o, TMeterSession& session, TTerminalPrompt& prompt) {
  if (!o.log) return true;
  return SaveLogFile(session.Log(), *o.log, prompt, CsvConventions(o));
}

// The terminal's device choice when several bridges are attached.
class TTerminalChooser : public IDeviceChooser {
 public:
  explicit TTerminalChooser(std::FILE* out) : out_(out) {}
  // Collects the paths of the requested model and, when the model may change, of the other model
  // too, so the list covers both bridge kinds. Without a terminal on standard input, it prints the
  // list and declines instead of waiting for an answer.
  std::optional<std::string> Choose(TDeviceSelector& selector, bool modelEnabled, TBridgeModel model) override {
    TDeviceSelectState state(selector, modelEnabled, model);
    std::vector<std::string> paths = state.Devices();
    if (modelEnabled) {
      state.ChangeModel(model == bmCH9329 ? bmCP2110 : bmCH9329);
      paths.insert(paths.end(), state.Devices().begin(), state.Devices().end());
    }
    if (!StdinIsTerminal()) {
      std::fprintf(out_, "Several bridges are attached; choose one with --device PATH:\n");
      for (const auto& p : paths) std::fprintf(out_, "  %s\n", p.c_str());
      return std::nullopt;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) std::fprintf(out_, "  [%zu] %s\n", i + 1, paths[i].c_str());
    std::fprintf(out_, "Bridge to open (number, empty to cancel): ");
    std::fflush(out_);
    std::string answer;
    std::getline(std::cin, answer);
    // atol yields 0 for empty or non-numeric input, which is below 1 and so cancels. The answer
    // "2" with three paths picks paths[1].
    long n = std::atol(answer.c_str());
    if (n < 1 || static_cast<std::size_t>(n) > paths.size()) return std::nullopt;
    return paths[static_cast<std::size_t>(n - 1)];
  }

 private:
  std::FILE* out_;
};

// Reads the whole file as bytes. It returns nullopt only when the file cannot be opened; an empty
// file gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns null with `error` left empty when neither --demo nor --capture is given, so callers tell
// failure from "no rig" by the error text. With only --capture, `models` stays empty and the rig
// gets just the capture.
std::unique_ptr<TDemoRig> MakeDemo(const TCliOptions& o, std::string& error) {
  if (!o.demo && !o.capture) return nullptr;
  std::vector<TBridgeModel> models;
  if (o.demo) {
    auto parsed = TDemoRig::ParseModels(*o.demo);
    if (!parsed) {
      error = "--demo takes a comma list of cp2110 and ch9329";
      return nullptr;
    }
    models = *parsed;
  }
  std::optional<std::vector<std::uint8_t>> capture;
  if (o.capture && !(capture = ReadBytes(*o.capture))) {
    error = "cannot read " + *o.capture;
    return nullptr;
  }
  return std::make_unique<TDemoRig>(models, o.periodMs, std::move(capture));
}

int RunList(const TCliOptions& o, std::FILE* out) {
  std::string error;
  // The rig is held in `demo` until the function returns, so whatever it provides is present while
  // the selector enumerates.
  auto demo = MakeDemo(o, error);
  if (!error.empty()) {
    std::fprintf(stderr, "qm7310p-cli: %s\n", error.c_str());
    return 2;
  }
  TDeviceSelector selector;
  // Tab-separated output with one line per interface, all CH9329 interfaces first, then CP2110.
  std::fprintf(out, "# model\tpath\tvid:pid\thardware id\tmanufacturer\tproduct\tserial\tfeature length\n");
  for (TBridgeModel model : {bmCH9329, bmCP2110}) {
    for (const auto& d : selector.EnumDevices(model)) {
      std::fprintf(out, "%s\t%s\t%04X:%04X\t%s\t%s\t%s\t%s\t%u\n", model == bmCH9329 ? "CH9329" : "CP2110",
                   d->DevicePath.c_str(), d->VID, d->PID, d->HardwareId.c_str(), d->Manufacturer.c_str(),
                   d->Product.c_str(), d->SerialNumber.c_str(), unsigned{d->FeatureReportLength});
    }
  }
  return 0;
}

// Lists every HID interface; with --device, also prints that bridge's raw input reports for
// --seconds (10 by default) and writes the UART bytes they carried to --capture FILE, a capture
// that `monitor --capture` replays.
int RunProbe(const TCliOptions& o, std::FILE* out) {
  std::string error;
  TCliOptions demoOptions = o;
  // For probe, --capture names the output file, so it is dropped before MakeDemo, which would
  // otherwise try to read it as a capture to play.
  demoOptions.capture.reset();  // here the file the probe writes, not one to play
  auto demo = MakeDemo(demoOptions, error);
  if (!error.empty()) {
    std::fprintf(stderr, "qm7310p-cli: %s\n", error.c_str());
    return 2;
  }
  TMainThread::Instance().BindToCurrentThread();
  TDeviceSelector defaults;
  const TBridgeIds ids{defaults.CH9329VID, defaults.CH9329PID, defaults.CP2110VID, defaults.CP2110PID};
  const std::vector<TProbedInterface> interfaces = ProbeInterfaces(ids);
  std::fprintf(out, "# %s, %zu HID interface(s)\n", kVersion, interfaces.size());
  std::fputs(FormatProbe(interfaces).c_str(), out);
  if (!o.device) return 0;

  // Both sides are upper-cased, so the path match ignores case. When several interfaces match, the
  // loop keeps the last one.
  const std::string wanted = TEnumerator::UpperCase(*o.device);
  const TProbedInterface* bridge = nullptr;
  for (const auto& p : interfaces)
    if (TEnumerator::UpperCase(p.Entry.Path) == wanted) bridge = &p;
  if (bridge == nullptr) {
    std::fprintf(stderr, "qm7310p-cli: no HID interface %s\n", o.device->c_str());
    return 1;
  }
  if (!bridge->AsCH9329 && !bridge->AsCP2110) {
    std::fprintf(stderr, "qm7310p-cli: %s is neither a CH9329 nor a CP2110 bridge\n", o.device->c_str());
    return 1;
  }
  // Here the --timeout value sets the capture length. Without it the probe reads for 10 s, and
  // without --capture it writes qm7310p-capture.bin.
  const long seconds = o.timeoutSeconds.value_or(10);
  const std::string captureFile = o.capture.value_or("qm7310p-capture.bin");
  std::fprintf(out, "# raw input reports of %s as a %s for %ld s (ms since the start, bytes as read)\n",
               bridge->Entry.Path.c_str(), bridge->AsCH9329 ? "CH9329" : "CP2110", seconds);
  std::vector<std::uint8_t> uart;
  std::size_t reports = 0;
  // The callback prints each report as it arrives, with its offset in ms from the start. Meanwhile
  // `uart` collects the UART payload that becomes the capture file.
  const bool opened = CaptureRawReports(
      *bridge, std::chrono::seconds(seconds),
      [&](std::chrono::milliseconds at, const std::uint8_t* data, std::size_t size) {
        std::fprintf(out, "%8lld  %s\n", static_cast<long long>(at.count()), Hex(data, size).c_str());
        std::fflush(out);
        ++reports;
      },
      uart);
  if (!opened) {
    std::fprintf(stderr, "qm7310p-cli: cannot open %s\n", hid::DescribeOpenFailure(hid::LastOpenFailure()).c_str());
    return 1;
  }
  // The file is truncated and written only after the bridge opened, so a bridge that cannot be
  // opened leaves an existing capture alone.
  std::ofstream capture(captureFile, std::ios::binary | std::ios::trunc);
  capture.write(reinterpret_cast<const char*>(uart.data()), static_cast<std::streamsize>(uart.size()));
  capture.close();
  // The stream state is checked after close, so a failure while flushing the bytes is caught too.
  if (!capture) {
    std::fprintf(stderr, "qm7310p-cli: cannot write %s\n", captureFile.c_str());
    return 1;
  }
  std::fprintf(out, "# %zu report(s), %zu UART byte(s) written to %s\n", reports, uart.size(), captureFile.c_str());
  return 0;
}

// Opens the bridge: the one named by --device, else as the selector chooses.
bool OpenBridge(const TCliOptions& o, TDeviceSelector& selector) {
  // Without --device the selector decides, asking the terminal chooser when it needs a choice.
  if (!o.device) return selector.Open();
  std::string wanted = TEnumerator::UpperCase(*o.device);
  for (TBridgeModel model : {bmCH9329, bmCP2110})
    for (const auto& d : selector.EnumDevices(model))
      if (d->DevicePath == wanted) return selector.OpenDevice(*d);
  return selector.OpenDevice({});  // not listed: the reason, if it was refused, is kept
}

int RunMonitor(const TCliOptions& o, std::FILE* out) {
  std::string error;
  std::optional<mqtt::TTarget> mqttTarget;
  if (o.mqtt) {
    // The URL is checked before anything else is set up, so a bad --mqtt fails fast with exit code
    // 2. In a build without MQTT, even a valid URL stops here.
    mqttTarget = mqtt::ParseUrl(*o.mqtt, error);
    if (!mqttTarget) {
      std::fprintf(stderr, "qm7310p-cli: --mqtt: %s\n", error.c_str());
      return 2;
    }
#ifndef QM_HAVE_MQTT
    std::fprintf(stderr, "qm7310p-cli: MQTT is not available in this build\n");
    return 2;
#endif
  }
  auto demo = MakeDemo(o, error);
  if (!error.empty()) {
    std::fprintf(stderr, "qm7310p-cli: %s\n", error.c_str());
    return 2;
  }
  TMainThread::Instance().BindToCurrentThread();
  // With --json, standard output carries JSON only: the boxes go to standard error.
  TTerminalPrompt prompt(o.json ? stderr : out, o.yes);
  // The session gets the display's decimal and time separators and the system's local-time source.
  TMeterSession session(prompt, {LocaleDecimalSeparator(o), SystemTimeSeparator(), SystemLocalTime});
  if (!ApplyRecordingOptions(o, session, prompt, error)) {
    std::fprintf(stderr, "qm7310p-cli: %s\n", error.c_str());
    return 2;
  }
  // Verdicts print only with --limits. The --count value caps printing and is also one of the
  // loop's stop conditions below.
  TReadingPrinter printer(session, out, o.limits.has_value(), o.count, o.json);
#ifdef QM_HAVE_MQTT
  // Publishing only queues: a slow or absent broker never holds up the readings.
  std::unique_ptr<mqtt::TSessionPublisher> publisher;
  if (mqttTarget) publisher = std::make_unique<mqtt::TSessionPublisher>(session, *mqttTarget);
#endif
  TDeviceSelector selector;
  TTerminalChooser chooser(out);
  // The selector keeps a pointer to this stack chooser, and the session keeps one to the selector.
  // That is why BindSelector(nullptr) and Close run before any return after a connection.
  selector.SetChooser(&chooser);
  session.BindSelector(&selector);

  // closedByUs separates our own Close at the end from an unplugged bridge. Only a disconnect that
  // arrives while it is false counts as a lost link.
  bool closedByUs = false, linkLost = false;
  session.OnDisconnected.Add([&] {
    if (!closedByUs) linkLost = true;
  });

  // The connect goes through OpenBridge, so --device is honoured. A failure whose reason text is
  // empty exits with 1 and prints nothing.
  if (!session.btnConnectClick([&](TDeviceSelector& s) { return OpenBridge(o, s); })) {
    if (!session.ConnectFailure().empty()) std::fprintf(stderr, "qm7310p-cli: %s\n", session.ConnectFailure().c_str());
    return 1;
  }
  // Once there is something to record (a failed connect leaves an earlier file alone), the
  // recording goes to disk as it grows: into the text file itself, or, for a data packet or a CSV
  // file, into a text journal beside it that `convert` turns into the file should the program not
  // get to write it at the end.
  std::unique_ptr<TLogJournal> journal;
  std::string logFile, journalFile;
  if (o.log) {
    // The extension of the name as saved picks the journal. "run.csv" is journalled to
    // "run.csv.journal", while a name with any other extension, such as "run.txt", is written in
    // place.
    logFile = SaveLogFileName(*o.log);
    const std::string ext = LogFileExtension(logFile);
    journalFile = ext == ".xml" || ext == ".csv" ? logFile + ".journal" : logFile;
    journal = TLogJournal::Start(journalFile, session.Log(), error);
    if (!journal) {
      std::fprintf(stderr, "qm7310p-cli: cannot record to %s\n", error.c_str());
      // The bridge is closed and unbound before this early return, since the selector and chooser
      // are about to go out of scope.
      selector.Close();
      session.BindSelector(nullptr);
      return 1;
    }
  }

  printer.Note("connected", "connected");
  // The --send codes go out in the order given, before any memory export.
  for (std::uint8_t code : o.send) session.Protocol().SendCommand(code);
  if (o.exportMemory) session.Protocol().btnExportDataClick();

  // The handlers are installed only now, so an interrupt while connecting still ends the process
  // the default way.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  // The first sample is due one period after the start.
  auto nextSample = start + std::chrono::milliseconds(session.Sampling().PeriodMs());
  int exitCode = 0;
  bool downloading = false;
  while (!gInterrupted) {
    // Runs queued main-thread work for up to 20 ms; this interval bounds how fast every check
    // below reacts.
    TMainThread::Instance().WaitAndProcess(std::chrono::milliseconds(20));
    auto now = Clock::now();
    if (journal) journal->Tick();
    // Exits are checked in this order: count, timeout, watchdog, lost link. The first two leave
    // exit code 0; the last two set 3.
    if (o.count && printer.Printed() >= *o.count) break;
    if (o.timeoutSeconds && now - start >= std::chrono::seconds(*o.timeoutSeconds)) break;
    if (session.CheckWatchdog(now)) {
      exitCode = 3;
      break;
    }
    if (linkLost) {
      printer.Note("link lost", "the bridge was unplugged: link closed");
      exitCode = 3;
      break;
    }
    // Without a user at the pause button, a finished download hands back to live readings.
    if (printer.TakeMemorySeen()) downloading = true;
    // The first memory record latches `downloading`, and the caption check ends it. In interactive
    // mode the user resumes by hand with "pause" instead.
    if (downloading && !o.interactive && session.Protocol().LoadLogCaption() == "Data transfer completed") {
      downloading = false;
      session.Protocol().btnPauseClick(false);
      printer.Note("download complete", "download complete: live readings resume");
    }
    if (session.Sampling().Enabled() && now >= nextSample) {
      session.timerIntervalTimer();
      // The next due time is advanced from the previous one, not from now, so the rate does not
      // drift. A late loop catches up by sampling once per iteration until nextSample passes now.
      nextSample += std::chrono::milliseconds(session.Sampling().PeriodMs());
    }
    if (o.interactive) {
      // Standard input that has ended with no line pending is treated like "quit".
      if (std::optional<std::string> typed = TakeTypedLine(); typed || StdinEnded()) {
        if (!typed || *typed == "quit" || *typed == "q") break;
        const std::string& line = *typed;
        if (line == "export") {
          session.Protocol().btnExportDataClick();
        } else if (line == "pause") {
          // The button's new state is the opposite of the current log mode, so each "pause" flips
          // it.
          bool pressed = !session.Protocol().LogMode();
          session.Protocol().btnPauseClick(pressed);
          printer.Note("log mode", pressed ? "Log Data Mode Disabled" : "Log Data Mode Enabled");
        } else if (auto code = CommandCodeFromText(line)) {
          printer.Note("command", "sent " + std::to_string(*code) + ": " +
                                      (session.Protocol().SendCommand(*code) ? "ok" : "failed"));
        } else if (!line.empty()) {
          printer.Note("error", "not a command: " + line);
        }
      }
    }
  }
  // Set before Close so that the disconnect this causes is not taken for a lost link.
  closedByUs = true;
  selector.Close();
  session.BindSelector(nullptr);
#ifdef QM_HAVE_MQTT
  if (publisher) {
    // What is queued gets a moment to reach a connected broker; then the count.
    mqtt::TPublisher& p = publisher->Publisher();
    // Waits at most 100 × 20 ms = 2 s, and stops sooner once the queue is empty or the broker is
    // disconnected.
    for (int i = 0; i < 100 && p.Queued() > 0 && p.Connected(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string note = "mqtt: " + std::to_string(p.Published()) + " readings published, " +
                       std::to_string(p.Dropped()) + " dropped, " + std::to_string(p.Queued()) + " not sent";
    if (!p.LastError().empty()) note += " (last problem: " + p.LastError() + ")";
    printer.Note("mqtt", note);
    publisher.reset();
  }
#endif
  if (journal) {
    // A failed Finish is reported but not fatal: the full save below still runs.
    const bool journalled = journal->Finish();
    if (!journalled) std::fprintf(stderr, "qm7310p-cli: %s: %s\n", journalFile.c_str(), journal->Error().c_str());
    journal.reset();
    // The whole file once more, written beside and renamed over the recording: the same bytes for
    // text, the packet for XML, the CSV file. The journal beside goes once the file is safe.
    if (!SaveLogFile(session.Log(), logFile, prompt, CsvConventions(o))) {
      // A failed save sets 1 but keeps an earlier 3 from a lost link or watchdog stop.
      exitCode = exitCode ? exitCode : 1;
    } else if (journalFile != logFile) {
      files::RemoveFile(journalFile);
    }
  }
  return exitCode;
}

int RunReplay(const TCliOptions& o, std::FILE* out) {
  if (o.files.size() != 1) {
    std::fprintf(stderr, "qm7310p-cli: replay takes one capture file\n%s", CliUsage());
    return 2;
  }
  auto read = ReadBytes(o.files[0]);
  if (!read) {
    std::fprintf(stderr, "qm7310p-cli: cannot read %s\n", o.files[0].c_str());
    return 1;
  }
  const std::vector<std::uint8_t>& bytes = *read;
  // The true argument is the same flag monitor takes from --yes.
  TTerminalPrompt prompt(out, true);
  TMeterSession session(prompt, {LocaleDecimalSeparator(o), SystemTimeSeparator(), SystemLocalTime});
  std::string error;
  if (!ApplyRecordingOptions(o, session, prompt, error)) {
    std::fprintf(stderr, "qm7310p-cli: %s\n", error.c_str());
    return 2;
  }
  TReadingPrinter printer(session, out, o.limits.has_value());
  // Feeds the capture in --chunk pieces, 35 bytes by default, so a 100-byte file goes in as 35, 35
  // and 30 bytes. Readings print during these calls as the session decodes them.
  for (std::size_t at = 0; at < bytes.size(); at += o.chunk) {
    std::size_t n = std::min(o.chunk, bytes.size() - at);
    session.ReceiveData(bytes.data() + at, static_cast<std::int32_t>(n));
  }
  return SaveLogIfAsked(o, session, prompt) ? 0 : 1;
}

int RunConvert(const TCliOptions& o, std::FILE* out) {
  if (o.files.size() != 2) {
    std::fprintf(stderr, "qm7310p-cli: convert takes IN and OUT\n%s", CliUsage());
    return 2;
  }
  TTerminalPrompt prompt(out, true);
  TReadingLog log;
  // Loading and saving use the same CSV conventions, so the separators read from IN are the ones
  // written to OUT.
  if (!LoadLogFile(o.files[0], log, true, prompt, CsvConventions(o))) return 1;
  return SaveLogFile(log, o.files[1], prompt, CsvConventions(o)) ? 0 : 1;
}

}  // namespace

int RunCli(int argc, char** argv, std::FILE* out) {
  // Adopts the environment's locale for the C library before anything is formatted.
  std::setlocale(LC_ALL, "");
  std::string error;
  auto options = ParseCli(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "qm7310p-cli: %s\n%s", error.c_str(), CliUsage());
    return 2;
  }
  const TCliOptions& o = *options;
  // Any std::exception from a command ends the run with exit code 1 and its message on standard
  // error.
  try {
    if (o.command == "help") {
      std::fputs(CliUsage(), out);
      return 0;
    }
    if (o.command == "version") {
      std::fprintf(out, "qm7310p-cli %s\n", kVersion);
      return 0;
    }
    if (o.command == "list") return RunList(o, out);
    if (o.command == "probe") return RunProbe(o, out);
    if (o.command == "monitor") return RunMonitor(o, out);
    if (o.command == "replay") return RunReplay(o, out);
    if (o.command == "convert") return RunConvert(o, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qm7310p-cli: %s\n", e.what());
    return 1;
  }
  // Reached only when no branch above matched the command.
  std::fprintf(stderr, "qm7310p-cli: unknown command %s\n%s", o.command.c_str(), CliUsage());
  return 2;
}

}  // namespace qm::cli
