/*
 * Works out how long each x86-64 instruction is and uses that to step through code and pick out
 * five operations. InstructionLength consumes prefixes, opcode, ModRM, SIB, displacement and
 * immediate in encoding order, with the two opcode tables saying which of the last parts exist.
 * FindCpuSites calls it at each position and matches only where an instruction starts, so a byte
 * that merely looks like cli inside an immediate is not taken for one.
 */
#include "model/image/CpuSites.h"

namespace sim::image {

namespace {

enum Imm : uint8_t {
  None,
  Imm8,
  Imm16,
  ImmZ,  // 4 bytes, 2 with an operand-size prefix
  ImmV,  // as ImmZ, 8 with REX.W (mov r64, imm64)
  Imm24, // enter: 2 + 1
  Moffs, // an absolute address: 8 bytes, 4 with an address-size prefix
  Rel8,
  Rel32,
};

// What follows the opcode: whether a ModRM byte comes next, and which immediate ends the
// instruction.
struct Form {
  bool modrm;
  Imm imm;
};

// One-byte opcodes. Invalid ones in 64-bit mode decode as unknown.
Form OneByte(uint8_t op, bool& known) {
  known = true;
  if (op < 0x40) {
    // The arithmetic opcodes repeat in blocks of eight, so the low three bits give the form. 0x05
    // (add eax, imm32) has low bits 5, hence ImmZ and 5 bytes in all.
    switch (op & 7) {
    case 0:
    case 1:
    case 2:
    case 3:
      return {true, None};
    case 4:
      return {false, Imm8};
    case 5:
      return {false, ImmZ};
    default:
      known = false; // segment pushes, BCD adjustments, prefixes handled before
      return {false, None};
    }
  }
  if (op >= 0x50 && op <= 0x5F) {
    return {false, None};
  }
  if (op >= 0x70 && op <= 0x7F) {
    return {false, Rel8};
  }
  if (op >= 0x84 && op <= 0x8F) {
    return {true, None};
  }
  if (op >= 0x90 && op <= 0x9F) {
    // 0x9A, the far call with a direct address, does not exist in 64-bit mode.
    known = op != 0x9A;
    return {false, None};
  }
  if (op >= 0xB0 && op <= 0xB7) {
    return {false, Imm8};
  }
  if (op >= 0xB8 && op <= 0xBF) {
    return {false, ImmV};
  }
  if (op >= 0xD8 && op <= 0xDF) {
    return {true, None};
  }
  switch (op) {
  case 0x63:
    return {true, None};
  case 0x68:
    return {false, ImmZ};
  case 0x69:
    return {true, ImmZ};
  case 0x6A:
    return {false, Imm8};
  case 0x6B:
    return {true, Imm8};
  case 0x6C:
  case 0x6D:
  case 0x6E:
  case 0x6F:
    return {false, None};
  case 0x80:
  case 0x83:
    return {true, Imm8};
  case 0x81:
    return {true, ImmZ};
  case 0xA0:
  case 0xA1:
  case 0xA2:
  case 0xA3:
    return {false, Moffs};
  case 0xA8:
    return {false, Imm8};
  case 0xA9:
    return {false, ImmZ};
  case 0xC0:
  case 0xC1:
  case 0xC6:
    return {true, Imm8};
  case 0xC7:
    return {true, ImmZ};
  case 0xC2:
  case 0xCA:
    return {false, Imm16};
  case 0xC8:
    return {false, Imm24};
  case 0xCD:
  case 0xE4:
  case 0xE5:
  case 0xE6:
  case 0xE7:
    return {false, Imm8};
  case 0xD0:
  case 0xD1:
  case 0xD2:
  case 0xD3:
  case 0xF6: // test takes an immediate too: added by the caller
  case 0xF7:
  case 0xFE:
  case 0xFF:
    return {true, None};
  case 0xE0:
  case 0xE1:
  case 0xE2:
  case 0xE3:
  case 0xEB:
    return {false, Rel8};
  case 0xE8:
  case 0xE9:
    return {false, Rel32};
  case 0xA4:
  case 0xA5:
  case 0xA6:
  case 0xA7:
  case 0xAA:
  case 0xAB:
  case 0xAC:
  case 0xAD:
  case 0xAE:
  case 0xAF:
  case 0xC3:
  case 0xC9:
  case 0xCB:
  case 0xCC:
  case 0xCF:
  case 0xD7:
  case 0xEC:
  case 0xED:
  case 0xEE:
  case 0xEF:
  case 0xF1:
  case 0xF4:
  case 0xF5:
  case 0xF8:
  case 0xF9:
  case 0xFA:
  case 0xFB:
  case 0xFC:
  case 0xFD:
    return {false, None};
  // The VEX lead bytes 0xC4 and 0xC5 end up here, as do the opcodes that 64-bit mode dropped.
  default:
    known = false;
    return {false, None};
  }
}

// Two-byte opcodes (after 0F); 0F 38 and 0F 3A are handled by the caller.
Form TwoByte(uint8_t op, bool& known) {
  known = true;
  if (op >= 0x80 && op <= 0x8F) {
    return {false, Rel32};
  }
  if (op >= 0xC8 && op <= 0xCF) {
    return {false, None}; // bswap
  }
  switch (op) {
  case 0x05:
  case 0x06:
  case 0x07:
  case 0x08:
  case 0x09:
  case 0x0B:
  case 0x0E:
  case 0x30:
  case 0x31:
  case 0x32:
  case 0x33:
  case 0x34:
  case 0x35:
  case 0x37:
  case 0x77:
  case 0xA0:
  case 0xA1:
  case 0xA2:
  case 0xA8:
  case 0xA9:
  case 0xAA:
    return {false, None};
  case 0x70:
  case 0x71:
  case 0x72:
  case 0x73:
  case 0xA4:
  case 0xAC:
  case 0xBA:
  case 0xC2:
  case 0xC4:
  case 0xC5:
  case 0xC6:
    return {true, Imm8};
  case 0x04:
  case 0x0A:
  case 0x0C:
  case 0x0F: // 3DNow!, never in a build for this CPU
  case 0x24:
  case 0x25:
  case 0x26:
  case 0x27:
  case 0x36:
  case 0x39:
  case 0x3B:
  case 0x3C:
  case 0x3D:
  case 0x3E:
  case 0x3F:
  case 0xFF:
    known = false;
    return {false, None};
  default:
    return {true, None};
  }
}

bool IsLegacyPrefix(uint8_t byte) {
  switch (byte) {
  case 0x26:
  case 0x2E:
  case 0x36:
  case 0x3E:
  case 0x64:
  case 0x65:
  case 0x66:
  case 0x67:
  case 0xF0:
  case 0xF2:
  case 0xF3:
    return true;
  default:
    return false;
  }
}

} // namespace

const char* CpuOpName(CpuOp op) {
  switch (op) {
  case CpuOp::Cli:
    return "cli";
  case CpuOp::Sti:
    return "sti";
  case CpuOp::Pushf:
    return "pushf";
  case CpuOp::Popf:
    return "popf";
  case CpuOp::Pause:
    return "pause";
  }
  return "?";
}

std::optional<unsigned> InstructionLength(const uint8_t* code, size_t size) {
  size_t at = 0;
  bool operandSize = false;
  bool addressSize = false;
  bool rexW = false;
  // An instruction has at most 15 bytes, so 14 prefixes leave room for an opcode.
  while (at < size && IsLegacyPrefix(code[at]) && at < 14) {
    operandSize = operandSize || code[at] == 0x66;
    addressSize = addressSize || code[at] == 0x67;
    ++at;
  }
  // REX counts only directly before the opcode, so it is looked for after the legacy prefixes.
  // Only its W bit is kept, as the others do not change the length.
  if (at < size && (code[at] & 0xF0) == 0x40) {
    rexW = (code[at] & 0x08) != 0;
    ++at;
  }
  if (at >= size) {
    return std::nullopt;
  }
  const uint8_t op = code[at++];
  bool known = false;
  Form form{};
  if (op == 0x0F) {
    if (at >= size) {
      return std::nullopt;
    }
    const uint8_t second = code[at++];
    if (second == 0x38) {
      ++at; // the third opcode byte
      form = {true, None};
      known = true;
    } else if (second == 0x3A) {
      ++at;
      form = {true, Imm8};
      known = true;
    } else {
      form = TwoByte(second, known);
    }
  } else {
    form = OneByte(op, known);
  }
  // Skipping the third opcode byte may have passed the end, so the bound is checked again before
  // the ModRM byte is read.
  if (!known || at > size) {
    return std::nullopt;
  }
  if (form.modrm) {
    if (at >= size) {
      return std::nullopt;
    }
    const uint8_t modrm = code[at++];
    const unsigned mod = modrm >> 6;
    const unsigned reg = (modrm >> 3) & 7;
    const unsigned rm = modrm & 7;
    // Only the test forms, reg 0 and 1, carry an immediate. op still holds 0x0F for two-byte
    // opcodes, so 0F F6 is not caught here.
    if ((op == 0xF6 || op == 0xF7) && reg < 2) {
      form.imm = op == 0xF6 ? Imm8 : ImmZ;
    }
    if (mod != 3) {
      // With mod other than 3, rm 4 means a SIB byte follows. In 8B 44 24 08, ModRM 0x44 is mod 1
      // and rm 4, so SIB 24 and one displacement byte follow: 4 bytes in all.
      if (rm == 4) {
        if (at >= size) {
          return std::nullopt;
        }
        const uint8_t sib = code[at++];
        // Base 5 under mod 0 means no base register but a 32-bit displacement.
        if (mod == 0 && (sib & 7) == 5) {
          at += 4;
        }
      } else if (mod == 0 && rm == 5) {
        at += 4; // RIP-relative
      }
      at += mod == 1 ? 1 : mod == 2 ? 4 : 0;
    }
  }
  switch (form.imm) {
  case None:
    break;
  case Imm8:
  case Rel8:
    at += 1;
    break;
  case Imm16:
    at += 2;
    break;
  case Imm24:
    at += 3;
    break;
  case ImmZ:
  case Rel32:
    // The operand-size prefix shortens ImmZ only; a Rel32 branch keeps its four bytes.
    at += operandSize && form.imm == ImmZ ? 2 : 4;
    break;
  case ImmV:
    // REX.W wins over the prefix: B8 makes 5 bytes in all, 66 B8 makes 4 and 48 B8 makes 10.
    at += rexW ? 8 : operandSize ? 2 : 4;
    break;
  case Moffs:
    at += addressSize ? 4 : 8;
    break;
  }
  // The displacement and immediate were added without being read, so an instruction cut off by the
  // end of the range is caught here.
  if (at > size) {
    return std::nullopt;
  }
  return static_cast<unsigned>(at);
}

std::vector<CpuSite> FindCpuSites(const LoadedImage& image) {
  std::vector<CpuSite> sites;
  for (const CodeRange& range : image.code) {
    // Each range must lie within image.bytes; nothing here checks it.
    const uint8_t* code = image.bytes.data() + range.rva;
    for (size_t at = 0; at < range.size;) {
      const std::optional<unsigned> length = InstructionLength(code + at, range.size - at);
      if (!length) {
        ++at; // out of step: the next byte; padding brings the walk back
        continue;
      }
      const uint8_t first = code[at];
      const uint64_t address = image.base + range.rva + at;
      // The length test makes sure the byte is the whole instruction and not a prefix or the start
      // of a longer one.
      if (*length == 1 && first == 0xFA) {
        sites.push_back({address, CpuOp::Cli});
      } else if (*length == 1 && first == 0xFB) {
        sites.push_back({address, CpuOp::Sti});
      } else if (*length == 1 && first == 0x9C) {
        sites.push_back({address, CpuOp::Pushf});
      } else if (*length == 1 && first == 0x9D) {
        sites.push_back({address, CpuOp::Popf});
      } else if (*length == 2 && first == 0xF3 && code[at + 1] == 0x90) {
        // 0x90 alone is nop; the F3 prefix makes it pause.
        sites.push_back({address, CpuOp::Pause});
      }
      at += *length;
    }
  }
  return sites;
}

} // namespace sim::image
