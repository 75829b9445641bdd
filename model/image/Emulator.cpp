// The image backend on Unicorn. Notes on the emulator (2.0.1) that shape this file:
// - it starts with interrupts disabled; DXE drivers run with them enabled, so the run does too;
// - its MMIO regions split a 64-bit access in two, so the bus is plain memory whose read and
//   write hooks carry each access whole to the machine (a read's answer is stored just before
//   the instruction loads it);
// - it has no hook for cli, sti, pushf, popf or pause: their sites are found by decoding the
//   image once (CpuSites.h) and hooked by address.
#include "model/image/CpuSites.h"
#include "model/image/GuestFirmware.h"
#include "model/image/GuestLayout.h"
#include "model/image/ImageRun.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <map>
#include <memory>

namespace sim::image {

const char* const EmulatorMissing = "";

bool EmulatorAvailable() {
  return true;
}

namespace {

constexpr uint64_t InterruptFlag = 1ULL << 9;
// Bit 1 and bit 9 together give 0x202.
constexpr uint64_t EntryFlags = 0x2 | InterruptFlag; // bit 1 always reads one
constexpr uint32_t BreakpointVector = 3;
// At entry the stack holds the return address with 32 bytes of shadow space above it, and sits
// at 8 modulo 16, as after a call from 16-aligned code.
constexpr uint64_t EntryStackTop = StackBase + StackSize - 64 + 8;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Gives the firmware services access to guest memory, but refuses addresses on the bus. A direct
// Unicorn read or write raises no hook, so there it would bypass the machine and see only the
// bytes last stored in the backing memory.
class UnicornMemory : public GuestMemory {
public:
  explicit UnicornMemory(uc_engine* uc) : uc_(uc) {}
  bool Read(uint64_t address, void* bytes, size_t size) override {
    return address >= BusSize && uc_mem_read(uc_, address, bytes, size) == UC_ERR_OK;
  }
  bool Write(uint64_t address, const void* bytes, size_t size) override {
    return address >= BusSize && uc_mem_write(uc_, address, bytes, size) == UC_ERR_OK;
  }

private:
  uc_engine* uc_;
};

// The state of one run, handed to every hook as its user data, so it must stay in place until
// uc_emu_start returns. Hooks report back through `trapped` and `stopped`, which ImageEntry::Run
// examines afterwards.
struct Run {
  uc_engine* uc;
  Machine& machine;
  ModelFaults& faults;
  GuestFirmware& firmware;
  const LoadedImage& image;
  std::map<uint64_t, CpuOp> sites;
  bool trapped = false;
  std::string stopped;

  uint64_t Register(int id) const {
    uint64_t value = 0;
    uc_reg_read(uc, id, &value);
    return value;
  }
  // An instruction address, with its offset in the image when it lies there.
  std::string Where(uint64_t address) const {
    std::string text = Hex(address);
    // Testing against the base first keeps the subtraction from wrapping for lower addresses.
    if (address >= image.base && address - image.base < image.bytes.size()) {
      text += " (image offset " + Hex(address - image.base) + ")";
    }
    return text;
  }
  // Keeps the first reason given, since a later one may only follow from it, and asks the emulator
  // to end the run.
  void Stop(const std::string& why) {
    if (stopped.empty()) {
      stopped = why;
    }
    uc_emu_stop(uc);
  }
  // An access that no device claims is noted as a fault but does not end the run; the caller still
  // passes it to the machine.
  void NoteUndecoded(const char* kind, uint64_t address, int size) {
    if (!machine.Decodes(Space::Memory, address, static_cast<unsigned>(size))) {
      faults.Note(std::string("image ") + kind + " of " + std::to_string(size * 8) + " bits at " +
                  Hex(address) + " that no device decodes, by the instruction at " +
                  Where(Register(UC_X86_REG_RIP)));
    }
  }
};

void OnBus(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* data) {
  Run& run = *static_cast<Run*>(data);
  const auto width = static_cast<unsigned>(size);
  if (type == UC_MEM_READ) {
    run.NoteUndecoded("read", address, size);
    const uint64_t answer = run.machine.Read(Space::Memory, address, width);
    // Stores the low `width` bytes of the answer, which relies on a little-endian host. The
    // instruction then loads them as ordinary memory.
    uc_mem_write(uc, address, &answer, width);
  } else if (type == UC_MEM_WRITE) {
    run.NoteUndecoded("write", address, size);
    run.machine.Write(Space::Memory, address, width, static_cast<uint64_t>(value));
  }
}

uint32_t OnIn(uc_engine*, uint32_t port, int size, void* data) {
  Run& run = *static_cast<Run*>(data);
  return static_cast<uint32_t>(run.machine.Read(Space::Io, port, static_cast<unsigned>(size)));
}

void OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* data) {
  Run& run = *static_cast<Run*>(data);
  run.machine.Write(Space::Io, port, static_cast<unsigned>(size), value);
}

// Before the instruction runs, as the hosted seam reports before it acts.
void OnCpuSite(uc_engine*, uint64_t address, uint32_t, void* data) {
  // The sites were found at their loaded addresses, so the hook's address serves directly as the
  // key.
  Run& run = *static_cast<Run*>(data);
  const auto site = run.sites.find(address);
  if (site == run.sites.end()) {
    return;
  }
  run.machine.Cpu(CpuOpName(site->second));
  switch (site->second) {
  case CpuOp::Cli:
    run.machine.SetInterruptsEnabled(false);
    break;
  case CpuOp::Sti:
    run.machine.SetInterruptsEnabled(true);
    break;
  case CpuOp::Popf: {
    // popf has not run yet, so the flags it will load are still at the top of the stack. A value
    // of 0x202 has bit 9 set and enables interrupts; 0x2 disables them.
    uint64_t flags = 0;
    uc_mem_read(run.uc, run.Register(UC_X86_REG_RSP), &flags, sizeof flags);
    run.machine.SetInterruptsEnabled((flags & InterruptFlag) != 0);
    break;
  }
  case CpuOp::Pushf:
  case CpuOp::Pause:
    break;
  }
}

// Serves a firmware call when the image reaches a service's trap address. The hook covers a range,
// so addresses in it that are not service traps are passed over. Arguments come in as the
// Microsoft x64 convention places them: four in registers, and the fifth at RSP + 40, past the
// return address and the shadow space. RAX takes the status back.
void OnTrap(uc_engine* uc, uint64_t address, uint32_t, void* data) {
  Run& run = *static_cast<Run*>(data);
  if (!run.firmware.IsServiceTrap(address)) {
    return;
  }
  const ServiceCall call{{run.Register(UC_X86_REG_RCX), run.Register(UC_X86_REG_RDX),
                          run.Register(UC_X86_REG_R8), run.Register(UC_X86_REG_R9)},
                         run.Register(UC_X86_REG_RSP)};
  UnicornMemory memory(uc);
  uint64_t status = run.firmware.Serve(address, call, memory, run.faults);
  uc_reg_write(uc, UC_X86_REG_RAX, &status);
}

void OnInterrupt(uc_engine*, uint32_t vector, void* data) {
  Run& run = *static_cast<Run*>(data);
  if (vector == BreakpointVector) {
    run.machine.Cpu("int3");
    // `trapped` marks a breakpoint as its own outcome; ImageEntry::Run tests it before anything
    // else and throws.
    run.trapped = true;
    run.Stop("");
    return;
  }
  run.Stop("the image raised CPU exception " + std::to_string(vector) + " at " +
           run.Where(run.Register(UC_X86_REG_RIP)));
}

bool OnUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data) {
  Run& run = *static_cast<Run*>(data);
  if (type == UC_MEM_FETCH_UNMAPPED) {
    // For a fetch the address is the jump's target, so the message names that and not an
    // instruction.
    run.Stop("the image jumped to " + Hex(address) + ", outside guest memory and the bus");
    return false;
  }
  const char* kind = type == UC_MEM_WRITE_UNMAPPED ? "wrote" : "read";
  run.Stop(std::string("the image ") + kind + " " + std::to_string(size) + " bytes at " +
           Hex(address) + ", outside guest memory and the bus, at " +
           run.Where(run.Register(UC_X86_REG_RIP)));
  // False tells Unicorn the access was not made good, so emulation ends with an error. The text
  // given to Stop is reported in place of that error.
  return false;
}

// Lets unique_ptr close the engine on each way out of ImageEntry::Run, the thrown breakpoint
// included.
struct UcClose {
  void operator()(uc_engine* uc) const { uc_close(uc); }
};

bool Map(uc_engine* uc, uint64_t address, const std::vector<uint8_t>& bytes, uint32_t access,
         std::string& stopped) {
  // Unicorn maps whole pages only, hence the rounded size; just the bytes given are then copied
  // in.
  const uint64_t size = PageRound(bytes.size());
  if (uc_mem_map(uc, address, size, access) != UC_ERR_OK ||
      uc_mem_write(uc, address, bytes.data(), bytes.size()) != UC_ERR_OK) {
    stopped = "the emulator could not map " + Hex(size) + " bytes at " + Hex(address);
    return false;
  }
  return true;
}

} // namespace

ImageEntry::ImageEntry(const LoadedImage& image, ImageRunOptions options)
    : image_(image), options_(options) {}

// Sets up a fresh engine, maps memory, adds the hooks, prepares the entry call, runs it and sorts
// out how it ended. `stopped` must be empty on entry, because an empty string at the end is what
// marks a normal return.
EFI_STATUS ImageEntry::Run(Machine& machine, Firmware& firmware, ModelFaults& faults,
                           std::string& stopped) {
  uc_engine* opened = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_64, &opened) != UC_ERR_OK) {
    stopped = "the emulator did not start";
    return StoppedStatus;
  }
  const std::unique_ptr<uc_engine, UcClose> uc(opened);
  GuestFirmware guest(firmware);
  // The name is qualified because plain Run would mean this member function here.
  sim::image::Run run{uc.get(), machine, faults, guest, image_, {}, false, {}};
  for (const CpuSite& site : FindCpuSites(image_)) {
    run.sites[site.address] = site.op;
  }

  const std::vector<uint8_t> stack(StackSize, 0);
  // The bus is mapped without execute permission, so code can't run from device space.
  if (uc_mem_map(uc.get(), 0, BusSize, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK ||
      !Map(uc.get(), FirmwareBase, guest.Tables(), UC_PROT_READ | UC_PROT_WRITE, stopped) ||
      !Map(uc.get(), TrapBase, guest.Traps(), UC_PROT_READ | UC_PROT_EXEC, stopped) ||
      !Map(uc.get(), StackBase, stack, UC_PROT_READ | UC_PROT_WRITE, stopped) ||
      !Map(uc.get(), image_.base, image_.bytes, UC_PROT_ALL, stopped)) {
    // Map leaves its own message, so an empty one means that mapping the bus itself failed.
    if (stopped.empty()) {
      stopped = "the emulator could not map the bus";
    }
    return StoppedStatus;
  }

  // One handle variable does for all hooks, since none is removed before the engine closes.
  uc_hook hook;
  uc_hook_add(uc.get(), &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnBus),
              &run, 0, BusSize - 1);
  // A begin above the end, here 1 and 0, is Unicorn's way of hooking every address.
  uc_hook_add(uc.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), &run, 1, 0,
              UC_X86_INS_IN);
  uc_hook_add(uc.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), &run, 1, 0,
              UC_X86_INS_OUT);
  for (const auto& [address, op] : run.sites) {
    uc_hook_add(uc.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnCpuSite), &run, address,
                address);
  }
  // The end is inclusive, so the range stops one byte short of the return trap, which ends the run
  // and is not a service.
  uc_hook_add(uc.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnTrap), &run, TrapBase,
              guest.ReturnTrap() - 1);
  uc_hook_add(uc.get(), &hook, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), &run, 1, 0);
  uc_hook_add(uc.get(), &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(OnUnmapped), &run, 1,
              0);

  // The return trap is both the return address on the stack and the address at which emulation
  // stops, so the entry function's own return ends the run.
  const uint64_t returnTrap = guest.ReturnTrap();
  uint64_t rsp = EntryStackTop;
  uc_mem_write(uc.get(), rsp, &returnTrap, sizeof returnTrap);
  uint64_t handle = guest.ImageHandle();
  uint64_t systemTable = guest.SystemTable();
  uint64_t flags = EntryFlags;
  const uint64_t entry = image_.base + image_.entryRva;
  uc_reg_write(uc.get(), UC_X86_REG_RSP, &rsp);
  uc_reg_write(uc.get(), UC_X86_REG_RCX, &handle);
  uc_reg_write(uc.get(), UC_X86_REG_RDX, &systemTable);
  uc_reg_write(uc.get(), UC_X86_REG_EFLAGS, &flags);
  // Matches the interrupt flag just set in EFLAGS, so machine and processor start out agreeing.
  machine.SetInterruptsEnabled(true);

  // The limit is in microseconds, so 2000 ms becomes 2,000,000. Unicorn takes zero as no limit,
  // and the last argument likewise leaves the instruction count unbounded.
  const uc_err error =
      uc_emu_start(uc.get(), entry, returnTrap, uint64_t{options_.runLimitMs} * 1000, 0);
  if (run.trapped) {
    // Thrown here and not in the hook, where the exception would have to unwind through Unicorn's
    // C frames.
    throw BreakpointTrap{};
  }
  const uint64_t rip = run.Register(UC_X86_REG_RIP);
  // A hook's reason comes first because it says more than the error code. Running out of time is
  // no error to Unicorn, so it shows only as RIP not having reached the return trap.
  if (!run.stopped.empty()) {
    stopped = run.stopped;
  } else if (error != UC_ERR_OK) {
    stopped = std::string("the emulator stopped: ") + uc_strerror(error) + " at " + run.Where(rip);
  } else if (rip != returnTrap) {
    stopped = "the image did not return within the run limit (" +
              std::to_string(options_.runLimitMs) + " ms); it was at " + run.Where(rip);
  }
  return stopped.empty() ? run.Register(UC_X86_REG_RAX) : StoppedStatus;
}

} // namespace sim::image
