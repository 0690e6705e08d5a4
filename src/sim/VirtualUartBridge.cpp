/*
 * Carries a bridge chip's UART side over the shared serial line: both directions run at baud_, and
 * Transmit, TakePacket and Receive move bytes only while the UART is enabled, while PowerOn
 * empties both directions.
 */
#include "sim/VirtualUartBridge.h"

#include <utility>

namespace qm::sim {

TVirtualUartBridge::TVirtualUartBridge(TVirtualIdentity identity, std::vector<std::uint8_t> reportDescriptor,
                                       std::shared_ptr<TSerialLine> line, std::uint32_t baud, bool uartEnabled,
                                       TUartBuffering buffering)
    : TVirtualHidInterface(std::move(identity), std::move(reportDescriptor)),
      line_(line ? std::move(line) : std::make_shared<TSerialLine>()),
      baud_(baud),
      enabled_(uartEnabled),
      buffering_(buffering) {
  // line_ is never null here, because a null line was replaced by a fresh one above.
  line_->toHost.SetCapacity(buffering_.rxCapacity);
}

void TVirtualUartBridge::PowerOn() {
  line_->toHost.Purge();
  line_->toMeter.Purge();
}

void TVirtualUartBridge::SetUartEnabled(bool on) {
  // exchange makes the purge happen only on an off-to-on change, so enabling twice keeps what is
  // buffered.
  if (on && !enabled_.exchange(true)) line_->toHost.Purge();
  if (!on) enabled_ = false;
}

void TVirtualUartBridge::Transmit(const std::uint8_t* data, std::size_t size) {
  if (enabled_) line_->toMeter.Send(data, size, baud_);
}

std::size_t TVirtualUartBridge::TakePacket(std::uint8_t* out, std::size_t max) {
  return enabled_ ? line_->toHost.TakePacket(out, max, baud_, buffering_.packetInterval) : 0;
}

int TVirtualUartBridge::Receive(std::uint8_t* out, std::size_t max, int timeoutMs, const TAbortCheck& aborted) {
  return WaitInSlices(timeoutMs, aborted, [&](std::chrono::milliseconds) { return TakePacket(out, max); });
}

}  // namespace qm::sim
