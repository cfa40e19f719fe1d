// Opening the machine of a run: the directory its settings name, or the default one.
#include "platform/machine_factory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console/diagnostics.h"
#include "platform/host/host_machine.h"
#include "platform/machine/trace_file.h"
#include "platform/sim/boards/board.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/simulated/held_machine.h"
#include "platform/simulated/simulated_machine.h"

namespace vortline::platform {
namespace {

constexpr const char* kDefaultBoard = kDefaultBoardName;
constexpr const char* kDefaultPart = kDefaultPartName;

bool MakeDirectories(const std::string& path, std::string& error) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      error = prefix + ": cannot be created (" + std::strerror(errno) + ")";
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

MachineDescription DefaultMachineDescription(const std::string& directory) {
  MachineDescription m;
  m.directory = directory;
  m.board = kDefaultBoard;
  MachinePart part;
  part.name = kDefaultPart;
  part.file = "flash0.bin";
  const sim::FlashPartRow* row = sim::FindFlashPart(kDefaultPart);
  part.contents.assign(row != nullptr ? row->sizeBytes : 0x40000, 0xFF);
  m.parts.push_back(std::move(part));
  m.biosSegment.assign(kBiosSegmentSizeBytes, 0xFF);
  m.cmos.assign(kCmosSizeBytes, 0x00);
  return m;
}

bool LoadCheckedMachineDirectory(const std::string& directory, MachineDescription& machine,
                                 std::string& error) {
  return LoadMachineDirectory(
      directory, machine, error,
      [](const std::string& name) -> uint32_t {
        const sim::FlashPartRow* row = sim::FindFlashPart(name);
        return row == nullptr ? 0 : row->sizeBytes;
      },
      [](const std::string& name) { return sim::FindBoard(name) != nullptr; });
}

std::unique_ptr<Machine> OpenMachine(const RunSettings& settings, std::string& error,
                                     const DefaultMachineFiller& fillDefault, int* refusalStatus,
                                     const std::vector<std::string>& runFiles) {
  std::string directory;
  const char* trace = settings.trace.empty() ? nullptr : settings.trace.c_str();
  // The compact form folds polls and repeated loops; VORTLINE_TRACE_FULL=1 keeps every access.
  const std::string& full = settings.traceFull;
  if (!full.empty() && full != "0" && full != "1") {
    error = "VORTLINE_TRACE_FULL=" + full +
            ": not a setting (1 writes every bus access, 0 or unset the compact trace)";
    return nullptr;
  }
  const bool fullTrace = full == "1";
  const char* named = settings.machine ? settings.machine->c_str() : nullptr;
  if (named != nullptr && *named == '\0') {
    error =
        "VORTLINE_MACHINE is empty: name a machine directory, or unset it for the default "
        "machine";
    return nullptr;
  }
  HeldMachineDirectory::Maker make;
  bool created = false;
  if (named != nullptr) {
    if (std::strcmp(named, kHostMachineName) == 0) {
      if (trace != nullptr) {
        error =
            "VORTLINE_TRACE: the bus trace is kept by the simulated machine only; unset it "
            "for VORTLINE_MACHINE=host";
        return nullptr;
      }
      host::HostOptions options;
      options.riskBrickedBoard = settings.riskBrickedBoard;
      int status = 0;
      auto machine = host::HostMachine::Open(host::HostPaths{}, options, error, status);
      if (machine == nullptr && status != 0 && refusalStatus != nullptr) *refusalStatus = status;
      if (machine != nullptr) {
        for (const std::string& note : machine->BoardNotes()) {
          Diagnose(note);
        }
      }
      return machine;
    }
    directory = named;
  } else {
    directory = DefaultMachineDirectory();
    if (directory.empty()) {
      error = "no machine: set VORTLINE_MACHINE, or HOME for the default machine";
      return nullptr;
    }
    if (!MakeDirectories(directory, error)) return nullptr;
    make = [&directory, &fillDefault, &created](MachineDescription& fresh, std::string& why) {
      fresh = DefaultMachineDescription(directory);
      created = true;
      return !fillDefault || fillDefault(fresh, why);
    };
  }
  if (trace != nullptr && !CheckTracePath(trace, runFiles, directory, error)) return nullptr;
  // The lock is taken and the save's space reserved before anything of the machine is used.
  MachineDescription description;
  std::unique_ptr<HeldMachineDirectory> held =
      HeldMachineDirectory::Open(directory, HeldMachineDirectory::Use::Run,
                                 LoadCheckedMachineDirectory, description, error, make);
  if (!held) return nullptr;
  if (created) {
    // Said once, when it happens: later runs flash and read this machine, not real hardware.
    Diagnosef("created a simulated machine (board %s, flash part %s) in %s", kDefaultBoard,
              kDefaultPart, directory.c_str());
  }
  std::unique_ptr<SimulatedMachine> machine =
      SimulatedMachine::Create(std::move(description), error);
  if (machine == nullptr) return nullptr;
  machine->HoldDirectory(std::move(held));
  if (trace != nullptr) {
    std::FILE* file = OpenTraceFile(trace, error);
    if (file == nullptr) return nullptr;
    machine->SetTrace(file, !fullTrace);
  }
  return machine;
}

}  // namespace vortline::platform
