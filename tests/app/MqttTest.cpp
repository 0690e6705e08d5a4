// Publishing over MQTT against a real broker that the test starts on a loopback port: readings
// arrive in order, a broker restart loses no more than the queue's overflow, a broker that never
// answers costs the caller nothing but the readings that overflow.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/mqtt/MqttPublisher.h"

extern char** environ;

namespace qm::mqtt {
namespace {

using namespace std::chrono_literals;

// A TCP port on 127.0.0.1 that was free a moment ago; `listening` keeps it (listening, never accepting).
int LoopbackPort(int* listening = nullptr) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  if (listening) {
    ::listen(s, 16);
    *listening = s;
  } else {
    ::close(s);
  }
  return ntohs(a.sin_port);
}

template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// mosquitto on 127.0.0.1 only, started and stopped by the test.
class TBroker {
 public:
  explicit TBroker(int port) : port_(port) {
    dir_ = std::filesystem::temp_directory_path() / ("qm-mqtt-" + std::to_string(::getpid()) + "-" + std::to_string(port));
    std::filesystem::create_directories(dir_);
    // Started as root, the broker goes on as its own user, which must write its database here.
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    // Persistent: a restart keeps the subscriber's session, so it misses nothing while it reconnects.
    std::ofstream(dir_ / "mosquitto.conf") << "listener " << port << " 127.0.0.1\nallow_anonymous true\n"
                                           << "persistence true\npersistence_location " << dir_.string() << "/\n"
                                           << "max_queued_messages 0\n";  // the test's subscriber may lag behind
    Start();
  }
  ~TBroker() {
    Stop();
    std::filesystem::remove_all(dir_);
  }
  void Start() {
    const std::string conf = (dir_ / "mosquitto.conf").string();
    const char* argv[] = {"mosquitto", "-c", conf.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawnp(&pid_, "mosquitto", &actions, nullptr, const_cast<char**>(argv), environ), 0)
        << "mosquitto is not installed (scripts/install-deps.sh)";
    posix_spawn_file_actions_destroy(&actions);
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int Port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
  std::filesystem::path dir_;
};

// A subscriber to <prefix>/# with a session the broker keeps, connected again whenever the broker
// comes back.
class TSubscriber {
 public:
  TSubscriber(int port, std::string prefix) : prefix_(std::move(prefix)) {
    mosquitto_lib_init();
    static int count = 0;
    mosq_ = mosquitto_new(("qm-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count)).c_str(), false, this);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
      auto* s = static_cast<TSubscriber*>(self);
      if (rc == 0) mosquitto_subscribe(m, nullptr, (s->prefix_ + "/#").c_str(), 1);
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard lock(s->m_);
      ++s->subscriptions_;
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* msg) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard lock(s->m_);
      s->messages_.push_back({msg->topic, std::string(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen))});
    });
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    for (int i = 0; i < 200 && mosquitto_connect(mosq_, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS; ++i)
      std::this_thread::sleep_for(25ms);
    mosquitto_loop_start(mosq_);
  }
  ~TSubscriber() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
  }
  int Subscriptions() {
    std::lock_guard lock(m_);
    return subscriptions_;
  }
  // The payloads of one topic (below the prefix), in arrival order.
  std::vector<std::string> Payloads(const std::string& topic) {
    std::lock_guard lock(m_);
    std::vector<std::string> out;
    for (const auto& [t, p] : messages_)
      if (t == prefix_ + "/" + topic) out.push_back(p);
    return out;
  }

 private:
  std::string prefix_;
  mosquitto* mosq_;
  std::mutex m_;
  int subscriptions_ = 0;
  std::vector<std::pair<std::string, std::string>> messages_;
};

std::string Reading(int i) { return "{\"seq\":" + std::to_string(i) + "}"; }
int Seq(const std::string& json) { return std::stoi(json.substr(7)); }

TEST(MqttTest, ReadingsArriveInOrderAndTheStatusIsRetainedWithOfflineAtTheEnd) {
  TBroker broker(LoopbackPort());
  TSubscriber subscriber(broker.Port(), "meter");
  ASSERT_TRUE(WaitFor([&] { return subscriber.Subscriptions() == 1; }));
  {
    TPublisher publisher({.Host = "127.0.0.1", .Port = static_cast<std::uint16_t>(broker.Port()), .Prefix = "meter"});
    publisher.PublishStatus(kConnected);
    ASSERT_TRUE(WaitFor([&] { return publisher.Connected(); })) << publisher.LastError();
    for (int i = 0; i < 3000; ++i) publisher.PublishReading(Reading(i));
    ASSERT_TRUE(WaitFor([&] { return subscriber.Payloads("reading").size() >= 3000; }))
        << subscriber.Payloads("reading").size() << " received, " << publisher.Published() << " acknowledged, " << publisher.Queued() << " queued " << publisher.LastError();
    EXPECT_EQ(publisher.Dropped(), 0u);
    EXPECT_TRUE(WaitFor([&] { return publisher.Published() == 3000u; }));  // the last acknowledgements
  }
  const auto readings = subscriber.Payloads("reading");
  ASSERT_EQ(readings.size(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(readings[static_cast<std::size_t>(i)], Reading(i));
  ASSERT_TRUE(WaitFor([&] { return subscriber.Payloads("status").size() >= 2; }));
  EXPECT_EQ(subscriber.Payloads("status").front(), kConnected);
  EXPECT_EQ(subscriber.Payloads("status").back(), kOffline);
  // Retained: a subscriber that comes later learns the state at once.
  TSubscriber late(broker.Port(), "meter");
  ASSERT_TRUE(WaitFor([&] { return !late.Payloads("status").empty(); }));
  EXPECT_EQ(late.Payloads("status").back(), kOffline);
}

TEST(MqttTest, ABrokerRestartLosesNoMoreThanTheQueueOverflowAndPublishingResumes) {
  TBroker broker(LoopbackPort());
  auto subscriber = std::make_unique<TSubscriber>(broker.Port(), "m");
  ASSERT_TRUE(WaitFor([&] { return subscriber->Subscriptions() == 1; }));
  TPublisher publisher({.Host = "127.0.0.1", .Port = static_cast<std::uint16_t>(broker.Port()), .Prefix = "m"},
                       {.QueueLimit = 100, .MinBackOff = 1000ms, .MaxBackOff = 1000ms});
  ASSERT_TRUE(WaitFor([&] { return publisher.Connected(); })) << publisher.LastError();
  int next = 0;
  for (; next < 500; ++next) {
    publisher.PublishReading(Reading(next));
    if (next % 50 == 49) {
      ASSERT_TRUE(WaitFor([&] { return publisher.Queued() == 0; }));  // within the queue
    }
  }
  ASSERT_TRUE(WaitFor([&] { return subscriber->Payloads("reading").size() >= 500; }));
  const auto before = subscriber->Payloads("reading");

  broker.Stop();
  ASSERT_TRUE(WaitFor([&] { return !publisher.Connected(); }));
  for (; next < 800; ++next) publisher.PublishReading(Reading(next));  // 200 more than the queue holds
  EXPECT_EQ(publisher.Dropped(), 200u);
  broker.Start();
  ASSERT_TRUE(WaitFor([&] { return publisher.Connected(); }));  // it comes back by itself
  ASSERT_TRUE(WaitFor([&] { return publisher.Queued() == 0; }));  // and sends what it kept
  for (; next < 1000; ++next) {
    publisher.PublishReading(Reading(next));
    if (next % 50 == 49) {
      ASSERT_TRUE(WaitFor([&] { return publisher.Queued() == 0; }));
    }
  }
  ASSERT_TRUE(WaitFor([&] {
    const auto after = subscriber->Payloads("reading");
    return !after.empty() && after.back() == Reading(999);
  }));
  // In order (a reading sent just before the broker went may come again), nothing lost but the
  // overflow: the 200 oldest of those published while it was down.
  std::vector<int> seen;
  for (const auto& p : before) seen.push_back(Seq(p));
  const auto all = subscriber->Payloads("reading");
  for (std::size_t i = before.size(); i < all.size(); ++i) {
    const int s = Seq(all[i]);
    if (s > seen.back()) seen.push_back(s);
    else EXPECT_GE(s, seen.back() - 64) << "out of order";
  }
  std::vector<int> expected;
  for (int i = 0; i < 1000; ++i)
    if (i < 500 || i >= 700) expected.push_back(i);
  std::string gaps;
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i] != seen[i - 1] + 1) gaps += " " + std::to_string(seen[i - 1]) + ".." + std::to_string(seen[i]);
  EXPECT_EQ(seen, expected) << "gaps:" << gaps << ", last " << seen.back();
  EXPECT_EQ(publisher.Dropped(), 200u);
  EXPECT_TRUE(publisher.Connected());
}

TEST(MqttTest, ABrokerThatNeverAnswersCostsTheCallerOnlyTheOverflow) {
  int silent = -1;
  const int port = LoopbackPort(&silent);  // accepts connections into its backlog, never answers
  {
    TPublisher publisher({.Host = "127.0.0.1", .Port = static_cast<std::uint16_t>(port), .Prefix = "x"},
                         {.QueueLimit = 50, .ConnAckTimeout = 300ms});
    for (int i = 0; i < 1000; ++i) publisher.PublishReading(Reading(i));
    EXPECT_EQ(publisher.Queued(), 50u);
    EXPECT_EQ(publisher.Dropped(), 950u);
    EXPECT_TRUE(WaitFor([&] { return publisher.LastError() == "the broker did not answer"; }));
    EXPECT_FALSE(publisher.Connected());
  }  // and it ends without waiting for the broker
  ::close(silent);
}

}  // namespace
}  // namespace qm::mqtt
