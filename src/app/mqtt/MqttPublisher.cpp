#include "app/mqtt/MqttPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "common/FileIo.h"

namespace qm::mqtt {

namespace {

constexpr std::size_t kMaxInflight = 64;  // readings handed to the broker and not yet acknowledged
constexpr int kQos = 1;

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ErrorText(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::system_category().message(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

TPublisher::TPublisher(TTarget target, TOptions options)
    : target_(std::move(target)), options_(options), backOff_(options.MinBackOff) {
  InitLibrary();
  worker_ = std::thread([this] { Run(); });
}

TPublisher::~TPublisher() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void TPublisher::PublishReading(std::string json) {
  {
    std::lock_guard lock(m_);
    // Full: the oldest reading not yet handed to the broker makes room.
    if (queue_.size() >= options_.QueueLimit) {
      if (inflight_.size() < queue_.size()) {
        queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(inflight_.size()));
      } else {
        queue_.pop_back();  // every queued one is in flight: the newest one goes instead
        inflight_.pop_back();
      }
      ++dropped_;
    }
    queue_.push_back(std::move(json));
  }
  wake_.notify_one();
}

void TPublisher::PublishStatus(std::string_view state) {
  {
    std::lock_guard lock(m_);
    status_ = std::string(state);
    statusDirty_ = true;
  }
  wake_.notify_one();
}

std::uint64_t TPublisher::Dropped() const {
  std::lock_guard lock(m_);
  return dropped_;
}
std::uint64_t TPublisher::Published() const {
  std::lock_guard lock(m_);
  return published_;
}
std::size_t TPublisher::Queued() const {
  std::lock_guard lock(m_);
  return queue_.size();
}
bool TPublisher::Connected() const {
  std::lock_guard lock(m_);
  return connected_;
}
std::string TPublisher::LastError() const {
  std::lock_guard lock(m_);
  return lastError_;
}

void TPublisher::Acked(int mid) {
  std::lock_guard lock(m_);
  if (mid == statusMid_) {
    statusMid_ = -1;
    return;
  }
  for (auto& f : inflight_)
    if (f.mid == mid) f.acked = true;
  while (!inflight_.empty() && inflight_.front().acked) {
    inflight_.pop_front();
    queue_.pop_front();
    ++published_;
  }
}

// A fresh client for every connection: nothing of an old session is sent twice by the library;
// what was not acknowledged is still in the queue and goes again, in order.
bool TPublisher::Connect() {
  static std::atomic<unsigned> counter{0};
  const std::string id = "qm7310p-" + std::to_string(files::ProcessId()) + "-" + std::to_string(counter++);
  mosq_ = mosquitto_new(id.c_str(), true, this);
  if (!mosq_) {
    std::lock_guard lock(m_);
    lastError_ = "cannot create the MQTT client";
    return false;
  }
  mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) { static_cast<TPublisher*>(self)->connAck_ = rc; });
  mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) { static_cast<TPublisher*>(self)->Acked(mid); });
  const std::string statusTopic = target_.Prefix + "/status";
  mosquitto_will_set(mosq_, statusTopic.c_str(), static_cast<int>(kOffline.size()), kOffline.data(), kQos, true);
  if (!target_.User.empty())
    mosquitto_username_pw_set(mosq_, target_.User.c_str(), target_.Password.empty() ? nullptr : target_.Password.c_str());
  connAck_ = -1;
  // Without waiting in connect(): a host that does not answer would hold the thread (and the
  // program's end) for the system's TCP time-out.
  int rc = mosquitto_connect_async(mosq_, target_.Host.c_str(), target_.Port, options_.KeepAliveSeconds);
  const auto deadline = std::chrono::steady_clock::now() + options_.ConnAckTimeout;
  while (rc == MOSQ_ERR_SUCCESS && connAck_ < 0 && std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(m_);
      if (stop_) break;
    }
    rc = mosquitto_loop(mosq_, 100, 1);
  }
  std::lock_guard lock(m_);
  if (rc != MOSQ_ERR_SUCCESS || connAck_ != 0) {
    lastError_ = rc != MOSQ_ERR_SUCCESS ? ErrorText(rc)
                 : connAck_ < 0         ? "the broker did not answer"
                                        : mosquitto_connack_string(connAck_);
    return false;
  }
  connected_ = true;
  statusDirty_ = true;  // the broker learns the state anew (the will may have replaced it)
  inflight_.clear();    // sent again from the front of the queue
  statusMid_ = -1;
  backOff_ = options_.MinBackOff;
  return true;
}

void TPublisher::Drop() {
  if (mosq_) {
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
  }
  std::lock_guard lock(m_);
  connected_ = false;
  inflight_.clear();
}

void TPublisher::WaitBackOff() {
  std::unique_lock lock(m_);
  wake_.wait_for(lock, backOff_, [this] { return stop_; });
  backOff_ = std::min(backOff_ * 2, options_.MaxBackOff);
}

void TPublisher::Run() {
  const std::string readingTopic = target_.Prefix + "/reading";
  const std::string statusTopic = target_.Prefix + "/status";
  while (true) {
    {
      std::lock_guard lock(m_);
      if (stop_) break;
    }
    if (!mosq_) {
      if (!Connect()) {
        Drop();
        WaitBackOff();
        continue;
      }
    }
    int rc = MOSQ_ERR_SUCCESS;
    {
      std::lock_guard lock(m_);
      if (statusDirty_) {
        int mid = 0;
        rc = mosquitto_publish(mosq_, &mid, statusTopic.c_str(), static_cast<int>(status_.size()), status_.data(), kQos, true);
        statusDirty_ = false;
        statusMid_ = mid;
      }
      while (rc == MOSQ_ERR_SUCCESS && inflight_.size() < kMaxInflight && inflight_.size() < queue_.size()) {
        const std::string& json = queue_[inflight_.size()];
        int mid = 0;
        rc = mosquitto_publish(mosq_, &mid, readingTopic.c_str(), static_cast<int>(json.size()), json.data(), kQos, false);
        if (rc == MOSQ_ERR_SUCCESS) inflight_.push_back({mid, false});
      }
    }
    // Sends, receives the acknowledgements, keeps the connection alive; waits a little when idle.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop(mosq_, 20, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      {
        std::lock_guard lock(m_);
        lastError_ = ErrorText(rc);
      }
      Drop();
      WaitBackOff();
    }
  }
  if (mosq_) {
    // A clean end: the state says so, then the will is not needed.
    int mid = 0;
    if (mosquitto_publish(mosq_, &mid, statusTopic.c_str(), static_cast<int>(kOffline.size()), kOffline.data(), kQos,
                          true) == MOSQ_ERR_SUCCESS) {
      {
        std::lock_guard lock(m_);
        statusMid_ = mid;
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < deadline) {
        {
          std::lock_guard lock(m_);
          if (statusMid_ != mid) break;
        }
        if (mosquitto_loop(mosq_, 50, 1) != MOSQ_ERR_SUCCESS) break;
      }
    }
    mosquitto_disconnect(mosq_);
    mosquitto_loop(mosq_, 50, 1);
    Drop();
  }
}

}  // namespace qm::mqtt
