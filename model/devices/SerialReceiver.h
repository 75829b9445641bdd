// The far end of the serial line: a 16550 receiver set to the line as the driver means it, 8 data
// bits and no parity, checking one stop bit (the part checks only the first, so two stop bits
// read as one and an idle line), at the transmitter's own rate. It sees the frames the UART
// shifts out in the line format the driver programmed (data bits, parity, stop bits, break), half
// a bit time at a time, and samples each bit in its middle. So a wrong line setting changes the
// received text as it would on a real terminal: a 7-bit word takes its first stop bit for bit 7,
// a parity bit stands where the stop bit should be, a break holds the line at space. A frame
// whose stop bit reads space is a framing error: its byte is kept, as the part keeps it, and the
// receiver takes that space for the next start bit. A whole frame of space is a break: one zero
// byte, then nothing until the line returns to mark.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Line control bits the transmitter's frame follows.
constexpr uint8_t LcrWordLengthMask = 0x03; // data bits - 5
constexpr uint8_t LcrTwoStopBits = 0x04;    // one and a half with a 5-bit word
constexpr uint8_t LcrParityEnable = 0x08;
constexpr uint8_t LcrEvenParity = 0x10;
constexpr uint8_t LcrStickParity = 0x20;
constexpr uint8_t LcrBreak = 0x40;

// A frame in this line format reaches a receiver that waits for a start bit unchanged: 8 data
// bits, no parity, no break (one stop bit or two).
constexpr bool ReceiverTakesAsIs(uint8_t lcr) {
  return (lcr & LcrWordLengthMask) == LcrWordLengthMask && (lcr & LcrParityEnable) == 0 &&
         (lcr & LcrBreak) == 0;
}

class SerialReceiver {
public:
  // The line idles (at mark, or at space while break is on) for `idleHalfBits`, then carries the
  // frame of `byte` in line control `lcr`; what the receiver takes is appended to `received`.
  void Frame(uint8_t byte, uint8_t lcr, uint64_t idleHalfBits, std::string& received);
  // The line idles after the last frame (at mark, or at space while break is on) long enough
  // for a frame under way to end.
  void Idle(uint8_t lcr, std::string& received);
  // Waiting for a start bit on a line at mark: the next frame it sees is read whole.
  bool Waiting() const { return state_ == State::Idle; }
  uint64_t FramingErrors() const { return framingErrors_; }
  uint64_t Breaks() const { return breaks_; }

private:
  enum class State { Idle, Receiving, AwaitMark };
  void HalfBit(bool mark, std::string& received);

  State state_ = State::Idle;
  unsigned halfBits_ = 0; // since the start bit's falling edge
  unsigned data_ = 0;
  bool allSpace_ = true;
  uint64_t framingErrors_ = 0;
  uint64_t breaks_ = 0;
};

} // namespace sim
