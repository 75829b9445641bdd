// The image backend on Unicorn. Notes on the emulator (2.0.1) that shape this file:
// - opening it, mapping memory and translating code cost far more than a boot runs, so each
//   image keeps one emulator for the thread (Engine), with its translations: a boot resets the
//   guest's memory, which the engine keeps in host pages of its own, and the CPU's state;
// - it starts with interrupts disabled; DXE drivers run with them enabled, so the run does too;
// - its MMIO regions split a 64-bit access in two, so the bus is plain memory whose read and
//   write hooks carry each access whole to the machine (a read's answer is stored in the host
//   pages behind the bus just before the instruction loads it);
// - it has no hook for cli, sti, pushf, popf or pause: their sites are found by decoding the
//   image once (ImageCode.h) and hooked by address;
// - its own limits are an instruction count (a hook on every instruction) or wall-clock time;
//   the run limit counts the blocks it enters instead, one hook call a block.
#include "model/image/GuestFirmware.h"
#include "model/image/GuestLayout.h"
#include "model/image/ImageCode.h"
#include "model/image/ImageRun.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace sim::image {

const char* const EmulatorMissing = "";

bool EmulatorAvailable() {
  return true;
}

namespace {

constexpr uint64_t InterruptFlag = 1ULL << 9;
constexpr uint64_t EntryFlags = 0x2 | InterruptFlag; // bit 1 always reads one
constexpr uint32_t BreakpointVector = 3;
// At entry the stack holds the return address with 32 bytes of shadow space above it, and sits
// at 8 modulo 16, as after a call from 16-aligned code.
constexpr uint64_t EntryStackTop = StackBase + StackSize - 64 + 8;
// Engines a thread keeps: the suite's test programs boot at most three images.
constexpr size_t EnginesKept = 4;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Bytes(int size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

std::string AccessName(uint8_t access) {
  if (access == AccessNone) {
    return "no access";
  }
  if ((access & AccessWrite) != 0) {
    return "read and write";
  }
  return (access & AccessExecute) != 0 ? "read and execute" : "read-only";
}

// Host memory on whole pages, which the emulator maps as guest memory. Reset gives the kernel
// the pages back, which it hands out again zeroed when next touched: a boot that used a few
// pages of a large stack pays for those few.
class HostPages {
public:
  // Reserved, not committed: only the pages touched take memory.
  explicit HostPages(size_t size) : size_(PageRound(size)) {
    void* pages = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    bytes_ = pages == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pages);
  }
  ~HostPages() {
    if (bytes_ != nullptr) {
      munmap(bytes_, size_);
    }
  }
  HostPages(const HostPages&) = delete;
  HostPages& operator=(const HostPages&) = delete;

  bool Mapped() const { return bytes_ != nullptr; }
  uint8_t* Data() { return bytes_; }
  size_t Size() const { return size_; }
  // Zeros, then the first bytes from `bytes`.
  void Reset(const std::vector<uint8_t>& bytes) {
    madvise(bytes_, size_, MADV_DONTNEED);
    if (!bytes.empty()) {
      std::memcpy(bytes_, bytes.data(), bytes.size());
    }
  }

private:
  size_t size_;
  uint8_t* bytes_ = nullptr;
};

// What one boot brings: the board, and what the run found.
struct BootState {
  Machine& machine;
  ModelFaults& faults;
  GuestFirmware& firmware;
  const ImageRunOptions& options;
  uint64_t blocks = 0;
  bool trapped = false;
  std::string stopped;
};

class Engine {
public:
  explicit Engine(const LoadedImage& image);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool Holds(const LoadedImage& image) const {
    return image.base == image_.base && image.bytes == image_.bytes;
  }
  EFI_STATUS Run(BootState& boot, std::string& stopped);

private:
  bool Open(std::string& error);
  bool MapGuest(uint64_t address, HostPages& pages, uint32_t access);
  void AddHooks();
  void Reset(BootState& boot);
  void Finish(BootState& boot, uc_err error, std::string& stopped);
  void Stop(const std::string& why);
  void StopWithFault(const std::string& what);
  uint64_t Register(int id) const;
  std::string Place(uint64_t address) const;
  std::string Instruction(uint64_t address) const;
  void NoteUndecoded(const char* kind, uint64_t address, int size);
  void RecordCoverage(BlockCoverage& coverage) const;

  static void OnBus(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                    void* data);
  static uint32_t OnIn(uc_engine* uc, uint32_t port, int size, void* data);
  static void OnOut(uc_engine* uc, uint32_t port, int size, uint32_t value, void* data);
  static void OnCpuSite(uc_engine* uc, uint64_t address, uint32_t size, void* data);
  static void OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* data);
  static void OnTrap(uc_engine* uc, uint64_t address, uint32_t size, void* data);
  static void OnInterrupt(uc_engine* uc, uint32_t vector, void* data);
  static bool OnUnmapped(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                         void* data);
  static bool OnProtected(uc_engine* uc, uc_mem_type type, uint64_t address, int size,
                          int64_t value, void* data);

  uc_engine* uc_ = nullptr;
  uc_context* entryState_ = nullptr;
  std::string openError_;
  LoadedImage image_;
  ImageCode code_;
  std::unordered_map<uint64_t, CpuOp> sites_;
  HostPages imagePages_;
  HostPages bus_{BusSize};
  HostPages stack_{StackSize};
  HostPages tables_{FirmwareSize};
  HostPages traps_{TrapSize};
  // By image offset, the longest block the emulator entered there in this boot.
  std::vector<uint32_t> entered_;
  BootState* boot_ = nullptr;
};

Engine::Engine(const LoadedImage& image)
    : image_(image), code_(image), imagePages_(image.bytes.size()),
      entered_(image.bytes.size(), 0) {
  for (const CpuSite& site : code_.Sites()) {
    sites_[site.address] = site.op;
  }
  if (!Open(openError_)) {
    return;
  }
  AddHooks();
  uc_context_alloc(uc_, &entryState_);
  uc_context_save(uc_, entryState_);
}

Engine::~Engine() {
  if (entryState_ != nullptr) {
    uc_context_free(entryState_);
  }
  if (uc_ != nullptr) {
    uc_close(uc_);
  }
}

bool Engine::MapGuest(uint64_t address, HostPages& pages, uint32_t access) {
  return uc_mem_map_ptr(uc_, address, pages.Size(), access, pages.Data()) == UC_ERR_OK;
}

// The bus, the firmware's tables and traps, the stack, and the image a region at a time, each
// with the access its section's flags give.
bool Engine::Open(std::string& error) {
  if (uc_open(UC_ARCH_X86, UC_MODE_64, &uc_) != UC_ERR_OK) {
    uc_ = nullptr;
    error = "the emulator did not start";
    return false;
  }
  if (!imagePages_.Mapped() || !bus_.Mapped() || !stack_.Mapped() || !tables_.Mapped() ||
      !traps_.Mapped()) {
    error = "no host memory for the guest's";
    return false;
  }
  traps_.Reset(GuestFirmware::Traps());
  if (!MapGuest(0, bus_, UC_PROT_READ | UC_PROT_WRITE) ||
      !MapGuest(FirmwareBase, tables_, UC_PROT_READ | UC_PROT_WRITE) ||
      !MapGuest(TrapBase, traps_, UC_PROT_READ | UC_PROT_EXEC) ||
      !MapGuest(StackBase, stack_, UC_PROT_READ | UC_PROT_WRITE)) {
    error = "the emulator could not map the bus and the firmware's memory";
    return false;
  }
  for (const ImageRegion& region : image_.regions) {
    const uint32_t access = ((region.access & AccessRead) != 0 ? UC_PROT_READ : 0) |
                            ((region.access & AccessWrite) != 0 ? UC_PROT_WRITE : 0) |
                            ((region.access & AccessExecute) != 0 ? UC_PROT_EXEC : 0);
    if (uc_mem_map_ptr(uc_, image_.base + region.rva, region.size, access,
                       imagePages_.Data() + region.rva) != UC_ERR_OK) {
      error = "the emulator could not map " + Hex(region.size) + " bytes at " +
              Hex(image_.base + region.rva);
      return false;
    }
  }
  return true;
}

void Engine::AddHooks() {
  uc_hook hook;
  const auto add = [&](int type, auto callback, uint64_t begin, uint64_t end) {
    uc_hook_add(uc_, &hook, type, reinterpret_cast<void*>(callback), this, begin, end);
  };
  add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, OnBus, 0, BusSize - 1);
  uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN);
  uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0, UC_X86_INS_OUT);
  for (const auto& [address, op] : sites_) {
    add(UC_HOOK_CODE, OnCpuSite, address, address);
  }
  add(UC_HOOK_BLOCK, OnBlock, image_.base, image_.base + image_.bytes.size() - 1);
  add(UC_HOOK_CODE, OnTrap, TrapBase, GuestFirmware::ReturnTrap() - 1);
  add(UC_HOOK_INTR, OnInterrupt, 1, 0);
  add(UC_HOOK_MEM_UNMAPPED, OnUnmapped, 1, 0);
  add(UC_HOOK_MEM_PROT, OnProtected, 1, 0);
}

// The guest as the firmware hands it to a freshly loaded image.
void Engine::Reset(BootState& boot) {
  imagePages_.Reset(image_.bytes);
  stack_.Reset({});
  tables_.Reset(boot.firmware.Tables());
  std::fill(entered_.begin(), entered_.end(), 0);
  uc_context_restore(uc_, entryState_);
  const uint64_t returnTrap = GuestFirmware::ReturnTrap();
  std::memcpy(stack_.Data() + (EntryStackTop - StackBase), &returnTrap, sizeof returnTrap);
  uint64_t rsp = EntryStackTop;
  uint64_t handle = GuestFirmware::ImageHandle();
  uint64_t systemTable = GuestFirmware::SystemTable();
  uint64_t flags = EntryFlags;
  uc_reg_write(uc_, UC_X86_REG_RSP, &rsp);
  uc_reg_write(uc_, UC_X86_REG_RCX, &handle);
  uc_reg_write(uc_, UC_X86_REG_RDX, &systemTable);
  uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
  boot.machine.SetInterruptsEnabled(true);
}

EFI_STATUS Engine::Run(BootState& boot, std::string& stopped) {
  if (!openError_.empty()) {
    stopped = openError_;
    return StoppedStatus;
  }
  Reset(boot);
  boot_ = &boot;
  const uc_err error =
      uc_emu_start(uc_, image_.base + image_.entryRva, GuestFirmware::ReturnTrap(), 0, 0);
  boot_ = nullptr;
  if (boot.options.coverage != nullptr) {
    RecordCoverage(*boot.options.coverage);
  }
  if (boot.trapped) {
    throw BreakpointTrap{};
  }
  Finish(boot, error, stopped);
  return stopped.empty() ? Register(UC_X86_REG_RAX) : StoppedStatus;
}

void Engine::Finish(BootState& boot, uc_err error, std::string& stopped) {
  const uint64_t rip = Register(UC_X86_REG_RIP);
  if (!boot.stopped.empty()) {
    stopped = boot.stopped;
  } else if (error != UC_ERR_OK) {
    stopped = std::string("the emulator stopped: ") + uc_strerror(error) + " at " + Place(rip);
  } else if (rip != GuestFirmware::ReturnTrap()) {
    stopped = "the emulator stopped at " + Place(rip) + " before the image returned";
  }
}

// The blocks that ran: each block the emulator entered reaches as far as it ran straight.
void Engine::RecordCoverage(BlockCoverage& coverage) const {
  if (coverage.blocks.empty()) {
    coverage.blocks = code_.Blocks();
    coverage.executed.assign(coverage.blocks.size(), false);
  }
  for (uint32_t rva = 0; rva < entered_.size(); ++rva) {
    for (size_t block = code_.BlockAt(rva); entered_[rva] != 0 && block < coverage.blocks.size() &&
                                            coverage.blocks[block].rva < rva + entered_[rva];
         ++block) {
      coverage.executed[block] = true;
    }
  }
}

void Engine::Stop(const std::string& why) {
  if (boot_->stopped.empty()) {
    boot_->stopped = why;
  }
  uc_emu_stop(uc_);
}

// A fault the protections caught: the model's to report, and the end of the run.
void Engine::StopWithFault(const std::string& what) {
  boot_->faults.Note(what);
  Stop(what);
}

uint64_t Engine::Register(int id) const {
  uint64_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

// An address, with the part of guest memory it lies in: a section and its access, offset within.
std::string Engine::Place(uint64_t address) const {
  std::string text = Hex(address);
  if (address >= image_.base && address - image_.base < image_.bytes.size()) {
    const uint64_t rva = address - image_.base;
    const ImageRegion* region = image_.RegionAt(rva);
    if (region == nullptr || region->name.empty()) {
      return text + " (image offset " + Hex(rva) + ", in no section)";
    }
    return text + " (image offset " + Hex(rva) + ", " + region->name + "+" +
           Hex(rva - region->rva) + ", " + AccessName(region->access) + ")";
  }
  if (address >= StackBase && address - StackBase < StackSize) {
    return text + " (the stack)";
  }
  if (address >= FirmwareBase && address - FirmwareBase < FirmwareSize) {
    return text + " (the firmware's tables)";
  }
  if (address >= TrapBase && address - TrapBase < TrapSize) {
    return text + " (the firmware's service traps)";
  }
  return text;
}

// The instruction at `address` by its text where it decodes, and where it lies.
std::string Engine::Instruction(uint64_t address) const {
  const std::string text = DescribeInstruction(image_, address);
  return (text.empty() ? "the instruction" : "'" + text + "'") + " at " + Place(address);
}

void Engine::NoteUndecoded(const char* kind, uint64_t address, int size) {
  if (!boot_->machine.Decodes(Space::Memory, address, static_cast<unsigned>(size))) {
    boot_->faults.Note(std::string("image ") + kind + " of " + std::to_string(size * 8) +
                       " bits at " + Hex(address) + " that no device decodes, by " +
                       Instruction(Register(UC_X86_REG_RIP)));
  }
}

void Engine::OnBus(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value,
                   void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  const auto width = static_cast<unsigned>(size);
  if (type == UC_MEM_READ) {
    engine.NoteUndecoded("read", address, size);
    const uint64_t answer = engine.boot_->machine.Read(Space::Memory, address, width);
    // An access across the top of the bus takes its answer's low bytes; guest memory lies past.
    const size_t stored = address + width <= BusSize ? width : BusSize - address;
    std::memcpy(engine.bus_.Data() + address, &answer, stored);
  } else if (type == UC_MEM_WRITE) {
    engine.NoteUndecoded("write", address, size);
    engine.boot_->machine.Write(Space::Memory, address, width, static_cast<uint64_t>(value));
  }
}

uint32_t Engine::OnIn(uc_engine*, uint32_t port, int size, void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  return static_cast<uint32_t>(
      engine.boot_->machine.Read(Space::Io, port, static_cast<unsigned>(size)));
}

void Engine::OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  engine.boot_->machine.Write(Space::Io, port, static_cast<unsigned>(size), value);
}

// Before the instruction runs, as the hosted seam reports before it acts.
void Engine::OnCpuSite(uc_engine*, uint64_t address, uint32_t, void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  const auto site = engine.sites_.find(address);
  if (site == engine.sites_.end()) {
    return;
  }
  Machine& machine = engine.boot_->machine;
  machine.Cpu(CpuOpName(site->second));
  switch (site->second) {
  case CpuOp::Cli:
    machine.SetInterruptsEnabled(false);
    break;
  case CpuOp::Sti:
    machine.SetInterruptsEnabled(true);
    break;
  case CpuOp::Popf: {
    uint64_t flags = 0;
    uc_mem_read(engine.uc_, engine.Register(UC_X86_REG_RSP), &flags, sizeof flags);
    machine.SetInterruptsEnabled((flags & InterruptFlag) != 0);
    break;
  }
  case CpuOp::Pushf:
  case CpuOp::Pause:
    break;
  }
}

// Every block the image enters counts against the run limit.
void Engine::OnBlock(uc_engine*, uint64_t address, uint32_t size, void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  BootState& boot = *engine.boot_;
  uint32_t& entered = engine.entered_[address - engine.image_.base];
  entered = size > entered ? size : entered;
  if (++boot.blocks > boot.options.runLimit) {
    engine.Stop("the image did not return within the run limit (" +
                std::to_string(boot.options.runLimit) + " guest blocks); it stood at " +
                engine.Instruction(address) + ", after " +
                std::to_string(boot.machine.NowNs() / 1000000) + " ms of model time");
  }
}

void Engine::OnTrap(uc_engine* uc, uint64_t address, uint32_t, void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  if (!GuestFirmware::IsServiceTrap(address)) {
    return;
  }
  const ServiceCall call{{engine.Register(UC_X86_REG_RCX), engine.Register(UC_X86_REG_RDX),
                          engine.Register(UC_X86_REG_R8), engine.Register(UC_X86_REG_R9)},
                         engine.Register(UC_X86_REG_RSP)};
  class Memory : public GuestMemory {
  public:
    explicit Memory(uc_engine* uc) : uc_(uc) {}
    bool Read(uint64_t at, void* bytes, size_t size) override {
      return at >= BusSize && uc_mem_read(uc_, at, bytes, size) == UC_ERR_OK;
    }
    bool Write(uint64_t at, const void* bytes, size_t size) override {
      return at >= BusSize && uc_mem_write(uc_, at, bytes, size) == UC_ERR_OK;
    }

  private:
    uc_engine* uc_;
  } memory(uc);
  uint64_t status = engine.boot_->firmware.Serve(address, call, memory, engine.boot_->faults);
  uc_reg_write(uc, UC_X86_REG_RAX, &status);
}

void Engine::OnInterrupt(uc_engine*, uint32_t vector, void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  if (vector == BreakpointVector) {
    engine.boot_->machine.Cpu("int3");
    engine.boot_->trapped = true;
    engine.Stop("");
    return;
  }
  engine.Stop("the image raised CPU exception " + std::to_string(vector) + " at " +
              engine.Place(engine.Register(UC_X86_REG_RIP)));
}

bool Engine::OnUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                        void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  if (type == UC_MEM_FETCH_UNMAPPED) {
    engine.Stop("the image jumped to " + Hex(address) + ", outside guest memory and the bus");
    return false;
  }
  const char* kind = type == UC_MEM_WRITE_UNMAPPED ? "wrote" : "read";
  engine.Stop(std::string("the image ") + kind + " " + Bytes(size) + " at " + Hex(address) +
              ", outside guest memory and the bus, by " +
              engine.Instruction(engine.Register(UC_X86_REG_RIP)));
  return false;
}

// What page protection refuses: a write where writing is not allowed, code run where running is
// not, any access where no section is.
bool Engine::OnProtected(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                         void* data) {
  Engine& engine = *static_cast<Engine*>(data);
  if (type == UC_MEM_FETCH_PROT) {
    engine.StopWithFault("the image ran code at " + engine.Place(address) +
                         ", which is not executable");
    return false;
  }
  const char* kind = type == UC_MEM_WRITE_PROT ? "wrote" : "read";
  engine.StopWithFault(std::string("the image ") + kind + " " + Bytes(size) + " at " +
                       engine.Place(address) + ", by " +
                       engine.Instruction(engine.Register(UC_X86_REG_RIP)));
  return false;
}

// The thread's engines, the most recent first.
Engine& EngineFor(const LoadedImage& image) {
  thread_local std::vector<std::unique_ptr<Engine>> engines;
  for (auto it = engines.begin(); it != engines.end(); ++it) {
    if ((*it)->Holds(image)) {
      std::rotate(engines.begin(), it, it + 1);
      return *engines.front();
    }
  }
  if (engines.size() == EnginesKept) {
    engines.pop_back();
  }
  engines.insert(engines.begin(), std::make_unique<Engine>(image));
  return *engines.front();
}

} // namespace

ImageEntry::ImageEntry(const LoadedImage& image, ImageRunOptions options)
    : image_(image), options_(options) {}

EFI_STATUS ImageEntry::Run(Machine& machine, Firmware& firmware, ModelFaults& faults,
                           std::string& stopped) {
  GuestFirmware guest(firmware);
  BootState boot{machine, faults, guest, options_, 0, false, {}};
  struct Count {
    uint64_t& to;
    const uint64_t& from;
    ~Count() { to = from; } // also when the run ends at the breakpoint trap
  } count{blocks_, boot.blocks};
  return EngineFor(image_).Run(boot, stopped);
}

} // namespace sim::image
