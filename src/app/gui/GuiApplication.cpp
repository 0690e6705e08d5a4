/*
 * Starts the qm7310p desktop program. RunGui parses the options once before the QApplication
 * exists and once after, builds the optional simulated rig, and runs the main window. A normal run
 * uses a dialog prompt and a journal folder. Screenshot mode swaps in an unattended prompt,
 * records nothing, presses Connect itself, and uses timers to wait for readings or a finished
 * download, grab the chosen view as a PNG and quit. TApplication routes exceptions thrown inside
 * event handlers to whichever prompt SetErrorReport registered.
 */
#include "app/gui/GuiApplication.h"

#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/DemoRig.h"
#include "app/gui/GuiPrompt.h"
#include "app/gui/chart/ChartView.h"
#include "app/gui/MqttDialog.h"
#include "app/gui/uMySuper.h"
#include "app/gui/ufrmMain.h"
#include "QmVersion.h"

namespace qm::gui {

namespace {

// Printed to standard output for --help, and to standard error after a bad option.
constexpr const char* kUsage =
    "usage: qm7310p [--demo[=MODELS]] [--capture FILE] [--period MS] [--connect]\n"
    "               [--limits LOW,HIGH] [--journal-folder DIR]\n"
    "               [--screenshot FILE [--download] [--readings N]\n"
    "               [--view window|chart-zoom|chart-time|preview|mqtt]] [--version]\n"
    "  --demo[=MODELS]   plug simulated bridges with a simulated meter each (cp2110, ch9329,\n"
    "                    comma-separated; plain --demo is one CP2110)\n"
    "  --capture FILE    plug a simulated CP2110 that plays a raw capture as its meter\n"
    "  --period MS       frame period of the simulated meters (10 to 60000, default 500)\n"
    "  --connect         press \"USB Connection\" at start\n"
    "  --screenshot FILE connect, wait for a few readings, save a PNG of the window and quit;\n"
    "                    with --download, after downloading the meter's memory instead;\n"
    "                    --readings N waits for N readings (6); --view takes the zoomed chart,\n"
    "                    the window with the chart on its time axis with two markers, the\n"
    "                    first page of the print preview or the MQTT dialog instead of the\n"
    "                    window\n"
    "  --limits LOW,HIGH type the two limits into the limits panel at start\n"
    "  --journal-folder DIR keep the journal of unsaved records in DIR instead of the user's\n"
    "                    data folder (a portable copy can keep it beside itself)\n"
    "  --version         print the program's version\n";

// The screenshot mode's prompt: nobody is there to answer, so confirmations are Yes and boxes
// are closed at once, each noted on standard error.
class TUnattendedPrompt : public IPrompt {
 public:
  void Information(const std::string& text) override { Note("info", text); }
  void Message(const std::string& text) override { Note("message", text); }
  bool Confirm(const std::string& text) override {
    Note("confirm (yes)", text);
    return true;
  }
  void ErrorReport(const std::string& text) override { Note("error", text); }
  // The file dialogs always answer as cancelled, so nothing is opened or saved through a dialog in
  // screenshot mode.
  std::optional<std::string> OpenFileName(const std::string&) override { return std::nullopt; }
  std::optional<std::string> SaveFileName(const std::string&, const std::string&, bool) override { return std::nullopt; }

 private:
  static void Note(const char* kind, const std::string& text) { std::fprintf(stderr, "[%s] %s\n", kind, text.c_str()); }
};

// Reads the whole file. It returns nullopt only when the file cannot be opened; an empty file
// gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Returns an empty string when Qt reports no writable data location. AppDataLocation depends on
// the application name, which RunGui sets before calling this.
std::string JournalFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (data.isEmpty()) return {};
  // The core takes 8-bit paths (the ANSI code page on Windows).
  return QFile::encodeName(data + QStringLiteral("/journal")).toStdString();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // An exception escaping an event handler is reported through the registered prompt and the
    // event counts as unhandled. Without a registered prompt the exception is dropped.
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (prompt_) prompt_->ErrorReport(e.what());
  } catch (...) {
    if (prompt_) prompt_->ErrorReport("Unknown error");
  }
  return false;
}

std::optional<TGuiOptions> ParseGuiOptions(const QStringList& arguments, QString& error) {
  TGuiOptions o;
  // Starts at 1 to skip the program name. The `value` lambda consumes the next argument by
  // advancing i, and fails when the option is the last argument.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    auto value = [&](QString& out) {
      if (i + 1 >= arguments.size()) {
        error = arg + QStringLiteral(" needs a value");
        return false;
      }
      out = arguments[++i];
      return true;
    };
    QString text;
    if (arg == QLatin1String("--demo")) {
      o.demo = "cp2110";
    } else if (arg.startsWith(QLatin1String("--demo="))) {
      // Everything after "--demo=" (7 characters) is the model list, which TDemoRig::ParseModels
      // checks later.
      o.demo = arg.mid(7).toStdString();
    } else if (arg == QLatin1String("--capture")) {
      if (!value(text)) return std::nullopt;
      o.capture = text.toStdString();
    } else if (arg == QLatin1String("--journal-folder")) {
      if (!value(text)) return std::nullopt;
      // The core takes 8-bit paths (the ANSI code page on Windows).
      o.journalFolder = QFile::encodeName(text).toStdString();
    } else if (arg == QLatin1String("--period")) {
      if (!value(text)) return std::nullopt;
      bool ok = false;
      unsigned ms = text.toUInt(&ok);
      // Both bounds are inclusive: 10 and 60000 are accepted, while negative or non-numeric text
      // fails toUInt.
      if (!ok || ms < 10 || ms > 60000) {
        error = QStringLiteral("--period takes 10 to 60000 ms");
        return std::nullopt;
      }
      o.periodMs = ms;
    } else if (arg == QLatin1String("--connect")) {
      o.connect = true;
    } else if (arg == QLatin1String("--screenshot")) {
      if (!value(text)) return std::nullopt;
      o.screenshot = text.toStdString();
    } else if (arg == QLatin1String("--download")) {
      o.screenshotDownload = true;
    } else if (arg == QLatin1String("--readings")) {
      if (!value(text)) return std::nullopt;
      bool ok = false;
      o.screenshotReadings = text.toInt(&ok);
      if (!ok || o.screenshotReadings < 1) {
        error = QStringLiteral("--readings takes a positive number");
        return std::nullopt;
      }
    } else if (arg == QLatin1String("--view")) {
      if (!value(text)) return std::nullopt;
      if (text != QLatin1String("window") && text != QLatin1String("chart-zoom") && text != QLatin1String("preview") &&
          text != QLatin1String("chart-time") && text != QLatin1String("mqtt")) {
        error = QStringLiteral("--view takes window, chart-zoom, chart-time, preview or mqtt");
        return std::nullopt;
      }
      o.screenshotView = text.toStdString();
    } else if (arg == QLatin1String("--limits")) {
      // Only the presence of a comma is checked here, unlike the CLI, which also takes a
      // semicolon. TypeLimits splits at the first comma.
      if (!value(text) || !text.contains(QLatin1Char(','))) {
        error = QStringLiteral("--limits takes LOW,HIGH");
        return std::nullopt;
      }
      o.limits = text.toStdString();
    } else if (arg == QLatin1String("--version")) {
      o.version = true;
    } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      // Returning nullopt with an empty error means help was asked for. Callers answer with the
      // usage on standard output and exit 0.
      error.clear();
      return std::nullopt;
    } else {
      error = QStringLiteral("unknown option ") + arg;
      return std::nullopt;
    }
  }
  // Checked after the loop, so the two options may come in either order.
  if (o.screenshotDownload && !o.screenshot) {
    error = QStringLiteral("--download goes with --screenshot");
    return std::nullopt;
  }
  return o;
}

namespace {

// Relies on the comma ParseGuiOptions required: "1.5,2.5" types "1.5" into edtCompLow and "2.5"
// into edtCompHigh. A missing edit is skipped.
void TypeLimits(TfrmMain& window, const std::string& limits) {
  const std::size_t comma = limits.find(',');
  if (auto* low = window.findChild<QLineEdit*>(QStringLiteral("edtCompLow")))
    low->setText(QString::fromStdString(limits.substr(0, comma)));
  if (auto* high = window.findChild<QLineEdit*>(QStringLiteral("edtCompHigh")))
    high->setText(QString::fromStdString(limits.substr(comma + 1)));
}

// Connects, waits for readings (or a finished download), saves the window as a PNG, quits.
void ScheduleScreenshot(TfrmMain& window, const TGuiOptions& o, int& exitCode) {
  // Shared pointers keep the counters and flags alive inside the lambdas, which run long after
  // this function has returned.
  auto readings = std::make_shared<int>(0);
  auto memory = std::make_shared<int>(0);
  auto requested = std::make_shared<bool>(false);
  auto done = std::make_shared<bool>(false);
  auto save = [&window, &exitCode, file = QString::fromStdString(*o.screenshot), view = o.screenshotView, done] {
    // `done` lets save run only once, although the reading handler and the poll timer may both
    // call it.
    if (*done) return;
    *done = true;
    // Let the last frame's changes paint before the picture is taken.
    QTimer::singleShot(200, &window, [&window, &exitCode, file, view] {
      auto write = [&exitCode, file](const QPixmap& picture) {
        exitCode = picture.save(file, "PNG") ? 0 : 1;
        if (exitCode) std::fprintf(stderr, "qm7310p: cannot write %s\n", qPrintable(file));
      };
      if (view == "chart-zoom") {
        // The hook replaces the zoom window's modal run. It shows the window at the main window's
        // size, lets it paint for 300 ms in a nested loop, grabs it, and returns 0.
        TfrmSuperContainer::RunModal = [&write](TfrmSuperContainer& zoom) {
          zoom.resize(TfrmMain::kWidth, TfrmMain::kHeight);
          zoom.show();
          QEventLoop settle;
          QTimer::singleShot(300, &settle, &QEventLoop::quit);
          settle.exec();
          write(zoom.grab());
          return 0;
        };
        window.btnFlyClick();
      } else if (view == "mqtt") {
        // Same hook pattern for the MQTT dialog, kept at the dialog's own size.
        TfrmMqtt::RunModal = [&write](TfrmMqtt& dialog) {
          dialog.show();
          QEventLoop settle;
          QTimer::singleShot(300, &settle, &QEventLoop::quit);
          settle.exec();
          write(dialog.grab());
          return 0;
        };
        window.mniMqttClick();
      } else if (view == "preview") {
        write(window.PreviewPicture());
      } else if (view == "chart-time") {
        // The whole log on the time axis, markers A and B set and the pointer between them.
        if (auto* toggle = window.findChild<QToolButton*>(QStringLiteral("btnTimeAxis"))) toggle->click();
        if (auto* chart = window.findChild<TChartView*>(QStringLiteral("Chart1"))) {
          const QRect plot = chart->PlotArea(chart->rect());
          // at(share) maps a fraction of the plot width to a point on the plot's vertical middle.
          // With plot left 100 and width 400, at(0.25) is x 200.
          auto at = [&plot](double share) {
            return QPoint(plot.left() + static_cast<int>(share * plot.width()), plot.center().y());
          };
          // Wheel at the middle, clicks at 25% and 60% for the two markers, and a hover at 45%,
          // between them.
          chart->WheelAt(at(0.5), -40);
          chart->ClickAt(at(0.25));
          chart->ClickAt(at(0.6));
          chart->HoverAt(at(0.45));
        }
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        write(window.grab());
      } else {
        write(window.grab());
      }
      window.close();
      // Ends the run even where another top-level window outlives the main one (seen under Wine).
      QCoreApplication::quit();
    });
  };
  window.Session().OnReadingDecoded.Add(
      [&window, &o, readings, memory, requested, save](TMeterSession::TReadingKind kind) {
        if (kind == TMeterSession::TReadingKind::Memory) ++*memory;
        // Counts live readings only: with --readings 6, the sixth live reading passes. A memory
        // record skips the count and passes at once.
        if (kind == TMeterSession::TReadingKind::Live && ++*readings < o.screenshotReadings) return;
        if (!o.screenshotDownload) {
          save();
        } else if (!*requested) {
          *requested = true;
          // Export is requested only once, and from a zero-delay timer, so it starts after the
          // current decoding callback has returned.
          QTimer::singleShot(0, &window, [&window] { window.btnExportDataClick(); });
        }
      });
  if (o.screenshotDownload) {
    // The end marker's box is closed at once by the unattended prompt; the curtain then reads
    // "Data transfer completed".
    auto* poll = new QTimer(&window);
    // Parented to the window, so it goes with it. Every 100 ms it checks that at least one memory
    // record arrived and that the caption reports completion.
    QObject::connect(poll, &QTimer::timeout, &window, [&window, memory, save] {
      if (*memory > 0 && window.Session().Protocol().LoadLogCaption() == "Data transfer completed") save();
    });
    poll->start(100);
  }
  // If no screenshot is taken within 120 s, the run ends with exit code 1.
  QTimer::singleShot(120000, &window, [&window, &exitCode] {
    std::fprintf(stderr, "qm7310p: no readings for the screenshot within 120 s\n");
    exitCode = 1;
    window.close();
    QCoreApplication::quit();
  });
}

}  // namespace

int RunGui(int argc, char** argv) {
  // --help and --version answer before the application object exists, which needs a display.
  // Anything this first look rejects may be one of Qt's own options: the second look, after Qt
  // took those out, decides.
  {
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    QString error;
    auto early = ParseGuiOptions(raw, error);
    // A nullopt result with an empty error is --help. Any early parse error is ignored here, since
    // the second parse decides.
    if (!early && error.isEmpty()) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (early && early->version) {
      std::printf("qm7310p %s\n", kVersion);
      return 0;
    }
  }

#ifdef Q_OS_LINUX
  // The desktop's own file dialogs through its portal, when the session has one and the user chose
  // no theme: the portal theme keeps the desktop's look and falls back to the toolkit's dialog.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME") && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
      !qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP"))
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
#endif
  // QApplication removes its own options from argc and argv here, so the second parse sees only
  // the program's options.
  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("RV512"));
  QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  // Wayland shells find the menu entry, and so the icon, by this name; X11 ones take the window's.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.qm7310p.link"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("qm7310p")));
  QString error;
  auto options = ParseGuiOptions(QApplication::arguments(), error);
  if (!options) {
    if (!error.isEmpty()) std::fprintf(stderr, "qm7310p: %s\n", qPrintable(error));
    std::fputs(kUsage, error.isEmpty() ? stdout : stderr);
    return error.isEmpty() ? 0 : 2;
  }
  const TGuiOptions& o = *options;
  if (o.version) {
    std::printf("qm7310p %s\n", kVersion);
    return 0;
  }

  std::unique_ptr<TDemoRig> demo;
  if (o.demo || o.capture) {
    std::vector<TBridgeModel> models;
    if (o.demo) {
      auto parsed = TDemoRig::ParseModels(*o.demo);
      if (!parsed) {
        std::fprintf(stderr, "qm7310p: --demo takes a comma list of cp2110 and ch9329\n");
        return 2;
      }
      models = *parsed;
    }
    std::optional<std::vector<std::uint8_t>> capture;
    // A bad model list or an unreadable capture stops the program with exit code 2 before any
    // window exists.
    if (o.capture && !(capture = ReadBytes(*o.capture))) {
      std::fprintf(stderr, "qm7310p: cannot read %s\n", o.capture->c_str());
      return 2;
    }
    demo = std::make_unique<TDemoRig>(models, o.periodMs, std::move(capture));
  }

  TGuiPrompt guiPrompt;
  TUnattendedPrompt unattended;
  // In screenshot mode the unattended prompt serves both the window and the error reports.
  IPrompt& prompt = o.screenshot ? static_cast<IPrompt&>(unattended) : guiPrompt;
  app.SetErrorReport(&prompt);
  int exitCode = 0;
  {
    TMainWindowOptions windowOptions;
    // The screenshot mode records nothing worth keeping.
    if (!o.screenshot) windowOptions.JournalFolder = o.journalFolder ? *o.journalFolder : JournalFolder();
    TfrmMain window(prompt, windowOptions);
    // guiPrompt is declared before the window, so it outlives the window; SetParent gives its
    // dialogs the window as parent.
    guiPrompt.SetParent(&window);
    if (demo)
      window.SetStatusNote(o.capture ? QStringLiteral("Simulated meter: playing a capture (no meter attached)")
                                     : QStringLiteral("Simulated meter (no meter attached)"));
    if (o.limits) TypeLimits(window, *o.limits);
    if (o.screenshot) ScheduleScreenshot(window, o, exitCode);
    window.show();
    // Zero-delay timers defer these steps until the event loop runs with the window shown.
    if (!o.screenshot) QTimer::singleShot(0, &window, [&window] { window.OfferJournals(); });
    if (o.connect || o.screenshot) {
      QTimer::singleShot(0, &window, [&window] {
        if (auto* button = window.findChild<QPushButton*>(QStringLiteral("btnConnect"))) button->click();
      });
    }
    int rc = app.exec();
    // In screenshot mode the exit code comes from the screenshot callbacks (0 when saved, 1 on a
    // write failure or the timeout), not from exec.
    if (!o.screenshot) exitCode = rc;
    // Unregistered before the window goes away; after this, exceptions thrown in handlers are
    // dropped.
    app.SetErrorReport(nullptr);
  }
  return exitCode;
}

}  // namespace qm::gui
