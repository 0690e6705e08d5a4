// A simulated UART line between a virtual bridge chip and a simulated meter. Each direction is a
// byte channel that remembers the baud rate every byte was sent at: a receiver set to another rate
// gets garbled bytes, as on a real line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace qm::sim {

class TByteChannel {
 public:
  using Clock = std::chrono::steady_clock;

  // Queues bytes sent at `baud`. Thread-safe; never blocks.
  void Send(const std::uint8_t* data, std::size_t size, std::uint32_t baud);
  // Takes up to `max` bytes, waiting up to `timeout` for the first one. Bytes sent at a rate other
  // than `baud` come out garbled. Returns the number of bytes taken (0 on time-out or when closed).
  std::size_t Receive(std::uint8_t* out, std::size_t max, std::chrono::milliseconds timeout, std::uint32_t baud);
  // The receiving chip's buffer: at most `bytes` wait (0: no limit); what comes while it is full
  // is lost, as the chip's receiver drops it.
  void SetCapacity(std::size_t bytes);
  std::size_t Dropped() const;
  // One packet for the host, never waiting: the bytes up to the first pause of at least
  // `interval` between two of them, at most `max`. While the last byte came less than `interval`
  // ago the packet may still grow, and nothing is taken (0). A zero interval takes what is there.
  std::size_t TakePacket(std::uint8_t* out, std::size_t max, std::uint32_t baud, std::chrono::milliseconds interval);
  // Bytes waiting to be received.
  std::size_t Pending() const;
  // Drops everything queued.
  void Purge();
  // Wakes every waiting receiver; later receives return at once with what is queued.
  void Close();
  void Reopen();

  // What a receiver at `receiverBaud` makes of a byte sent at `senderBaud`.
  static std::uint8_t Garble(std::uint8_t byte, std::uint32_t senderBaud, std::uint32_t receiverBaud);

 private:
  struct Item {
    std::uint8_t byte;
    std::uint32_t baud;
    Clock::time_point at;
  };
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> items_;
  std::size_t capacity_ = 0;
  std::size_t dropped_ = 0;
  bool closed_ = false;
};

// Both directions of one line. The line carries bytes without delay: its senders pace them (the
// meter's runner at 9600 baud), and its receivers model the chips' buffers.
struct TSerialLine {
  TByteChannel toHost;   // meter TX -> bridge RX
  TByteChannel toMeter;  // bridge TX -> meter RX
};

}  // namespace qm::sim
