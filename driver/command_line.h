// The command line: which argument is the BIOS file, the pre-scans that run before set-up, and
// the switches applied one by one in the order given.
//
// Switch letters are matched without regard to case (each switch is compared in an upper-cased
// copy); file names keep their case: the BIOS file name and the text after /S, /U and /F are
// used exactly as typed. The first argument is the BIOS file name when it does not begin with
// "/" and also when it names an existing file (/home/me/BIOS.ROM); it is then no switch.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/switch_table.h"
#include "run/program.h"

namespace vortline::driver {

// Classifies the arguments after the program path and runs the first pre-scan: any switch whose
// row stops probing (F, H, U and "?") clears hardwareProbeEnabled. Returns false with a one-line
// reason when a file name does not fit in the run's 127-character names; nothing has changed then.
bool ReadArguments(std::span<const std::string> args, run::RunState& run,
                   std::vector<Argument>& arguments, std::string& problem);

// The files the arguments name, as typed: the BIOS file and the files of /S, /U and /F. The run
// reads or writes them, so no other output (the bus trace) may be put in their place.
std::vector<std::string> FilesNamed(std::span<const std::string> args);

// True when an argument is --version and no file of that name exists (such a file is the BIOS
// file, as with --help).
bool AsksForVersion(std::span<const std::string> args);
// True when an argument is --help or -h (and no file has that name): the usage text and the
// Linux side of the program are printed, before any machine is opened.
bool AsksForHelp(std::span<const std::string> args);
// One line on standard error for arguments that do not mean what they were likely meant to: a
// first argument such as /tmp/x.rom that names no file (it is read as switches), a file name
// written after the switches (the BIOS file name comes first), a second file name after the
// BIOS file's (it is ignored). The arguments are parsed as the usage text says all the same.
void ExplainArguments(std::span<const std::string> args);
// The log of the run: `--log FILE` (taken out of `args`) in place of the one `logPath` holds
// (VORTLINE_LOG's); empty for none. False with a reason when --log has no file after it.
bool TakeLogOption(std::vector<std::string>& args, std::string& logPath, std::string& error);
// True when one of the switches is /`letter` (uppercase).
bool TypesSwitch(std::span<const Argument> arguments, char letter);

// True when `name` names an existing file of exactly 393,216 bytes.
bool IsImage384K(const run::FileName& name);

enum class SwitchOutcome { Applied, ShowUsage, RunEnded };

// Applies the switches in argument order, each as its row of the switch table says; stops at the
// first one that calls for the usage text, and after a switch action under which the run ended (the
// board went: Program::Ended).
SwitchOutcome ApplySwitches(run::Program& program, std::span<const Argument> arguments);

}  // namespace vortline::driver
