#include "model/image/ImageCode.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <memory>
#include <set>

namespace sim::image {

namespace {

// One decoder with instruction details (groups, operands); closed with its owner.
class Decoder {
public:
  Decoder() {
    if (cs_open(CS_ARCH_X86, CS_MODE_64, &handle_) == CS_ERR_OK) {
      cs_option(handle_, CS_OPT_DETAIL, CS_OPT_ON);
      insn_ = cs_malloc(handle_);
    }
  }
  ~Decoder() {
    if (insn_ != nullptr) {
      cs_free(insn_, 1);
    }
    if (handle_ != 0) {
      cs_close(&handle_);
    }
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The instruction at `code`, `size` bytes available, as it sits at `address`; false where none
  // decodes.
  bool Decode(const uint8_t* code, size_t size, uint64_t address) {
    return insn_ != nullptr && cs_disasm_iter(handle_, &code, &size, &address, insn_);
  }
  const cs_insn& Insn() const { return *insn_; }
  bool In(cs_group_type group) const { return cs_insn_group(handle_, insn_, group); }
  // A control transfer: where the straight line ends.
  bool Transfers() const {
    return In(CS_GRP_JUMP) || In(CS_GRP_CALL) || In(CS_GRP_RET) || In(CS_GRP_INT) ||
           In(CS_GRP_IRET) || insn_->id == X86_INS_UD2 || insn_->id == X86_INS_HLT;
  }
  // The target of a direct jump or call.
  bool DirectTarget(uint64_t& target) const {
    if (!In(CS_GRP_CALL) && !In(CS_GRP_JUMP)) {
      return false;
    }
    const cs_x86& x86 = insn_->detail->x86;
    if (x86.op_count != 1 || x86.operands[0].type != X86_OP_IMM) {
      return false;
    }
    target = static_cast<uint64_t>(x86.operands[0].imm);
    return true;
  }

private:
  csh handle_ = 0;
  cs_insn* insn_ = nullptr;
};

bool Site(unsigned id, CpuOp& op) {
  switch (id) {
  case X86_INS_CLI:
    op = CpuOp::Cli;
    return true;
  case X86_INS_STI:
    op = CpuOp::Sti;
    return true;
  case X86_INS_PUSHFQ:
    op = CpuOp::Pushf;
    return true;
  case X86_INS_POPFQ:
    op = CpuOp::Popf;
    return true;
  case X86_INS_PAUSE:
    op = CpuOp::Pause;
    return true;
  default:
    return false;
  }
}

struct Decoded {
  uint32_t rva;
  uint32_t size;
  bool transfers;
  bool breakpoint;
  bool startsLine; // first after a section's start or a byte that does not decode
};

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

ImageCode::ImageCode(const LoadedImage& image) {
  Decoder decoder;
  std::vector<Decoded> decoded;
  std::set<uint32_t> targets{image.entryRva};
  for (const CodeRange& range : image.code) {
    bool startsLine = true;
    for (uint32_t at = range.rva; at < range.rva + range.size;) {
      if (!decoder.Decode(image.bytes.data() + at, range.rva + range.size - at, image.base + at)) {
        ++at;
        startsLine = true;
        continue;
      }
      const cs_insn& insn = decoder.Insn();
      decoded.push_back({at, insn.size, decoder.Transfers(), insn.id == X86_INS_INT3, startsLine});
      startsLine = false;
      instructions_.push_back(at);
      if (CpuOp op; Site(insn.id, op)) {
        sites_.push_back({image.base + at, op});
      }
      if (uint64_t target = 0; decoder.DirectTarget(target) && target >= image.base &&
                               target - image.base < image.bytes.size()) {
        targets.insert(static_cast<uint32_t>(target - image.base));
      }
      at += insn.size;
    }
  }
  // A run of breakpoints that only follows a transfer and that nothing jumps into is the fill
  // between functions.
  bool afterTransfer = true;
  for (const Decoded& insn : decoded) {
    const bool target = targets.count(insn.rva) != 0;
    if (insn.breakpoint && afterTransfer && !target) {
      continue;
    }
    if (target || afterTransfer || insn.startsLine) {
      blocks_.push_back({insn.rva, 0});
    }
    blocks_.back().size = insn.rva + insn.size - blocks_.back().rva;
    afterTransfer = insn.transfers;
  }
}

size_t ImageCode::BlockAt(uint32_t rva) const {
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), rva,
                                      [](uint32_t at, const CodeBlock& b) { return at < b.rva; });
  if (after == blocks_.begin()) {
    return blocks_.size();
  }
  const auto block = after - 1;
  return rva - block->rva < block->size ? static_cast<size_t>(block - blocks_.begin())
                                        : blocks_.size();
}

std::string DescribeInstruction(const LoadedImage& image, uint64_t address) {
  if (address < image.base || address - image.base >= image.bytes.size()) {
    return {};
  }
  const uint64_t rva = address - image.base;
  Decoder decoder;
  if (!decoder.Decode(image.bytes.data() + rva, image.bytes.size() - rva, address)) {
    return {};
  }
  const cs_insn& insn = decoder.Insn();
  return insn.op_str[0] == 0 ? std::string(insn.mnemonic)
                             : std::string(insn.mnemonic) + " " + insn.op_str;
}

} // namespace sim::image
