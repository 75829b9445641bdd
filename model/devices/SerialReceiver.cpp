#include "model/devices/SerialReceiver.h"

#include <algorithm>
#include <bit>

namespace sim {

namespace {

constexpr unsigned MinimumWordLength = 5;
constexpr unsigned ReceivedDataBits = 8;
// Bit k of the frame (0 the start bit, 1 to 8 data, 9 the stop bit) is sampled at half bit
// 2k + 1 from the start bit's edge: the middle of the bit.
// More idle than a whole frame tells the receiver nothing more.
constexpr uint64_t IdleHalfBitsMost = 2 * (1 + ReceivedDataBits + 2);

} // namespace

void SerialReceiver::HalfBit(bool mark, std::string& received) {
  switch (state_) {
  case State::AwaitMark:
    if (mark) {
      state_ = State::Idle;
    }
    return;
  case State::Idle:
    if (!mark) {
      state_ = State::Receiving;
      halfBits_ = 0;
      data_ = 0;
      allSpace_ = true;
    }
    return;
  case State::Receiving:
    break;
  }
  ++halfBits_;
  if (halfBits_ % 2 == 0) {
    return; // a bit's edge, not its middle
  }
  allSpace_ = allSpace_ && !mark;
  const unsigned bit = halfBits_ / 2;
  if (bit == 0) {
    if (mark) {
      state_ = State::Idle; // a glitch, not a start bit
    }
    return;
  }
  if (bit <= ReceivedDataBits) {
    data_ |= (mark ? 1u : 0u) << (bit - 1);
    return;
  }
  received.push_back(static_cast<char>(data_));
  if (mark) {
    state_ = State::Idle;
  } else if (allSpace_) {
    ++breaks_;
    state_ = State::AwaitMark;
  } else {
    // The space where the stop bit should be is taken for the next start bit, sampled already.
    ++framingErrors_;
    halfBits_ = 1;
    data_ = 0;
    allSpace_ = true;
  }
}

void SerialReceiver::Idle(uint8_t lcr, std::string& received) {
  for (uint64_t i = 0; i < IdleHalfBitsMost; ++i) {
    HalfBit((lcr & LcrBreak) == 0, received);
  }
}

void SerialReceiver::Frame(uint8_t byte, uint8_t lcr, uint64_t idleHalfBits,
                           std::string& received) {
  const bool breakOn = (lcr & LcrBreak) != 0;
  const auto line = [&](bool mark, unsigned halfBits) {
    for (unsigned i = 0; i < halfBits; ++i) {
      HalfBit(mark && !breakOn, received);
    }
  };
  line(true, static_cast<unsigned>(std::min(idleHalfBits, IdleHalfBitsMost)));
  const unsigned dataBits = MinimumWordLength + (lcr & LcrWordLengthMask);
  const unsigned data = byte & ((1u << dataBits) - 1);
  line(false, 2); // start bit
  for (unsigned bit = 0; bit < dataBits; ++bit) {
    line(((data >> bit) & 1) != 0, 2);
  }
  if ((lcr & LcrParityEnable) != 0) {
    const bool even = (lcr & LcrEvenParity) != 0;
    // Even parity makes the ones even, odd parity odd; stick parity sends the select's inverse.
    const bool parity =
        (lcr & LcrStickParity) != 0 ? !even : (std::popcount(data) % 2 == 1) == even;
    line(parity, 2);
  }
  unsigned stopHalfBits = 2;
  if ((lcr & LcrTwoStopBits) != 0) {
    stopHalfBits = dataBits == MinimumWordLength ? 3 : 4;
  }
  line(true, stopHalfBits);
}

} // namespace sim
