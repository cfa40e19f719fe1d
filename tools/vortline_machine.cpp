// vortline-machine: creates and inspects the simulated machines Vortline runs on.
//
//   vortline-machine boards
//   vortline-machine parts
//   vortline-machine create DIR --board NAME --part NAME [--part2 NAME] [--rom FILE]
//                    [--rom2 FILE] [--bios FILE] [--cmos FILE] [--fault FAULT]...
//                    [--rp 5|12] [options]
//   vortline-machine show DIR
//   vortline-machine rom DIR OUT [--part2]
//   vortline-machine --version
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/diagnostics.h"
#include "platform/console/standard_streams.h"
#include "platform/machine/trace_file.h"
#include "platform/machine_factory.h"
#include "platform/sim/boards/board.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/sim/flash/faults.h"
#include "platform/sim/flash/flash_part.h"
#include "platform/simulated/held_machine.h"
#include "platform/simulated/machine_commit.h"
#include "platform/simulated/machine_directory.h"
#include "platform/simulated/machine_lock.h"
#include "tools/arguments.h"
#include "tools/fixtures/bios_fixture.h"

namespace {

using vortline::platform::HeldMachineDirectory;
using vortline::platform::MachineDescription;
using vortline::platform::MachineLock;
using vortline::platform::MachinePart;

constexpr int kUsageError = 2;

void PrintHelp(std::FILE* out) {
  std::fputs(
      "usage: vortline-machine COMMAND ...\n"
      "\n"
      "Creates and inspects simulated machines for vortline (VORTLINE_MACHINE names one).\n"
      "\n"
      "commands:\n"
      "  boards                      list the boards the simulator knows\n"
      "  parts                       list the flash parts (name, maker, IDs, size, family)\n"
      "  create DIR --board NAME --part NAME [options]\n"
      "                              make a machine directory\n"
      "  show DIR                    describe a machine\n"
      "  rom DIR OUT [--part2]       write a flash part's contents to the file OUT\n"
      "  --version                   print the version\n"
      "\n"
      "create options:\n"
      "  --part2 NAME                a second part, behind the board's IT8888 bridge\n"
      "  --rom FILE, --rom2 FILE     initial contents of the parts (default: erased, 0xFF)\n"
      "  --bios FILE                 the running BIOS segment at 0xF0000 (65,536 bytes;\n"
      "                              default: a QUENDAL-family BIOS with a $BFF record;\n"
      "                              make others with vortline-fixture segment)\n"
      "  --cmos FILE                 initial CMOS RAM (128 bytes; default: zeros)\n"
      "  --fault FAULT               a fault of a part (repeatable; see below)\n"
      "  --force                     replace a machine that is already in DIR, or\n"
      "                              create one in a directory that holds other files\n"
      "  (every option can also be written --option=VALUE)\n"
      "  --refuse-mappings           the host refuses physical mappings\n"
      "  --allocation-fails          the program's memory allocations fail\n"
      "  --rp 5|12                   the volts the board applies to RP# of 28F..BX boot-block\n"
      "                              parts: 12 unlocks their boot block; default 5, as most\n"
      "                              boards tied RP# to the reset line\n"
      "\n"
      "faults:\n",
      out);
  for (const std::string& line : vortline::sim::FaultHelpLines()) {
    std::fprintf(out, "  %s\n", line.c_str());
  }
}

int Fail(const std::string& message) {
  vortline::platform::Diagnose(message);
  return kUsageError;
}

int ListBoards() {
  for (const vortline::sim::BoardInfo& b : vortline::sim::BoardCatalogue()) {
    std::printf("%-14s %s\n", b.name.c_str(), b.description.c_str());
  }
  return 0;
}

int ListParts() {
  std::printf("%-16s %-16s %-4s %-4s %8s  %s\n", "name", "maker", "mfr", "dev", "size", "family");
  for (const vortline::sim::FlashPartRow& p : vortline::sim::FlashCatalogue()) {
    std::printf("%-16.*s %-16.*s 0x%02X 0x%02X %5u KB  %.*s\n", static_cast<int>(p.name.size()),
                p.name.data(), static_cast<int>(p.maker.size()), p.maker.data(), p.manufacturerId,
                p.deviceId, p.sizeBytes / 1024, static_cast<int>(FamilyName(p.family).size()),
                FamilyName(p.family).data());
  }
  return 0;
}

bool HoldsMachine(const std::string& directory) {
  return std::filesystem::exists(directory + "/machine.json");
}

// Whether the directory holds files other than the lock a machine directory keeps.
bool HoldsOtherFiles(const std::string& directory) {
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) return false;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    if (entry.path().filename() != vortline::platform::kMachineLockFile) return true;
  }
  return false;
}

int Create(const std::vector<std::string>& args) {
  vortline::tools::ParsedArguments parsed;
  std::string error;
  if (!vortline::tools::ParseArguments(args,
                                       {{"board", true},
                                        {"part", true},
                                        {"part2", true},
                                        {"rom", true},
                                        {"rom2", true},
                                        {"bios", true},
                                        {"cmos", true},
                                        {"fault", true, true},
                                        {"force", false},
                                        {"refuse-mappings", false},
                                        {"allocation-fails", false},
                                        {"rp", true}},
                                       parsed, error)) {
    return Fail("create: " + error);
  }
  if (parsed.Positional().empty()) return Fail("create: which directory?");
  if (parsed.Positional().size() > 1) {
    return Fail("create: one directory, not " + parsed.Positional()[1] + " as well");
  }
  MachineDescription m;
  m.directory = parsed.Positional()[0];
  if (m.directory.empty()) return Fail("create: a machine directory needs a name");
  m.board = parsed.Value("board").value_or("");
  const std::string partNames[2] = {parsed.Value("part").value_or(""),
                                    parsed.Value("part2").value_or("")};
  const std::string romFiles[2] = {parsed.Value("rom").value_or(""),
                                   parsed.Value("rom2").value_or("")};
  const std::string biosFile = parsed.Value("bios").value_or("");
  const std::string cmosFile = parsed.Value("cmos").value_or("");
  const std::vector<std::string> faults = parsed.Values("fault");
  const bool force = parsed.Has("force");
  m.options.refuseMappings = parsed.Has("refuse-mappings");
  m.options.allocationFails = parsed.Has("allocation-fails");
  if (const auto volts = parsed.Value("rp")) {
    if (*volts != "5" && *volts != "12") {
      return Fail("create: --rp " + *volts + ": the board applies 5 or 12 (volts)");
    }
    m.options.rpAt12V = *volts == "12";
  }
  if (m.board.empty()) return Fail("create: --board NAME is required (see `boards`)");
  if (vortline::sim::FindBoard(m.board) == nullptr)
    return Fail("create: unknown board \"" + m.board + "\" (see `boards`)");
  if (partNames[0].empty()) return Fail("create: --part NAME is required (see `parts`)");
  if (partNames[1].empty() && !romFiles[1].empty()) return Fail("create: --rom2 needs --part2");

  for (unsigned n = 0; n < 2; ++n) {
    if (partNames[n].empty()) continue;
    const vortline::sim::FlashPartRow* row = vortline::sim::FindFlashPart(partNames[n]);
    if (row == nullptr)
      return Fail("create: unknown flash part \"" + partNames[n] + "\" (see `parts`)");
    MachinePart part;
    part.name = std::string(row->name);
    part.file = n == 0 ? "flash0.bin" : "flash1.bin";
    part.contents.assign(row->sizeBytes, 0xFF);
    if (!romFiles[n].empty()) {
      if (!vortline::platform::ReadWholeFile(romFiles[n], part.contents, error)) return Fail(error);
      if (part.contents.size() != row->sizeBytes) {
        return Fail(romFiles[n] + ": holds " + std::to_string(part.contents.size()) +
                    " bytes, but a " + part.name + " holds " + std::to_string(row->sizeBytes));
      }
    }
    m.parts.push_back(std::move(part));
  }
  for (const std::string& text : faults) {
    const auto fault = vortline::sim::ParseFault(text, error);
    if (!fault) return Fail("create: --fault " + text + ": " + error);
    if (fault->part >= m.parts.size()) return Fail("create: --fault " + text + ": no such part");
    // A fault the part cannot have would only be refused by the first run.
    const std::string& partName = m.parts[fault->part].name;
    std::string reason;
    if (!vortline::sim::FaultFitsPart(*vortline::sim::FindFlashPart(partName), *fault, reason)) {
      return Fail("create: --fault " + text + ": " + partName + ": " + reason);
    }
    m.parts[fault->part].faults.push_back(text);
  }
  // Without --bios the running BIOS is a QUENDAL-family segment that fits a standard image of
  // the first part's size (its DMI descriptor aims at that image's DMI area).
  vortline::fixtures::BiosImageOptions image;
  image.sizeBytes = static_cast<uint32_t>(m.parts[0].contents.size());
  m.biosSegment =
      vortline::fixtures::BuildRunningSegment(vortline::fixtures::SegmentOptionsFor(image)).bytes;
  if (!biosFile.empty()) {
    if (!vortline::platform::ReadWholeFile(biosFile, m.biosSegment, error)) return Fail(error);
    if (m.biosSegment.size() != vortline::platform::kBiosSegmentSizeBytes) {
      return Fail(biosFile + ": a running BIOS segment is 65536 bytes, this file holds " +
                  std::to_string(m.biosSegment.size()));
    }
  }
  m.cmos.assign(vortline::platform::kCmosSizeBytes, 0);
  if (!cmosFile.empty()) {
    if (!vortline::platform::ReadWholeFile(cmosFile, m.cmos, error)) return Fail(error);
    if (m.cmos.size() != vortline::platform::kCmosSizeBytes) {
      return Fail(cmosFile + ": CMOS RAM is 128 bytes, this file holds " +
                  std::to_string(m.cmos.size()));
    }
  }
  // A machine's flash and CMOS contents are what earlier runs left there: replacing them takes
  // an explicit --force. Nor does a machine land among files that are not one's own without
  // being asked.
  if (!force && HoldsMachine(m.directory)) {
    return Fail("create: " + m.directory + " already holds a machine (--force replaces it)");
  }
  if (!force && HoldsOtherFiles(m.directory)) {
    return Fail("create: " + m.directory + " is not empty (--force creates the machine there)");
  }
  // The lock keeps a run, or another create, away from the machine while it is written.
  if (::mkdir(m.directory.c_str(), 0755) != 0 && errno != EEXIST) {
    return Fail(m.directory + ": cannot be created (" + std::strerror(errno) + ")");
  }
  const auto lock =
      vortline::platform::MachineLock::Take(m.directory, MachineLock::Use::Change, error);
  if (!lock || !vortline::platform::RecoverMachineDirectory(m.directory, error)) {
    return Fail(error);
  }
  if (!force && HoldsMachine(m.directory)) {  // made by another create meanwhile
    return Fail("create: " + m.directory + " already holds a machine (--force replaces it)");
  }
  if (!vortline::platform::WriteMachineDirectory(m, error)) return Fail(error);
  return 0;
}

// Loads a machine for reading under its lock; the lock is held as long as the result lives.
std::unique_ptr<HeldMachineDirectory> OpenForReading(const std::string& directory,
                                                     MachineDescription& m, std::string& error) {
  return HeldMachineDirectory::Open(directory, HeldMachineDirectory::Use::Read,
                                    vortline::platform::LoadCheckedMachineDirectory, m, error);
}

int Show(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("show: which directory?");
  MachineDescription m;
  std::string error;
  const auto held = OpenForReading(args[0], m, error);
  if (!held) return Fail(error);
  std::printf("machine %s\n", m.directory.c_str());
  std::printf("  board       %s\n", m.board.c_str());
  for (size_t i = 0; i < m.parts.size(); ++i) {
    const MachinePart& p = m.parts[i];
    const auto* row = vortline::sim::FindFlashPart(p.name);
    std::printf("  part %zu      %s (%.*s, %u KB, IDs 0x%02X 0x%02X) in %s\n", i + 1,
                p.name.c_str(), static_cast<int>(row->maker.size()), row->maker.data(),
                row->sizeBytes / 1024, row->manufacturerId, row->deviceId, p.file.c_str());
    for (const std::string& f : p.faults) std::printf("    fault     %s\n", f.c_str());
    // The lockouts the part can set on itself, and whether they are set: by an earlier run, or
    // given as a fault (on a parallel part that fault is the lockout; the LPC and firmware-hub
    // parts' top-block-locked is their TBL# pin, listed as a fault).
    std::string lockouts;
    using vortline::sim::BootBlockSide;
    for (const BootBlockSide side : {BootBlockSide::Lower, BootBlockSide::Upper}) {
      if (!vortline::sim::HasCommandLockout(*row, side)) continue;
      const std::string name(vortline::sim::BootBlockSideName(side));
      const std::string fault =
          side == BootBlockSide::Upper ? "top-block-locked" : "bottom-block-locked";
      const bool given = row->bus == vortline::sim::FlashBus::Parallel &&
                         std::find(p.faults.begin(), p.faults.end(), fault) != p.faults.end();
      const bool set =
          given || std::find(p.lockouts.begin(), p.lockouts.end(), name) != p.lockouts.end();
      lockouts += (lockouts.empty() ? "" : ", ") + name + " boot block " + (set ? "set" : "free");
    }
    if (!lockouts.empty()) std::printf("    lockout   %s\n", lockouts.c_str());
  }
  std::printf("  bios        %s\n", m.biosSegmentFile.c_str());
  std::printf("  cmos        %s\n", m.cmosFile.c_str());
  const auto& o = m.options;
  std::printf("  options    %s%s%s\n", o.refuseMappings ? " refuse-mappings" : "",
              o.allocationFails ? " allocation-fails" : "",
              !(o.refuseMappings || o.allocationFails) ? " none" : "");
  std::printf("  RP#         %s\n", o.rpAt12V ? "12 V (28F..BX boot blocks unlocked)"
                                              : "5 V (28F..BX boot blocks locked)");
  return 0;
}

int Rom(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--part2")) {
    return Fail("rom: usage: rom DIR OUT [--part2]");
  }
  MachineDescription m;
  std::string error;
  const auto held = OpenForReading(args[0], m, error);
  if (!held) return Fail(error);
  const size_t index = args.size() == 3 ? 1 : 0;
  if (index >= m.parts.size()) return Fail("rom: " + args[0] + " has no second part");
  // OUT replaces what stands there: a file the machine keeps (its cmos.bin, its part) or a
  // backup of an old ROM would be lost.
  vortline::platform::GuardedFiles guarded;
  guarded.directories = vortline::platform::GuardedDirectories(args[0]);
  if (!vortline::platform::CheckWrittenPath(args[1], "rom: " + args[1], "the part's contents",
                                            guarded, error)) {
    return Fail(error);
  }
  if (!vortline::platform::WriteFileAtomically(args[1], m.parts[index].contents, error)) {
    return Fail(error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vortline::platform::OpenClosedStandardStreams();
  vortline::platform::SetDiagnosticsProgram("vortline-machine");
  if (argc < 2) {
    PrintHelp(stderr);
    return kUsageError;
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp(stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("vortline-machine %s\n", VORTLINE_VERSION);
    return 0;
  }
  if (command == "boards") return ListBoards();
  if (command == "parts") return ListParts();
  if (command == "create") return Create(args);
  if (command == "show") return Show(args);
  if (command == "rom") return Rom(args);
  return Fail("unknown command \"" + command + "\" (see --help)");
}
