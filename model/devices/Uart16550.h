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
#include "model/machine/Device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  static constexpr uint64_t RegisterCount = 8;

  // The part's input clock, a 1.8432 MHz crystal, and its 16 samples a bit: a divisor of 1 runs
  // the line at 115200 baud.
  static constexpr uint64_t InputClockHz = 1843200;
  static constexpr uint64_t ClocksPerBit = 16;
  static constexpr uint64_t BaudClockHz = InputClockHz / ClocksPerBit;

  // The PC's first serial port, where a board puts it unless it says otherwise.
  static constexpr uint16_t Com1Base = 0x3F8;

  explicit Uart16550(uint16_t base = Com1Base);

  std::vector<Region*> Regions() override { return {&registers_}; }
  uint64_t Read(unsigned region, uint64_t reg, unsigned width) override;
  void Write(unsigned region, uint64_t reg, unsigned width, uint64_t value) override;
  const char* RegisterName(unsigned region, uint64_t reg, unsigned width,
                           bool write) const override;

  // A stuck transmitter never empties its holding register.
  void SetStuck(bool stuck) { stuck_ = stuck; }
  // An ideal transmitter takes no line time: both registers are empty at every read.
  void SetIdeal(bool ideal) { ideal_ = ideal; }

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
  uint8_t LineStatus();
  // Moves the holding register's byte on if the shift register freed up by now.
  void Shift();
  // A byte written to the holding register: it waits for the shift register, replaces a held
  // one, or is lost on a stuck line; an ideal line sends it at once.
  void Transmit(uint8_t byte);
  // At the line's own pace: straight into the shift register, or held behind it.
  void TransmitTimed(uint8_t byte);
  // A byte the transmitter took from the driver.
  void NoteWrite() {
    const uint64_t polls = lsrReads_ - lsrReadsAtByte_;
    mostPolls_ = polls > mostPolls_ ? polls : mostPolls_;
    lsrReadsAtByte_ = lsrReads_;
  }
  // The frame of a byte goes out after `idleNs` of idle line, to whatever the receiver makes of
  // it: in the receiver's own line format, to a receiver waiting for a start bit, the byte itself.
  void Frame(uint8_t byte, uint64_t idleNs) {
    if (ReceiverTakesAsIs(lcr_) && receiver_.Waiting()) {
      ++frames_;
      Put(byte);
    } else {
      Decode(byte, idleNs);
    }
  }
  // The two rare paths below stay out of line: inlined, they give every byte's path a stack frame
  // of their own, about 12 instructions a byte (the bench's ideal boot: 3.7 M against 3.4 M).
  // A line format the receiver does not share: the far end makes of the frame what it can.
  [[gnu::noinline]] void Decode(uint8_t byte, uint64_t idleNs);
  // The far end received `byte`.
  void Put(uint8_t byte) {
    if (sent_ == room_) {
      Grow();
    }
    transmitted_[sent_++] = static_cast<char>(byte);
  }
  // More room for the received text.
  [[gnu::noinline]] void Grow();

  Region registers_;
  bool stuck_ = false;
  bool ideal_ = false;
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
  uint64_t lostBytes_ = 0;
  uint64_t frames_ = 0;
  // Not beside lsrReadsAtByte_: the two stores of every byte then stay two plain stores, which
  // the compiler would otherwise pack into a slower vector update.
  uint64_t mostPolls_ = 0;
  SerialReceiver receiver_;
  // The bytes taken are the first sent_ of room_; the room grows out of the path of every byte,
  // and is never cleared first: only what was sent is read.
  std::unique_ptr<char[]> transmitted_;
  size_t room_ = 0;
  size_t sent_ = 0;
};

} // namespace sim
