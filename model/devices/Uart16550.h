// A 16550-compatible UART on I/O ports, FIFOs off as the driver leaves them: line control, the
// divisor latch behind DLAB, and a transmitter of one holding register and one shift register.
// A byte in the shift register leaves at the rate the divisor and line format give; the holding
// register hands its byte on when the shift register frees up. Line status shows THRE while the
// holding register is empty and TEMT while both are; a byte written over a full holding register
// replaces the one held there, as on the part with its FIFOs off, and the one replaced is lost
// and counted. An ideal UART sends every byte the moment it is written. What the UART sends is
// taken by a receiver at the far end (model/devices/SerialReceiver.h), so the captured text is
// what a terminal set to the intended line would show, whatever line format was programmed.
#pragma once

#include "model/devices/SerialReceiver.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

class Uart16550 : public Device {
public:
  static constexpr uint16_t Thr = 0; // receive buffer on read; divisor low while DLAB
  static constexpr uint16_t Ier = 1; // divisor high while DLAB
  static constexpr uint16_t Fcr = 2;
  static constexpr uint16_t Lcr = 3;
  static constexpr uint16_t Mcr = 4;
  static constexpr uint16_t Lsr = 5;
  static constexpr uint16_t Msr = 6;
  static constexpr uint16_t Scr = 7;
  static constexpr uint8_t LcrDlab = 0x80;
  static constexpr uint8_t LsrThrEmpty = 0x20;
  static constexpr uint8_t LsrTransmitterEmpty = 0x40;

  // At the port the build's settings send the text to, unless placed elsewhere.
  explicit Uart16550(uint16_t base = Settings::SerialPortBase) : base_(base) {}

  Decoding DecodingIn(Space space) const override {
    return space == Space::Io ? Decoding::Fixed : Decoding::None;
  }
  bool Decodes(Space space, uint64_t address, unsigned width) const override;
  uint64_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint64_t value) override;
  const char* RegisterName(Space space, uint64_t address, unsigned width,
                           bool write) const override;
  RegisterPort PortAt(Space space, uint64_t address, unsigned width) override;

  // A stuck transmitter never empties its holding register.
  void SetStuck(bool stuck) {
    stuck_ = stuck;
    Refresh();
  }
  // An ideal transmitter takes no line time: both registers are empty at every read.
  void SetIdeal(bool ideal) {
    ideal_ = ideal;
    Refresh();
  }

  // Every byte the far end received, in order: with the intended line format, every byte the
  // transmitter took (a byte still held counts, as it leaves once the shift register frees);
  // lost ones are not among them.
  std::string Transmitted() const;
  // Frames the line carried, the one still held included.
  uint64_t Frames() const { return frames_ + (holdingFull_ && !stuck_ ? 1 : 0); }
  const SerialReceiver& Receiver() const { return receiver_; }
  // Bytes lost: written to a stuck transmitter, or replaced in a full holding register.
  uint64_t LostBytes() const { return lostBytes_; }
  uint8_t LineControl() const { return lcr_; }
  uint16_t Divisor() const { return divisor_; }
  uint64_t LineStatusPolls() const { return lsrReads_; }
  // Line-status reads since the last byte was written: a driver that polls before each byte and
  // leaves none behind after a completed write has given up waiting when this is not zero.
  uint64_t PollsSinceLastByte() const { return lsrReads_ - lsrReadsAtByte_; }
  // The most line-status reads between two bytes taken (before the first, for the first).
  uint64_t MostPollsForAByte() const { return mostPolls_; }

  // The line as programmed: bit times per byte (start, data, parity, stop) and bits per second.
  double BitsPerFrame() const;
  double BaudRate() const;
  // One byte's time on the line as programmed, in ns; none with a divisor of zero, whose line
  // never runs.
  uint64_t FrameNs() const;
  // How long the captured bytes take on the wire, back to back.
  double TransmitSeconds() const;

private:
  // Moves the holding register's byte on if the shift register freed up by now.
  void Shift(uint64_t nowNs);
  // The paths marked noinline are the rare ones, kept out of line so the two that every byte
  // takes on an ideal line (a line-status read, a holding-register write) stay a few
  // instructions. Every other access, and those two on a line that is not ideal, go through these.
  [[gnu::noinline]] uint64_t ReadOther(uint64_t reg);
  [[gnu::noinline]] void WriteOther(uint64_t reg, uint8_t byte);
  // The line status and the holding register as ports of their own, which the machine calls once
  // it remembers their routes: what Read and Write do at those two addresses.
  static uint64_t ReadLineStatus(Device& device, uint64_t address);
  static void WriteHolding(Device& device, uint64_t address, uint64_t value);
  // The flags the per-byte paths test, from the state they summarise; called by everything that
  // changes that state (ideal, stuck, the holding register, line control, the receiver's state).
  // Each invariant, which SimUart16550's tests hold the flags to:
  //   atOnce_      == ideal_ && !stuck_: both registers read empty at every line-status read;
  //   inStep_      == the line format is the receiver's own and it waits for a start bit: a
  //                   frame reaches the capture unchanged, byte for byte;
  //   takesAtOnce_ == atOnce_ && inStep_ && the holding register is empty && DLAB is clear: a
  //                   write to +0 is a byte that leaves at once and arrives as written.
  void Refresh() {
    atOnce_ = ideal_ && !stuck_;
    inStep_ = ReceiverTakesAsIs(lcr_) && receiver_.Waiting();
    takesAtOnce_ = atOnce_ && inStep_ && !holdingFull_ && (lcr_ & LcrDlab) == 0;
  }
  // The line's own pace: a byte waits for the shift register, or replaces a held one.
  [[gnu::noinline]] void TransmitTimed(uint8_t byte);
  // A byte the transmitter took from the driver.
  void NoteWrite() {
    mostPolls_ = std::max(mostPolls_, lsrReads_ - lsrReadsAtByte_);
    lsrReadsAtByte_ = lsrReads_;
  }
  // The frame of a byte goes out, with inStep_ holding: the far end receives the byte itself.
  void Capture(uint8_t byte) {
    ++frames_;
    if (sent_ < room_) {
      transmitted_[sent_++] = static_cast<char>(byte);
    } else {
      Put(byte);
    }
  }
  // The frame of a byte goes out after `idleNs` of idle line, to whatever the receiver makes of it.
  void Frame(uint8_t byte, uint64_t idleNs) {
    if (inStep_) {
      Capture(byte);
    } else {
      Decode(byte, idleNs);
    }
  }
  [[gnu::noinline]] void Decode(uint8_t byte, uint64_t idleNs);
  [[gnu::noinline]] void Put(uint8_t byte);
  [[gnu::noinline]] uint8_t TimedLineStatus();

  uint16_t base_;
  bool stuck_ = false;
  bool ideal_ = false;
  bool atOnce_ = false;      // ideal and not stuck: both registers are empty at every read
  bool inStep_ = true;       // the receiver takes the next frame as it is
  bool takesAtOnce_ = false; // and a write now reaches the holding register: the byte leaves
  uint8_t lcr_ = 0x03;
  uint16_t divisor_ = 0x000C;
  uint8_t ier_ = 0;
  uint8_t mcr_ = 0;
  uint8_t scr_ = 0;
  bool holdingFull_ = false;
  uint8_t held_ = 0;
  uint64_t shiftEndNs_ = 0; // the shift register is busy until then
  uint64_t lsrReads_ = 0;
  uint64_t lsrReadsAtByte_ = 0; // lsrReads_ when the last byte was taken
  uint64_t mostPolls_ = 0;
  uint64_t lostBytes_ = 0;
  uint64_t frames_ = 0;
  SerialReceiver receiver_;
  // The bytes taken are the first sent_ of room_; the room grows out of the path of every byte,
  // and is never cleared first: only what was sent is read.
  std::unique_ptr<char[]> transmitted_;
  size_t room_ = 0;
  size_t sent_ = 0;
};

} // namespace sim
