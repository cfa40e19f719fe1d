// The run command: parses the options, makes the machine, runs identify and update, and prints
// what happened. The part starts with a pattern of its own (not erased), so a module that skips
// an erase, or writes a region the switches keep, shows in the comparison.
#include "tools/module/run_command.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "modules/collection_layout.h"
#include "platform/console/diagnostics.h"
#include "platform/machine/trace_file.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/sim/flash/faults.h"
#include "tools/arguments.h"
#include "tools/module/exit_status.h"
#include "tools/module/module_rig.h"
#include "tools/module/run_report.h"

namespace vortline::tools {
namespace {

int Fail(int status, const std::string& message) {
  platform::Diagnose("run: " + message);
  return status;
}

// "boot,nvram", "boot", "nvram", "none", or a number.
bool ParseSwitches(const std::string& text, uint32_t& switches) {
  char* end = nullptr;
  // Base 0 lets the prefix pick the radix: 0x333 is 819 and 010 is 8. Words such as "boot" give 0
  // here and are sorted out by the next test.
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // The digit test keeps out what strtoul itself would take, a sign or leading blanks, and the end
  // test refuses trailing text: "12abc" goes on to the word loop and fails there.
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && *end == '\0') {
    switches = static_cast<uint32_t>(v);
    return true;
  }
  switches = 0;
  if (text == "none") return true;
  size_t start = 0;
  // For "boot,nvram" the first comma is at 4 and gives boot, start becomes 5, the missing second
  // comma is taken as 10, the text's length, and start 11 ends the loop with switches 3. The <=
  // matters: after "boot," start equals the length, and the empty last word is still looked at and
  // refused.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string word = text.substr(start, comma - start);
    if (word == "boot") {
      switches |= 1u;
    } else if (word == "nvram") {
      switches |= 2u;
    } else {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

// A byte pattern that no two runs of a region share with an erased part or with each other.
std::vector<uint8_t> Pattern(uint32_t sizeBytes, uint32_t seed) {
  std::vector<uint8_t> bytes(sizeBytes);
  // A 32-bit xorshift generator: the same seed gives the same bytes on every run, so results can
  // be repeated. The seed must not be zero, since zero shifts and XORs to zero and every byte
  // would be 0.
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 8);
  }
  return bytes;
}

// Builds a fresh rig per catalogue part, so nothing one identify leaves behind reaches the next,
// and calls identify alone, no update. A part not claimed prints nothing. wrongClaims also counts
// an identify that did not return.
int AllParts(const std::string& moduleFile, const std::optional<std::string>& board) {
  int wrongClaims = 0, claims = 0;
  modules::ModuleHeader header;
  for (const sim::FlashPartRow& p : sim::FlashCatalogue()) {
    // Without --board each part sits on its own default board, so one sweep can use both. No
    // faults are set, and RP# is at 12 V.
    RigSetup setup{board.value_or(DefaultBoardFor(p)), std::string(p.name), {}, {}, true};
    std::string error;
    const auto rig = ModuleRig::Create(setup, moduleFile, error);
    if (rig == nullptr) return Fail(kExitFile, error);
    if (rig->TestsChipsetModule()) {
      return Fail(kExitUsage, "--all-parts runs the identify of a flash-part module");
    }
    header = rig->UnderTest();
    const RoutineOutcome r = rig->Identify();
    if (!r.returned) {
      std::printf("%-16.*s identify did not return: %s\n", static_cast<int>(p.name.size()),
                  p.name.data(), r.failure.c_str());
      ++wrongClaims;
      continue;
    }
    if (r.ax != 1) continue;
    ++claims;
    // Identify compares the IDs the part answers with the header's: a claim of a part with
    // other IDs is a module bug.
    const bool serves =
        p.manufacturerId == (header.vendorId & 0xFF) && p.deviceId == (header.deviceId & 0xFF);
    std::printf("claims    %s%s\n", PartLine(p).c_str(),
                serves ? "" : "  <- its IDs are not the module's: claims a part it does not serve");
    if (!serves) ++wrongClaims;
  }
  if (claims == 0) std::printf("claims    no part of the catalogue\n");
  // Claiming no part at all is not a failure; the exit status turns on wrong claims and on
  // routines that did not return.
  return wrongClaims != 0 ? kExitModuleFailed : kExitOk;
}

}  // namespace

// Works in stages: options are checked before a machine is made, and a bad one returns at once;
// once the report starts, each problem is added to failures instead, so one run reports all it
// finds and the clean-up at the end is reached. The update depends on identify claiming the part.
int RunCommand(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args,
                      {{"part", true},
                       {"board", true},
                       {"image", true},
                       {"switches", true},
                       {"fault", true, true},
                       {"trace", true},
                       {"trace-full", false},
                       {"rp", true},
                       {"all-parts", false},
                       {"expect-violation", true, true}},
                      parsed, error)) {
    return Fail(kExitUsage, error);
  }
  if (parsed.Positional().size() != 1) {
    return Fail(kExitUsage, "usage: run X.FMF --part NAME [options] (see --help)");
  }
  const std::string moduleFile = parsed.Positional()[0];
  // Opened only to tell an unreadable file (status 3) from a module the rig refuses (status 1), as
  // Create returns null for both.
  if (std::FILE* f = std::fopen(moduleFile.c_str(), "rb"); f != nullptr) {
    std::fclose(f);
  } else {
    return Fail(kExitFile, moduleFile + ": cannot be read");
  }
  const std::optional<std::string> board = parsed.Value("board");
  if (board && sim::FindBoard(*board) == nullptr) {
    return Fail(kExitUsage, "unknown board \"" + *board + "\" (see `vortline-machine boards`)");
  }
  // Leaves before the options of a single run are read; of those only --board reaches the sweep.
  if (parsed.Has("all-parts")) {
    if (parsed.Has("part")) return Fail(kExitUsage, "--all-parts and --part exclude each other");
    return AllParts(moduleFile, board);
  }
  const std::optional<std::string> partName = parsed.Value("part");
  if (!partName) return Fail(kExitUsage, "--part NAME names the flash part (or --all-parts)");
  const sim::FlashPartRow* part = sim::FindFlashPart(*partName);
  if (part == nullptr) {
    return Fail(kExitUsage,
                "unknown flash part \"" + *partName + "\" (see `vortline-machine parts`)");
  }
  uint32_t switches = modules::kShippedFlashSwitches;
  if (const auto text = parsed.Value("switches"); text && !ParseSwitches(*text, switches)) {
    return Fail(kExitUsage, "--switches " + *text + ": boot,nvram, boot, nvram, none or a number");
  }
  // Parsed here only to reject a bad fault as a usage error; the rig is given the texts
  // themselves.
  for (const std::string& f : parsed.Values("fault")) {
    if (!sim::ParseFault(f, error)) return Fail(kExitUsage, "--fault " + f + ": " + error);
  }
  // 5 V, as vortline-machine create and most boards have it.
  const std::string rp = parsed.Value("rp").value_or("5");
  if (rp != "5" && rp != "12") return Fail(kExitUsage, "--rp " + rp + ": 5 or 12 (volts)");

  std::vector<uint8_t> image;
  const std::optional<std::string> imageFile = parsed.Value("image");
  if (const auto path = imageFile) {
    std::ifstream in(*path, std::ios::binary);
    if (!in) return Fail(kExitFile, *path + ": cannot be read");
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The seed differs from that of the default image, so old contents and image can be told apart
  // in the comparison.
  RigSetup setup{board.value_or(DefaultBoardFor(*part)), std::string(part->name),
                 Pattern(part->sizeBytes, 0x0BADF00Du), parsed.Values("fault"), rp == "12"};
  std::unique_ptr<ModuleRig> rig = ModuleRig::Create(setup, moduleFile, error);
  if (rig == nullptr) return Fail(kExitModuleFailed, error);
  // A chipset module without --board runs on the first board that selects it.
  if (rig->TestsChipsetModule() && !board && !rig->ChipsetSelected()) {
    for (const sim::BoardInfo& b : sim::BoardCatalogue()) {
      setup.board = b.name;
      std::unique_ptr<ModuleRig> other = ModuleRig::Create(setup, moduleFile, error);
      if (other != nullptr && other->ChipsetSelected()) {
        rig = std::move(other);
        break;
      }
    }
  }

  // The image is the module's size, which is the part's but for the modules of a smaller size
  // (a 384 KB module on a 512 KB part).
  if (rig->FlashModuleFound()) {
    const uint32_t imageBytes = ImageSizeFor(rig->FlashHeader(), part->sizeBytes);
    if (!imageFile) image = Pattern(imageBytes, 0x5EED1234u);
    // The pattern is made to imageBytes, so only a file can mismatch and imageFile holds a value
    // here. Without a flash-part module the size goes unchecked, and the image unused.
    if (image.size() != imageBytes) {
      return Fail(kExitUsage, *imageFile + ": holds " + std::to_string(image.size()) +
                                  " bytes, but the module writes " + std::to_string(imageBytes));
    }
  }

  std::FILE* trace = nullptr;
  if (const auto path = parsed.Value("trace")) {
    // The trace never replaces the module or the image the run reads.
    platform::GuardedFiles inputs{{moduleFile, imageFile.value_or("")}, {}};
    if (!platform::CheckWrittenPath(*path, "--trace " + *path, "the trace", inputs, error)) {
      return Fail(kExitUsage, error);
    }
    // Mode "w" empties an existing file, so this waits until the path and the image size have been
    // accepted. Once it is open no return comes before the fclose at the end.
    trace = std::fopen(path->c_str(), "w");
    if (trace == nullptr) return Fail(kExitFile, *path + ": cannot be written for the trace");
    // Has to precede Identify, since the rig attaches the file when a routine starts.
    rig->Trace(trace, !parsed.Has("trace-full"));
  }
  std::vector<std::string> failures;
  std::printf("module    %s\n", ModuleLine(rig->UnderTest()).c_str());
  std::printf("machine   %s on board %s\n", PartLine(*part).c_str(), setup.board.c_str());
  if (part->bootBlockNeedsVhh) {
    std::printf("RP#       %s\n", setup.rpAt12V ? "12 V: the boot block can be written"
                                                : "5 V, as on most boards: the boot block is "
                                                  "locked (--rp 12 unlocks it)");
  }
  for (const std::string& f : setup.faults) std::printf("fault     %s\n", f.c_str());
  if (rig->TestsChipsetModule()) {
    if (!rig->ChipsetSelected()) {
      std::printf("chipset   not selected: the board's host bridge is not vendor %04X\n",
                  rig->UnderTest().vendorId);
      failures.push_back("the chipset module is not selected for the board");
    } else if (!rig->FlashModuleFound()) {
      std::printf(
          "chipset   selected; no built-in flash-part module identifies the part "
          "through it\n");
      failures.push_back("no flash-part module identifies the part through the chipset module");
    } else {
      std::printf(
          "chipset   selected; the built-in module \"%s\" identifies the part through "
          "it\n",
          rig->FlashHeader().Code().c_str());
    }
  }
  bool claimed = false;
  if (rig->FlashModuleFound()) {
    const RoutineOutcome id = rig->Identify();
    // AX is copied even from a routine that was stopped, so its value counts only together with
    // returned.
    claimed = id.returned && id.ax == 1;
    if (!id.returned) {
      std::printf("identify  did not return: %s\n", id.failure.c_str());
      failures.push_back("identify did not return");
    } else {
      std::printf("identify  %u: %s  (virtual %s)\n", id.ax,
                  id.ax == 1 ? "the module claims the part" : "the module does not claim the part",
                  FormatDuration(id.virtualNs).c_str());
      if (!claimed) failures.push_back("identify does not claim the part");
      // Recorded without clearing claimed, so the update still runs on such a part.
      if (!id.readMode) {
        std::printf(
            "identify  left the part out of read mode: offset 0x%X reads 0x%02X, the "
            "cell holds 0x%02X\n",
            id.notReadModeOffset, id.readValue, id.cellValue);
        failures.push_back("identify left the part out of read mode");
      }
    }
  }
  if (claimed) {
    const modules::ModuleHeader flash = rig->FlashHeader();
    const std::vector<PartRegion> regions = RegionsOf(flash, part->sizeBytes, switches);
    // Has to be a copy: Contents() returns a reference to the part's live bytes, which the update
    // changes, and kept regions would then be compared with themselves.
    const std::vector<uint8_t> before = rig->Contents();
    std::printf("update    switches 0x%08X: main area, %s NVRAM block, %s boot block\n", switches,
                regions[2].written ? "the" : "not the", regions[3].written ? "the" : "not the");
    const RoutineOutcome up = rig->Update(image, switches);
    PrintProgress(rig->Progress());
    const TypicalTime typical = DatasheetTypicalTime(*part, regions);
    if (!up.returned) {
      std::printf("update    did not return: %s\n", up.failure.c_str());
      failures.push_back("the update did not return");
    } else {
      std::printf("update    status %u: %s\n", up.ax, UpdateStatusMeaning(up.ax).c_str());
      if (up.ax != 0) failures.push_back("the update returned status " + std::to_string(up.ax));
    }
    const PhaseTimes phases = SplitPhases(rig->Progress(), regions, up.virtualNs);
    if (phases.split) {
      // Typical times are in microseconds and FormatDuration takes nanoseconds, hence the factor:
      // 9 us becomes 9000.
      std::printf("time      erase   %10s virtual; datasheet typical %10s (%s)\n",
                  FormatDuration(phases.eraseNs).c_str(),
                  FormatDuration(typical.eraseUs * 1000).c_str(), typical.eraseBasis.c_str());
      std::printf("time      program %10s virtual; datasheet typical %10s (%s)\n",
                  FormatDuration(phases.programNs).c_str(),
                  FormatDuration(typical.programUs * 1000).c_str(), typical.programBasis.c_str());
    }
    std::printf("time      update  %10s virtual; datasheet typical %10s\n",
                FormatDuration(up.virtualNs).c_str(), FormatDuration(typical.us * 1000).c_str());
    // Runs after a failed update too, which shows how far it got.
    for (const RegionDifference& d : CompareRegions(regions, before, image, rig->Contents())) {
      // An empty region has no last byte; offset 0x4000 with size 0 would print as
      // 0x04000-0x03FFF.
      if (d.region.sizeBytes == 0) continue;
      const char* should = d.region.written ? "the image" : "its old contents (kept)";
      if (d.differing == 0) {
        std::printf("contents  %-11s 0x%05X-0x%05X as %s\n", d.region.name, d.region.offset,
                    d.region.offset + d.region.sizeBytes - 1, should);
      } else {
        std::printf(
            "contents  %-11s 0x%05X-0x%05X %u byte(s) differ from %s, the first at "
            "0x%05X: 0x%02X, not 0x%02X\n",
            d.region.name, d.region.offset, d.region.offset + d.region.sizeBytes - 1, d.differing,
            should, d.firstOffset, d.found, d.expected);
        // Programming flash can only clear bits, so an unerased byte ends as old AND image: 0xF0
        // and 0x3C leave 0x30. The hint needs more than half of the differing bytes to fit: 6 of
        // 10 print it, 5 do not. It adds no failure of its own.
        if (d.programmedUnerased * 2 > d.differing) {
          std::printf(
              "          %u of them read as the old contents AND the image: the region "
              "was programmed without being erased\n",
              d.programmedUnerased);
        }
        failures.push_back(std::to_string(d.differing) + " byte(s) of the " + d.region.name +
                           " differ");
      }
    }
    // The --expect-violation texts go along so that listed entries holding one stay out of the
    // count that fails the run.
    if (PrintWriteViolations(rig->Machine().Core().GetBus(), parsed.Values("expect-violation")) !=
        0) {
      failures.push_back("protocol violations while the write path was open");
    }
  }
  rig->Finish();
  if (trace != nullptr) {
    // The bus is flushed before the protocol record is written to the same file. The rig still
    // keeps the pointer after the fclose but does not own it, so no routine may be called from
    // here on.
    rig->Machine().Core().GetBus().FlushTrace();
    platform::WriteProtocolRecord(trace, rig->Machine().Core().GetBus());
    std::fclose(trace);
  }
  if (failures.empty()) {
    std::printf("result    passed\n");
    return kExitOk;
  }
  std::printf("result    FAILED:");
  for (size_t i = 0; i < failures.size(); ++i) {
    std::printf("%s %s", i == 0 ? "" : ";", failures[i].c_str());
  }
  std::printf("\n");
  return kExitModuleFailed;
}

}  // namespace vortline::tools
