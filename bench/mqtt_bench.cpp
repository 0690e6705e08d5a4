// MQTT publishing: the readings a second the publisher gets acknowledged by a local broker (far
// above the meter's 27), and what publishing costs the read path while the broker is down: one
// chunk through the session with and without a publisher whose broker is gone.
//
//   mqtt_bench          (starts mosquitto on a free 127.0.0.1 port for the throughput case)
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/MeterSession.h"
#include "app/mqtt/SessionPublisher.h"
#include "sim/SimMeter.h"

extern char** environ;

namespace qm {
namespace {

int FreeLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

void BM_MqttReadingsPerSecond(benchmark::State& state) {
  const int port = FreeLoopbackPort();
  const auto conf = std::filesystem::temp_directory_path() / ("qm-mqtt-bench-" + std::to_string(::getpid()) + ".conf");
  std::ofstream(conf) << "listener " << port << " 127.0.0.1\nallow_anonymous true\n";
  const std::string confPath = conf.string();
  const char* argv[] = {"mosquitto", "-c", confPath.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "mosquitto", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    state.SkipWithError("mosquitto is not installed");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A reading's JSON as the session makes it (about 300 bytes).
  const std::string json =
      R"({"type":"reading","kind":"live","time":"2026-12-13T05:03:04+01:00","function":"PWRP","aux":"   ",)"
      R"("value":" 2.465","unit":"KW","sub1":" 229.9","sub1_unit":"V","sub2":" 12.40","sub2_unit":"A",)"
      R"("numeric":2.465,"annunciators":["WARN","APO","MEM","W"],"verdict":"Pass"})";
  const std::size_t n = 20000;
  mqtt::TPublisher publisher({.Host = "127.0.0.1", .Port = static_cast<std::uint16_t>(port), .Prefix = "bench"},
                             {.QueueLimit = n});
  while (!publisher.Connected()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::uint64_t done = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) publisher.PublishReading(json);
    done += n;
    while (publisher.Published() < done) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  state.counters["readings_per_s"] =
      benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["dropped"] = static_cast<double>(publisher.Dropped());
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::filesystem::remove(conf);
}
BENCHMARK(BM_MqttReadingsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One live frame through the session (decode, log, chart), with publishing to a broker that is
// down (nothing listens on the port) or without publishing.
void BM_ReadPathBrokerDown(benchmark::State& state) {
  const bool publishing = state.range(0) != 0;
  TSilentPrompt prompt;
  TMeterSession session(prompt);
  std::unique_ptr<mqtt::TSessionPublisher> publisher;
  if (publishing)
    publisher = std::make_unique<mqtt::TSessionPublisher>(
        session, mqtt::TTarget{.Host = "127.0.0.1", .Port = static_cast<std::uint16_t>(FreeLoopbackPort()), .Prefix = "b"});
  sim::TSimMeter meter;
  std::vector<std::vector<std::uint8_t>> frames;
  for (const auto& c : meter.Produce(500 * 200)) frames.push_back(c.bytes);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& f = frames[i++ % frames.size()];
    session.ReceiveData(f.data(), static_cast<std::int32_t>(f.size()));
  }
  state.SetLabel(publishing ? "publishing, broker down" : "no publishing");
  if (publisher) state.counters["dropped"] = static_cast<double>(publisher->Publisher().Dropped());
}
BENCHMARK(BM_ReadPathBrokerDown)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
