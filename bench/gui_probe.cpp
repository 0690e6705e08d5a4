// The window's figures as a plain program, so that they are measured in the Windows build too (under
// Wine), where Google Benchmark is not built:
//  - start: from main() (before the QApplication) to the window's first paint;
//  - one reading through the whole window (decode, LCD, comparator, grid, chart, repaint), median
//    and p99 in microseconds, with 1,000 and with 9,990,000 records held;
//  - the process's private memory with 9,990,000 records held and the window shown.
//
//   gui_probe [RECORDS...]     (default 1000 9990000); the platform is offscreen unless one is given
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GuiBenchSupport.h"
#include "ProcessMemory.h"
#include "app/gui/ufrmMain.h"
#include "common/Prompt.h"

namespace {

using TClock = std::chrono::steady_clock;

void RunEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Notes the first paint of a widget.
class TFirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      at = TClock::now();
    }
    return QObject::eventFilter(watched, event);
  }
  bool painted = false;
  TClock::time_point at;
};

void ReadingThroughTheWindow(std::int64_t records) {
  using namespace qm;
  TSilentPrompt prompt;
  gui::TfrmMain window(prompt, {.DecimalSeparator = "."});
  Prefill(window.Session(), records);
  window.show();
  const auto chunks = LiveChunksOfEveryFunction();
  RunEventLoopFor(100);
  std::vector<double> us;
  constexpr int kReadings = 3000;
  us.reserve(kReadings);
  for (int i = 0; i < kReadings; ++i) {
    const auto& chunk = chunks[static_cast<std::size_t>(i) % chunks.size()];
    const auto t0 = TClock::now();
    window.Session().ReceiveData(chunk.data(), static_cast<std::int32_t>(chunk.size()));
    QCoreApplication::processEvents();  // the update requests: paint into the backing store
    us.push_back(std::chrono::duration<double, std::micro>(TClock::now() - t0).count());
  }
  std::printf("reading through the window, %lld records held: median %.0f us, p99 %.0f us\n",
              static_cast<long long>(records), Percentile(us, 0.5), Percentile(us, 0.99));
  std::printf("private memory with %lld records held and the window shown: %.1f MB\n",
              static_cast<long long>(window.Session().Log().Count()), qm::PrivateBytes() / 1e6);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = TClock::now();
  bool platformGiven = false;
  for (int i = 1; i < argc; ++i) platformGiven = platformGiven || std::string_view(argv[i]) == "-platform";
  if (!platformGiven && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("pointer size %zu bytes, platform %s\n", sizeof(void*), qPrintable(QApplication::platformName()));
  {
    qm::TSilentPrompt prompt;
    qm::gui::TfrmMain window(prompt);
    TFirstPaint first;
    window.installEventFilter(&first);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!first.painted && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("start to first paint: %.0f ms\n", std::chrono::duration<double, std::milli>(first.at - start).count());
  }
  std::vector<std::int64_t> sizes;
  for (const QString& a : QCoreApplication::arguments().mid(1)) {
    bool ok = false;
    const qlonglong n = a.toLongLong(&ok);
    if (ok && n >= 0) sizes.push_back(n);
  }
  if (sizes.empty()) sizes = {1000, qm::kNearlyTenMillion};
  for (auto n : sizes) ReadingThroughTheWindow(n);
  return 0;
}
