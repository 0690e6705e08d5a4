// The UART side shared by the virtual bridge chips: a simulated serial line to the meter, driven at
// the chip's configured baud rate both ways, so a rate other than the meter's garbles the bytes as
// on a real line.
//
// Like a real chip, the bridge keeps what the line brings in a receive buffer of fixed size until
// the host reads it; bytes that come while the buffer is full are lost. A chip with a packet
// interval hands a packet to the host once the line has been idle that long (or the packet is
// full); one without hands over whatever it holds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/SerialLine.h"
#include "sim/VirtualHidInterface.h"

namespace qm::sim {

struct TUartBuffering {
  std::size_t rxCapacity = 0;                   // bytes the chip holds for the host
  std::chrono::milliseconds packetInterval{0};  // idle time that ends a packet; 0: none
};

class TVirtualUartBridge : public TVirtualHidInterface {
 public:
  // `line` is shared with whatever drives the far end (a simulated meter, a test); its host-bound
  // direction becomes this chip's receive buffer.
  TVirtualUartBridge(TVirtualIdentity identity, std::vector<std::uint8_t> reportDescriptor,
                     std::shared_ptr<TSerialLine> line, std::uint32_t baud, bool uartEnabled, TUartBuffering buffering);

  const std::shared_ptr<TSerialLine>& Line() const { return line_; }
  std::uint32_t Baud() const { return baud_; }
  bool UartEnabled() const { return enabled_; }
  const TUartBuffering& Buffering() const { return buffering_; }

  // Nothing is in flight at power-on: bytes either side sent while the bridge had no power are lost.
  void PowerOn() override;

 protected:
  void SetBaud(std::uint32_t baud) { baud_ = baud; }
  // Turning the UART on drops what arrived while it was off: the receiver was not listening.
  void SetUartEnabled(bool on);
  // Host data out to the meter; dropped while the UART is off.
  void Transmit(const std::uint8_t* data, std::size_t size);
  // Bytes from the meter: waits up to timeoutMs for a packet and takes it (at most `max` bytes).
  // Nothing arrives while the UART is off. -1 when aborted, 0 on time-out.
  int Receive(std::uint8_t* out, std::size_t max, int timeoutMs, const TAbortCheck& aborted);
  // The packet ready now (at most `max` bytes), or 0; never waits.
  std::size_t TakePacket(std::uint8_t* out, std::size_t max);

 private:
  std::shared_ptr<TSerialLine> line_;
  std::atomic<std::uint32_t> baud_;
  std::atomic<bool> enabled_;
  const TUartBuffering buffering_;
};

}  // namespace qm::sim
