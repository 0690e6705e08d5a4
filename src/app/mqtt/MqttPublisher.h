// Publishes readings to an MQTT broker without ever holding up the caller: Publish only queues
// (a bounded queue; when full the oldest reading is dropped and counted), and a thread of its own
// connects, publishes in order with QoS 1, and reconnects with a growing back-off when the broker
// goes. A reading stays queued until the broker acknowledged it, so a broker restart loses only
// what overflowed the queue meanwhile (and may repeat a few readings sent just before it went).
// The link state goes to <prefix>/status, retained, with "offline" as the last will.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/mqtt/MqttTarget.h"

struct mosquitto;

namespace qm::mqtt {

class TPublisher {
 public:
  struct TOptions {
    std::size_t QueueLimit = 10000;  // readings waiting for the broker (about six minutes at 27 a second)
    std::chrono::milliseconds MinBackOff{250};
    std::chrono::milliseconds MaxBackOff{15000};
    std::chrono::milliseconds ConnAckTimeout{5000};  // a broker that accepts but never answers
    int KeepAliveSeconds = 10;
  };

  TPublisher(TTarget target, TOptions options);
  explicit TPublisher(TTarget target) : TPublisher(std::move(target), TOptions{}) {}
  // Publishes "offline" (retained) when connected, disconnects and ends the thread.
  ~TPublisher();
  TPublisher(const TPublisher&) = delete;
  TPublisher& operator=(const TPublisher&) = delete;

  // Queues one reading (its JSON) for <prefix>/reading. Never blocks on the network.
  void PublishReading(std::string json);
  // The link state for <prefix>/status (retained): the latest one is sent, earlier ones not needed.
  void PublishStatus(std::string_view state);

  std::uint64_t Dropped() const;    // readings that overflowed the queue
  std::uint64_t Published() const;  // readings the broker acknowledged
  std::size_t Queued() const;       // readings waiting
  bool Connected() const;
  // The last connection problem (the library's or the system's text); empty when there was none.
  std::string LastError() const;

 private:
  struct TInflight {
    int mid;
    bool acked;
  };
  void Run();
  bool Connect();
  void Drop();
  void WaitBackOff();
  void Acked(int mid);

  const TTarget target_;
  const TOptions options_;
  mutable std::mutex m_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::deque<TInflight> inflight_;  // the front of queue_, handed to the broker
  std::string status_ = std::string(kDisconnected);
  bool statusDirty_ = true;
  int statusMid_ = -1;
  bool stop_ = false;
  bool connected_ = false;
  std::uint64_t dropped_ = 0;
  std::uint64_t published_ = 0;
  std::string lastError_;
  std::chrono::milliseconds backOff_;
  mosquitto* mosq_ = nullptr;  // the worker's only
  int connAck_ = -1;           // -1 waiting, else the CONNACK's code
  std::thread worker_;
};

}  // namespace qm::mqtt
