// vortline-module: builds, runs, traces and fault-tests flash-part and chipset modules on the
// simulated machine, and edits the module collection of a program file.
//
// Built twice from this file: vortline-module, and vortline-module-bootstrap (the build command
// alone, VORTLINE_MODULE_BOOTSTRAP), which assembles the built-in modules before the program's
// libraries exist. Both run the same build code, so the built-ins are made the way an author's
// module is.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/diagnostics.h"
#include "platform/console/standard_streams.h"
#include "tools/module/build_command.h"
#include "tools/module/exit_status.h"
#ifndef VORTLINE_MODULE_BOOTSTRAP
#include "tools/module/run_command.h"
#include "tools/module/store_commands.h"
#endif

namespace {

using vortline::tools::kExitOk;
using vortline::tools::kExitUsage;

// The whole text is one printf format with a single %s, filled by the SDK include directory, so a
// literal percent sign added to the help must be written %%. The stream is a parameter because
// asked-for help belongs on stdout and help after a missing command on stderr.
void PrintHelp(std::FILE* out) {
  std::fprintf(
      out,
      "usage: vortline-module COMMAND ...\n"
      "\n"
      "Builds a flash-part or chipset module from its NASM source, runs it on a simulated\n"
      "machine, and edits the module collection of a copy of vortline.\n"
      "\n"
      "commands:\n"
      "  build SRC.asm -o X.FMF [--include DIR]... [--define NAME[=VALUE]]... [--nasm PATH]\n"
      "        assemble against the SDK include files (%s)\n"
      "        and write a module file; errors name the source line\n"
      "  run X.FMF --part NAME [--board NAME] [--image FILE] [--switches LIST]\n"
      "        [--fault FAULT]... [--trace FILE] [--trace-full] [--rp 5|12]\n"
      "        [--expect-violation TEXT]...\n"
      "        identify, then update, on a fresh simulated machine with that part: the\n"
      "        results, progress, virtual times against the datasheet's, the bytes that\n"
      "        differ from the image and the protocol violations of the write phase\n"
      "  run X.FMF --all-parts [--board NAME]\n"
      "        identify against every part the simulator knows; lists the ones claimed\n"
      "  list PROGRAM                       the module chain with offsets and free space\n"
      "  insert PROGRAM X.FMF [--at N]      insert at chain position N (default: append)\n"
      "  delete PROGRAM N                   delete the module at chain position N\n"
      "  extract PROGRAM N X.FMF [--force]  write the module at N to a module file\n"
      "  --version                          print the version\n"
      "\n"
      "run options:\n"
      "  --board NAME      the board (default: intel-ich2 for parts with block-lock registers,\n"
      "                    intel-piix3 for the rest; for a chipset module the first\n"
      "                    board that selects it; `vortline-machine boards`)\n"
      "  --image FILE      the image to write, the module's size (default: a pattern)\n"
      "  --switches LIST   what the update writes besides the main area: boot,nvram (the\n"
      "                    default, as shipped), boot, nvram, none, or a switch word (0x333)\n"
      "  --fault FAULT     a fault of the part (repeatable; `vortline-machine --help`)\n"
      "  --trace FILE      the bus trace of the module's routines and the protocol record\n"
      "                    (compact; --trace-full writes every access)\n"
      "  --expect-violation TEXT  a protocol-record entry holding TEXT is listed but does\n"
      "                    not fail the run (repeatable), e.g. \"out-of-sequence command 0x20\"\n"
      "                    for a command the module sends that this part does not know\n"
      "  --rp 5|12         the volts on RP# of 28F..BX parts: 5 (the default, as in\n"
      "                    vortline-machine create and on most boards) keeps their boot\n"
      "                    block locked, 12 lets it be written\n"
      "\n"
      "exit status: 0 done; 1 the module failed (assembly, header checks, its run, a\n"
      "store refusal); 2 wrong command line; 3 a file could not be read or written.\n"
      "\n"
      "examples:\n"
      "  vortline-module build mx29f002t.asm -o MX29F002.FMF\n"
      "  vortline-module run MX29F002.FMF --part MX29F002T --trace mx.trace\n"
      "  vortline-module run MX29F002.FMF --part MX29F002T --fault stuck:0x1234=0x01\n"
      "  vortline-module run MX29F002.FMF --all-parts\n"
      "  cp vortline my-vortline && vortline-module insert my-vortline MX29F002.FMF --at 6\n"
      "  vortline-module extract my-vortline 6 OUT.FMF\n",
      vortline::tools::SdkIncludeDirectory().c_str());
}

// Reports a command line that main itself cannot dispatch. Always yields kExitUsage; failures
// inside a command carry the status that command chose, since main returns its value unchanged.
int Fail(const std::string& message) {
  vortline::platform::Diagnose(message);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any output and before a command opens files: on POSIX systems a new file takes
  // the lowest free descriptor, so if stdout were closed at start, a trace or module file could
  // take its number and receive the printed report.
  vortline::platform::OpenClosedStandardStreams();
  // Set ahead of the dispatch because Fail here and the failures of the run command both go
  // through Diagnose.
  vortline::platform::SetDiagnosticsProgram("vortline-module");
  // Also guards the argument range below: with argc 1, argv + 2 would lie past argv + argc and the
  // vector would be built from a reversed range.
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const std::string command = argv[1];
  // The command word is left out, so "run X.FMF --part P" hands on X.FMF, --part and P. With argc
  // 2 both ends meet and the command gets an empty list.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp(stdout);
    return kExitOk;
  }
  if (command == "--version") {
    // VORTLINE_VERSION has to expand to a string, since it is printed through %s.
    std::printf("vortline-module %s\n", VORTLINE_VERSION);
    return kExitOk;
  }
  // Outside the preprocessor guard because both programs offer it.
  if (command == "build") return vortline::tools::BuildCommand(args);
#ifndef VORTLINE_MODULE_BOOTSTRAP
  // These need the headers included under the same condition at the top, so a new command belongs
  // under both guards unless the bootstrap program can link it too. In the bootstrap program the
  // words fall through to the unknown-command answer.
  if (command == "run") return vortline::tools::RunCommand(args);
  if (command == "list") return vortline::tools::ListCommand(args);
  if (command == "insert") return vortline::tools::InsertCommand(args);
  if (command == "delete") return vortline::tools::DeleteCommand(args);
  if (command == "extract") return vortline::tools::ExtractCommand(args);
#endif
  // Matching is exact and case-sensitive, so "Build" ends here too, with status 2.
  return Fail("unknown command \"" + command + "\" (see --help)");
}
