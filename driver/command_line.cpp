// Argument classification, the pre-scan and the switches applied through the switch table.
#include "driver/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/console/diagnostics.h"
#include "platform/machine/file_open.h"
#include "platform/text/upper_case.h"

namespace vortline::driver {
namespace {

using run::FileName;
using run::Program;
using run::RunState;

constexpr long kImage384KSizeBytes = 0x60000;

bool IsExistingFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

using text::UpperCased;

}  // namespace

std::vector<std::string> FilesNamed(std::span<const std::string> args) {
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    Argument argument;
    argument.typed = args[i];
    const bool slash = !argument.typed.empty() && argument.typed[0] == '/';
    if (i == 0 && (!slash || IsExistingFile(argument.typed))) {
      files.push_back(argument.typed);
      continue;
    }
    if (!slash) continue;
    argument.upper = UpperCased(argument.typed);
    if (TakesFileName(SwitchLetter(argument))) files.emplace_back(SwitchText(argument));
  }
  return files;
}

bool ReadArguments(std::span<const std::string> args, RunState& run,
                   std::vector<Argument>& arguments, std::string& problem) {
  std::vector<Argument> result;
  for (size_t i = 0; i < args.size(); ++i) {
    Argument argument;
    argument.typed = args[i];
    // Linux users ask for help the Linux way; unless a file of that name exists, --help and -h
    // are the usage switch.
    if ((argument.typed == "--help" || argument.typed == "-h") && !IsExistingFile(argument.typed)) {
      argument.typed = "/H";
    }
    const bool slash = !argument.typed.empty() && argument.typed[0] == '/';
    argument.isFileName = i == 0 && (!slash || IsExistingFile(argument.typed));
    argument.isSwitch = slash && !argument.isFileName;
    if (argument.isSwitch) argument.upper = UpperCased(argument.typed);
    const bool namesFile =
        argument.isFileName || (argument.isSwitch && TakesFileName(SwitchLetter(argument)));
    const size_t nameLength =
        argument.isFileName ? argument.typed.size() : SwitchText(argument).size();
    if (namesFile && nameLength > FileName::kMaxLength) {
      problem = "file name longer than " + std::to_string(FileName::kMaxLength) +
                " characters: " + argument.typed;
      return false;
    }
    result.push_back(std::move(argument));
  }
  for (const Argument& argument : result) {
    if (!argument.isSwitch) continue;
    const SwitchRow* row = FindSwitch(SwitchLetter(argument));
    if (row != nullptr && row->stopsProbing) run.hardwareProbeEnabled = 0;
  }
  arguments = std::move(result);
  return true;
}

bool AsksForVersion(std::span<const std::string> args) {
  for (const std::string& a : args) {
    if (a == "--version" && !IsExistingFile(a)) return true;
  }
  return false;
}

bool TypesSwitch(std::span<const Argument> arguments, char letter) {
  for (const Argument& argument : arguments) {
    if (argument.isSwitch && SwitchLetter(argument) == letter) return true;
  }
  return false;
}

void ExplainArguments(std::span<const std::string> args) {
  if (args.empty()) return;
  const std::string& first = args[0];
  const bool slash = !first.empty() && first[0] == '/';
  if (slash && !IsExistingFile(first)) {
    // A path typed as the BIOS file that names no file reads as switches (/tmp/x.rom is /T);
    // switches that take a file name (/S/path, /U/path, /F/path) are what they say.
    Argument argument;
    argument.typed = first;
    argument.upper = UpperCased(first);
    const char letter = SwitchLetter(argument);
    const bool pathLike = first.find_first_of("/.", 1) != std::string::npos;
    if (pathLike && !TakesFileName(letter)) {
      platform::Diagnosef(
          "%s: no such file; a first argument that names no file is read as "
          "switches",
          first.c_str());
    }
    // A file name after the switches: it is not taken as the BIOS file.
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i].empty() || args[i][0] == '/') continue;
      std::string order = "vortline " + args[i];
      for (size_t j = 0; j < args.size(); ++j) {
        if (j != i) order += " " + args[j];
      }
      platform::Diagnosef("%s: the BIOS file name comes first (%s)", args[i].c_str(),
                          order.c_str());
      break;
    }
    return;
  }
  // A Linux habit (`vortline -a NEW.ROM`, a mistyped --help): the dashed word is taken as the
  // BIOS file's name, and only a line says why the menus or "File not found" follow.
  if (first.size() > 1 && first[0] == '-' && !IsExistingFile(first)) {
    platform::Diagnosef(
        "%s: no such file, and the first argument names the BIOS file; switches start with a "
        "slash and come after it (vortline NEW.ROM /A); vortline --help lists them",
        first.c_str());
    return;
  }
  // The first argument is the BIOS file: a second name is read as nothing at all.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].empty() || args[i][0] == '/') continue;
    platform::Diagnosef("%s: ignored; only the first argument names the BIOS file (%s)",
                        args[i].c_str(), first.c_str());
    break;
  }
}

bool TakeLogOption(std::vector<std::string>& args, std::string& logPath, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--log" || IsExistingFile(args[i])) continue;
    if (i + 1 >= args.size()) {
      error = "--log needs the name of the log file after it";
      return false;
    }
    logPath = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return true;
  }
  return true;
}

bool AsksForHelp(std::span<const std::string> args) {
  for (const std::string& a : args) {
    if ((a == "--help" || a == "-h") && !IsExistingFile(a)) return true;
  }
  return false;
}

bool IsImage384K(const FileName& name) {
  if (name.length == 0) return false;
  std::FILE* file = platform::OpenForReading(name.text);
  if (file == nullptr) return false;
  const bool exact = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == kImage384KSizeBytes;
  std::fclose(file);
  return exact;
}

SwitchOutcome ApplySwitches(Program& program, std::span<const Argument> arguments) {
  RunState& run = program.run;
  for (const Argument& argument : arguments) {
    if (argument.isFileName) {
      run.loadFileName.Set(argument.typed);
      continue;
    }
    if (!argument.isSwitch) continue;  // a second name is not the BIOS file
    // H, ?, a letter of no switch and a lone slash stop at the usage text.
    const SwitchRow* row = FindSwitch(SwitchLetter(argument));
    if (row == nullptr || row->kind == SwitchKind::Usage) return SwitchOutcome::ShowUsage;
    if (row->handler != nullptr) row->handler(program, argument);
    run.flashSwitches |= row->bit;
    if (program.Ended()) return SwitchOutcome::RunEnded;
  }
  return SwitchOutcome::Applied;
}

}  // namespace vortline::driver
