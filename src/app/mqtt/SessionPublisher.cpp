/*
 * Connects a meter session's events to a TPublisher. Each decoded reading is formatted as JSON
 * with the local time and queued, and connect and disconnect events queue the matching link state.
 */
#include "app/mqtt/SessionPublisher.h"

#include "app/ReadingJson.h"

namespace qm::mqtt {

TSessionPublisher::TSessionPublisher(TMeterSession& session, TTarget target, TPublisher::TOptions options)
    : session_(session), publisher_(std::move(target), options) {
  // The current state is queued first, because the session may already be open before any
  // OnConnected fires.
  publisher_.PublishStatus(session_.IsOpen() ? kConnected : kDisconnected);
  decoded_ = session_.OnReadingDecoded.Add([this](TMeterSession::TReadingKind kind) {
    publisher_.PublishReading(FormatReadingJson(session_, kind, IsoLocalTimeNow()));
  });
  connected_ = session_.OnConnected.Add([this] { publisher_.PublishStatus(kConnected); });
  disconnected_ = session_.OnDisconnected.Add([this] { publisher_.PublishStatus(kDisconnected); });
}

// The handlers are removed in the body, which runs before publisher_ is destroyed, so no callback
// reaches a destroyed publisher.
TSessionPublisher::~TSessionPublisher() {
  session_.OnReadingDecoded.Remove(decoded_);
  session_.OnConnected.Remove(connected_);
  session_.OnDisconnected.Remove(disconnected_);
}

}  // namespace qm::mqtt
