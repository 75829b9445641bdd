#include "model/devices/Uart16550.h"

#include "src/Library/Console/SerialPort.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

constexpr unsigned MinimumWordLength = 5;
constexpr uint64_t NsPerSecond = 1000000000;
constexpr uint64_t NeverNs = ~uint64_t{0};

} // namespace

bool Uart16550::Decodes(Space space, uint64_t address, unsigned width) const {
  return space == Space::Io && width == 1 && address >= base_ && address <= uint64_t{base_} + Scr;
}

// The line status and the holding register are what a sending driver touches for every byte. Once
// the machine has remembered their routes it calls their ports directly; Read and Write, for the
// accesses it has not, go there too.
uint64_t Uart16550::Read(Space, uint64_t address, unsigned) {
  const uint64_t reg = address - base_;
  return reg == Lsr ? ReadLineStatus(*this, address) : ReadOther(reg);
}

void Uart16550::Write(Space, uint64_t address, unsigned, uint64_t value) {
  const uint64_t reg = address - base_;
  if (reg == Thr) {
    WriteHolding(*this, address, value);
  } else {
    WriteOther(reg, static_cast<uint8_t>(value));
  }
}

RegisterPort Uart16550::PortAt(Space space, uint64_t address, unsigned width) {
  if (space != Space::Io || width != 1) {
    return {};
  }
  switch (address - base_) {
  case Lsr:
    return {ReadLineStatus, nullptr};
  case Thr:
    return {nullptr, WriteHolding};
  default:
    return {};
  }
}

// An ideal line answers before anything else is looked at.
uint64_t Uart16550::ReadLineStatus(Device& device, uint64_t /*address*/) {
  auto& uart = static_cast<Uart16550&>(device);
  if (uart.atOnce_) {
    ++uart.lsrReads_;
    return LsrThrEmpty | LsrTransmitterEmpty;
  }
  return uart.ReadOther(Lsr);
}

void Uart16550::WriteHolding(Device& device, uint64_t /*address*/, uint64_t value) {
  auto& uart = static_cast<Uart16550&>(device);
  const uint8_t byte = static_cast<uint8_t>(value);
  if (uart.takesAtOnce_) {
    uart.NoteWrite();
    uart.Capture(byte);
  } else {
    uart.WriteOther(Thr, byte);
  }
}

uint64_t Uart16550::ReadOther(uint64_t reg) {
  const bool dlab = (lcr_ & LcrDlab) != 0;
  switch (reg) {
  case Lsr: // a line that is stuck or takes time: ReadLineStatus answered an ideal one
    ++lsrReads_;
    return stuck_ ? 0 : TimedLineStatus();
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

void Uart16550::WriteOther(uint64_t reg, uint8_t byte) {
  const bool dlab = (lcr_ & LcrDlab) != 0;
  switch (reg) {
  case Thr:
    if (dlab) {
      divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | byte);
    } else {
      TransmitTimed(byte); // a line that takes time, or a byte the ideal line cannot take now
    }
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
  Refresh(); // the divisor latch may have moved in front of the holding register, or away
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
  return (halfBits * divisor_ * NsPerSecond + UartClockBaud) / (2 * UartClockBaud);
}

void Uart16550::Shift(uint64_t nowNs) {
  if (holdingFull_ && !stuck_ && shiftEndNs_ <= nowNs) {
    // The shift register took the byte the moment it freed up, not when we looked: its frame
    // follows the last one without a gap.
    const uint64_t frame = FrameNs();
    shiftEndNs_ = frame == NeverNs ? NeverNs : shiftEndNs_ + frame;
    holdingFull_ = false;
    Frame(held_, 0);
    Refresh();
  }
}

void Uart16550::TransmitTimed(uint8_t byte) {
  const uint64_t now = NowNs();
  Shift(now);
  if (stuck_) {
    ++lostBytes_;
    return;
  }
  NoteWrite();
  if (ideal_) {
    Frame(byte, 0);
    return;
  }
  if (holdingFull_) {
    held_ = byte; // the held byte never reaches the shift register
    ++lostBytes_;
    return;
  }
  if (shiftEndNs_ <= now) {
    const uint64_t frame = FrameNs();
    const uint64_t idle = now - shiftEndNs_;
    shiftEndNs_ = frame == NeverNs ? NeverNs : now + frame; // straight into the shift register
    Frame(byte, idle);
  } else {
    held_ = byte;
    holdingFull_ = true;
    Refresh();
  }
}

void Uart16550::Decode(uint8_t byte, uint64_t idleNs) {
  ++frames_;
  // Idle time in half bit times; the line never idles long enough to matter when it never runs.
  const uint64_t halfBitNs = divisor_ == 0 ? 0 : divisor_ * NsPerSecond / (2 * UartClockBaud);
  const uint64_t idleHalfBits = halfBitNs == 0 ? 0 : idleNs / halfBitNs;
  std::string received;
  receiver_.Frame(byte, lcr_, idleHalfBits, received);
  for (const char c : received) {
    Put(static_cast<uint8_t>(c));
  }
  Refresh();
}

std::string Uart16550::Transmitted() const {
  std::string text = sent_ == 0 ? std::string() : std::string(transmitted_.get(), sent_);
  if (holdingFull_ && !stuck_ && inStep_) {
    text.push_back(static_cast<char>(held_));
  } else if (!inStep_) {
    // What the far end will have once the held byte has left and the line has gone idle.
    SerialReceiver receiver = receiver_;
    if (holdingFull_ && !stuck_) {
      receiver.Frame(held_, lcr_, 0, text);
    }
    receiver.Idle(lcr_, text);
  }
  return text;
}

void Uart16550::Put(uint8_t byte) {
  if (sent_ < room_) {
    transmitted_[sent_++] = static_cast<char>(byte);
    return;
  }
  constexpr size_t FirstRoom = 32768; // a default boot's text fits
  const size_t room = room_ == 0 ? FirstRoom : room_ * 2;
  auto grown = std::make_unique_for_overwrite<char[]>(room);
  std::copy_n(transmitted_.get(), sent_, grown.get());
  transmitted_ = std::move(grown);
  room_ = room;
  transmitted_[sent_++] = static_cast<char>(byte);
}

uint8_t Uart16550::TimedLineStatus() {
  const uint64_t now = NowNs();
  Shift(now);
  if (holdingFull_) {
    return 0;
  }
  return shiftEndNs_ <= now ? LsrThrEmpty | LsrTransmitterEmpty : LsrThrEmpty;
}

double Uart16550::BaudRate() const {
  return divisor_ == 0 ? 0 : static_cast<double>(UartClockBaud) / divisor_;
}

double Uart16550::TransmitSeconds() const {
  const double baud = BaudRate();
  return baud == 0 ? 0 : static_cast<double>(Frames()) * BitsPerFrame() / baud;
}

} // namespace sim

namespace sim {

const char* Uart16550::RegisterName(Space, uint64_t address, unsigned, bool write) const {
  const bool dlab = (lcr_ & LcrDlab) != 0;
  switch (address - base_) {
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
