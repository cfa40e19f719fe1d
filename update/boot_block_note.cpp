// Telling the user that a boot block is protected, when a failed verification says so.
#include "update/boot_block_note.h"

#include <cstdio>

#include "platform/console/diagnostics.h"
#include "run/run_state.h"
#include "update/update_steps.h"
#include "update/write_path.h"

namespace vortline::update {

// Decides from the first differing offset alone whether a failed verification is confined to the
// boot block, and builds the one-line explanation. It only composes text;
// ExplainProtectedBootBlock gathers its inputs from the run and prints the result.
std::optional<std::string> ProtectedBootBlockNote(const VerifyDifference& difference,
                                                  const PartGeometry& part, uint32_t switches,
                                                  const std::string& partName, bool highVoltage) {
  // The boot block is the top region: a first difference inside it puts every one there.
  const uint32_t boot = part.BootBlockStart();
  // With a boot block starting at 0x3C000, a first difference at 0x3BFFF gives no note, while one
  // at 0x3C000 does. Without kFlashBootBlock in the switches a difference is not put down to
  // protection.
  if (difference.differing == 0 || part.bootBlockBytes == 0 ||
      (switches & run::flash_switch::kFlashBootBlock) == 0 || difference.firstOffset < boot) {
    return std::nullopt;
  }
  // %05X is a minimum width: even two eight-digit offsets need only 22 bytes with the terminator.
  // The end is inclusive, so a 0x40000-byte part ends at 0x3FFFF.
  char range[48];
  std::snprintf(range, sizeof range, "0x%05X-0x%05X", boot, part.sizeBytes - 1);
  const std::string protection =
      highVoltage ? "by the board, which holds the part's RP# below 12 V (usually a jumper)"
                  : "on the part or the board (a boot-block lockout set on the part, which "
                    "nothing undoes, or the board's boot-block lock)";
  // Starts with its own semicolon, so the closing sentence reads correctly when this is empty.
  const std::string todo = highVoltage
                               ? "; to write it, set the board's boot-block jumper (RP# at 12 V) "
                                 "and update again"
                               : "";
  return partName + ": only the boot block (offsets " + range +
         ") differs from the file and everything else verified: the boot block is protected " +
         protection + ". /-B updates the rest and leaves the boot block as it is" + todo + ".";
}

void ExplainProtectedBootBlock(const UpdateRun& update) {
  const run::Program& p = update.program;
  const PartGeometry& part = update.part;
  const VerifyDifference difference = DifferenceAfterVerify(update);
  const modules::ModuleHeader flash = SelectedFlashHeader(p);
  const std::optional<std::string> note =
      ProtectedBootBlockNote(difference, part, p.run.flashSwitches,
                             flash.Brand() + " " + flash.Code(), flash.HighVoltage() != 0);
  // The run's result is left untouched here.
  if (note) platform::Diagnose(*note);
}

}  // namespace vortline::update
