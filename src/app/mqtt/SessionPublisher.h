// The session's readings and link state on their way to a broker: each decoded reading as its JSON
// (the same as `monitor --json` prints) to <prefix>/reading, the link state to <prefix>/status.
// Both front ends use this; it only queues, on the thread that decodes.
#pragma once

#include <memory>

#include "app/MeterSession.h"
#include "app/mqtt/MqttPublisher.h"

namespace qm::mqtt {

class TSessionPublisher {
 public:
  TSessionPublisher(TMeterSession& session, TTarget target, TPublisher::TOptions options = {});
  ~TSessionPublisher();
  TSessionPublisher(const TSessionPublisher&) = delete;
  TSessionPublisher& operator=(const TSessionPublisher&) = delete;

  TPublisher& Publisher() { return publisher_; }

 private:
  TMeterSession& session_;
  TPublisher publisher_;
  TMulticastEvent<TMeterSession::TReadingKind>::TToken decoded_;
  TMulticastEvent<>::TToken connected_, disconnected_;
};

}  // namespace qm::mqtt
