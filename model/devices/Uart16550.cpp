#include "model/devices/Uart16550.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

constexpr unsigned MinimumWordLength = 5;
constexpr uint64_t NsPerSecond = 1000000000;
constexpr uint64_t NeverNs = ~uint64_t{0};

} // namespace

Uart16550::Uart16550(uint16_t base) : registers_(Space::Io, base, RegisterCount, WidthsOf({1})) {}

// The line status and the holding register are what a sending driver touches for every byte:
// they are looked at first.
uint64_t Uart16550::Read(unsigned, uint64_t reg, unsigned) {
  if (reg == Lsr) {
    return LineStatus();
  }
  const bool dlab = (lcr_ & LcrDlab) != 0;
  switch (reg) {
  case Thr:
    return dlab ? divisor_ & 0xFF : 0;
  case Ier:
    return dlab ? divisor_ >> 8 : ier_;
  case Fcr:
    return 0x01; // no interrupt pending
  case Lcr:
    return lcr_;
  case Mcr:
    return mcr_;
  case Scr:
    return scr_;
  default:
    return 0;
  }
}

void Uart16550::Write(unsigned, uint64_t reg, unsigned, uint64_t value) {
  const auto byte = static_cast<uint8_t>(value);
  const bool dlab = (lcr_ & LcrDlab) != 0;
  if (reg == Thr && !dlab) {
    Transmit(byte);
    return;
  }
  switch (reg) {
  case Thr:
    divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | byte);
    break;
  case Ier:
    if (dlab) {
      divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (byte << 8));
    } else {
      ier_ = byte;
    }
    break;
  case Lcr:
    lcr_ = byte;
    break;
  case Mcr:
    mcr_ = byte;
    break;
  case Scr:
    scr_ = byte;
    break;
  default:
    break; // FIFO control and the status registers take nothing the model keeps
  }
}

uint8_t Uart16550::LineStatus() {
  ++lsrReads_;
  if (stuck_) {
    return 0;
  }
  if (ideal_) {
    return LsrThrEmpty | LsrTransmitterEmpty;
  }
  Shift();
  if (holdingFull_) {
    return 0;
  }
  return shiftEndNs_ <= NowNs() ? LsrThrEmpty | LsrTransmitterEmpty : LsrThrEmpty;
}

double Uart16550::BitsPerFrame() const {
  const unsigned dataBits = MinimumWordLength + (lcr_ & LcrWordLengthMask);
  double stopBits = 1;
  if ((lcr_ & LcrTwoStopBits) != 0) {
    stopBits = dataBits == MinimumWordLength ? 1.5 : 2;
  }
  const unsigned parityBits = (lcr_ & LcrParityEnable) != 0 ? 1 : 0;
  return 1 + dataBits + parityBits + stopBits;
}

uint64_t Uart16550::FrameNs() const {
  if (divisor_ == 0) {
    return NeverNs;
  }
  // In half bit times, for the one and a half stop bits of a 5-bit word.
  const auto halfBits = static_cast<uint64_t>(BitsPerFrame() * 2);
  return (halfBits * divisor_ * NsPerSecond + BaudClockHz) / (2 * BaudClockHz);
}

void Uart16550::Shift() {
  if (holdingFull_ && !stuck_ && shiftEndNs_ <= NowNs()) {
    // The shift register took the byte the moment it freed up, not when we looked: its frame
    // follows the last one without a gap.
    const uint64_t frame = FrameNs();
    shiftEndNs_ = frame == NeverNs ? NeverNs : shiftEndNs_ + frame;
    holdingFull_ = false;
    Frame(held_, 0);
  }
}

void Uart16550::Transmit(uint8_t byte) {
  Shift();
  if (stuck_) {
    ++lostBytes_;
    return;
  }
  NoteWrite();
  if (ideal_) {
    Frame(byte, 0);
  } else {
    TransmitTimed(byte);
  }
}

void Uart16550::TransmitTimed(uint8_t byte) {
  if (holdingFull_) {
    held_ = byte; // the held byte never reaches the shift register
    ++lostBytes_;
    return;
  }
  const uint64_t now = NowNs();
  if (shiftEndNs_ <= now) {
    const uint64_t frame = FrameNs();
    const uint64_t idle = now - shiftEndNs_;
    shiftEndNs_ = frame == NeverNs ? NeverNs : now + frame; // straight into the shift register
    Frame(byte, idle);
  } else {
    held_ = byte;
    holdingFull_ = true;
  }
}

void Uart16550::Decode(uint8_t byte, uint64_t idleNs) {
  ++frames_;
  // Idle time in half bit times; the line never idles long enough to matter when it never runs.
  const uint64_t halfBitNs = divisor_ == 0 ? 0 : divisor_ * NsPerSecond / (2 * BaudClockHz);
  const uint64_t idleHalfBits = halfBitNs == 0 ? 0 : idleNs / halfBitNs;
  std::string received;
  receiver_.Frame(byte, lcr_, idleHalfBits, received);
  for (const char c : received) {
    Put(static_cast<uint8_t>(c));
  }
}

std::string Uart16550::Transmitted() const {
  std::string text = sent_ == 0 ? std::string() : std::string(transmitted_.get(), sent_);
  const bool inStep = ReceiverTakesAsIs(lcr_) && receiver_.Waiting();
  if (holdingFull_ && !stuck_ && inStep) {
    text.push_back(static_cast<char>(held_));
  } else if (!inStep) {
    // What the far end will have once the held byte has left and the line has gone idle.
    SerialReceiver receiver = receiver_;
    if (holdingFull_ && !stuck_) {
      receiver.Frame(held_, lcr_, 0, text);
    }
    receiver.Idle(lcr_, text);
  }
  return text;
}

void Uart16550::Grow() {
  constexpr size_t FirstRoom = 32768; // a default boot's text fits
  const size_t room = room_ == 0 ? FirstRoom : room_ * 2;
  auto grown = std::make_unique_for_overwrite<char[]>(room);
  std::copy_n(transmitted_.get(), sent_, grown.get());
  transmitted_ = std::move(grown);
  room_ = room;
}

double Uart16550::BaudRate() const {
  return divisor_ == 0 ? 0 : static_cast<double>(BaudClockHz) / divisor_;
}

double Uart16550::TransmitSeconds() const {
  const double baud = BaudRate();
  return baud == 0 ? 0 : static_cast<double>(Frames()) * BitsPerFrame() / baud;
}

} // namespace sim

namespace sim {

const char* Uart16550::RegisterName(unsigned, uint64_t reg, unsigned, bool write) const {
  const bool dlab = (lcr_ & LcrDlab) != 0;
  switch (reg) {
  case Thr:
    return dlab ? "UART.DLL" : write ? "UART.THR" : "UART.RBR";
  case Ier:
    return dlab ? "UART.DLM" : "UART.IER";
  case Fcr:
    return write ? "UART.FCR" : "UART.IIR";
  case Lcr:
    return "UART.LCR";
  case Mcr:
    return "UART.MCR";
  case Lsr:
    return "UART.LSR";
  case Msr:
    return "UART.MSR";
  case Scr:
    return "UART.SCR";
  default:
    return nullptr;
  }
}

} // namespace sim
