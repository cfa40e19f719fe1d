// A simulated machine for end-to-end tests, said by what it differs in, and made the way users
// make one: `vortline-machine create` into a directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace vortline::testing {

struct MachineSpec {
  std::string board = "intel-piix3";
  std::string part = "SST39SF020A";
  std::vector<uint8_t> rom = {};  // what the part holds; empty: erased
  std::vector<std::string> faults = {};
  std::vector<uint8_t> second =
      {};                       // a second part behind the IT8888 holding these bytes; empty: none
  std::string secondPart = "";  // its catalogue row; empty: the same as `part`
  std::vector<uint8_t> bios = {};  // the running BIOS segment; empty: vortline-machine's default
  std::vector<std::string> options = {};  // further create options (--rp 12, --force, ...)
};

// Makes the machine directory `directory` from `wanted`, its files written beside it in
// `workDirectory`; the outcome of vortline-machine create.
inline ProgramOutcome CreateMachine(const std::filesystem::path& workDirectory,
                                    const std::filesystem::path& directory,
                                    const MachineSpec& wanted) {
  const std::string stem = (workDirectory / directory.filename()).string();
  std::vector<std::string> args = {"create",     directory.string(), "--board",
                                   wanted.board, "--part",           wanted.part};
  auto file = [&](const char* option, const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
    args.insert(args.end(), {option, path});
  };
  file("--rom", stem + ".rom", wanted.rom);
  file("--bios", stem + ".bios", wanted.bios);
  for (const std::string& f : wanted.faults) args.insert(args.end(), {"--fault", f});
  if (!wanted.second.empty()) {
    args.insert(args.end(),
                {"--part2", wanted.secondPart.empty() ? wanted.part : wanted.secondPart});
    file("--rom2", stem + ".rom2", wanted.second);
  }
  args.insert(args.end(), wanted.options.begin(), wanted.options.end());
  return RunProgram(workDirectory, "vortline-machine", args);
}

// What a part of the machine in `directory` holds (`second`: the part behind the IT8888).
inline std::vector<uint8_t> PartContents(const std::filesystem::path& workDirectory,
                                         const std::filesystem::path& directory,
                                         bool second = false) {
  const std::filesystem::path out = workDirectory / ".part";
  std::vector<std::string> args = {"rom", directory.string(), out.string()};
  if (second) args.push_back("--part2");
  const ProgramOutcome read = RunProgram(workDirectory, "vortline-machine", args);
  EXPECT_EQ(read.status, 0) << read.err;
  const std::string bytes = ReadWholeFile(out);
  std::filesystem::remove(out);
  return {bytes.begin(), bytes.end()};
}

}  // namespace vortline::testing
