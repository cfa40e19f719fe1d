// The interactive update and ROM save, behind the one entry the File menu calls with its item
// index as action code. The procedures run the same steps as the command-line run; what they
// show goes through the front end the interface hands in (boxes, message boxes, the progress
// box), so update/ knows nothing of the screen.
#pragma once

#include "run/program.h"
#include "update/update_sequence.h"

namespace vortline::update {

// The texts shown in a wait box while the procedure works.
enum class WaitBox {
  LoadingFile,    // "Please wait for loading BIOS File"
  VerifyingPart,  // "Verify the Flash ROM data..."
  SavingRom,      // "Please wait for saving system BIOS"
};

// What the interactive procedures show. The interface implements it.
class InteractiveFrontEnd {
 public:
  virtual ~InteractiveFrontEnd() = default;
  // Keeps the screen area the procedure's boxes cover / puts it back.
  virtual void SaveArea() = 0;
  virtual void RestoreArea() = 0;
  // A box with the text of `box`, left standing while the work goes on.
  virtual void ShowWait(WaitBox box) = 0;
  // A message box to acknowledge (mode 0).
  virtual void ShowMessage(const char* text) = 0;
  // A message box that asks (mode 1): true for Enter, false for Esc or keys that ran out.
  virtual bool Confirm(const char* text) = 0;
  // The information panel drawn again (after the file size changed).
  virtual void RefreshInfoPanel() = 0;
  // The progress box whose cells the flash-part module fills, with the given phase text.
  virtual void ShowProgressBox(const char* text) = 0;
};

// Action codes of the shared entry.
enum class UpdateAction : int { UpdateBios = 0, SaveRom = 1 };

// The shared entry: 0 updates from LoadFileName, 1 saves the ROM to SaveFileName, any other
// code does nothing. Both modules must be selected (the File menu checks before it opens). A
// run that ends on the way (the board gone, the keys run out: Program::Ended) stops the
// procedure where it is.
void RunUpdateAction(run::Program& program, int actionCode, InteractiveFrontEnd& frontEnd);

// The menus' way through the update sequence: the size rule of the part alone, the flash
// question, a question for DMI data not carried over, one attempt with the read-back inside the
// programming bracket, a failed erase or programming shown without a verification, CMOS cleared
// the QUENDAL way, the progress box's cells.
UpdatePolicy MenuPolicy();

// The two procedures behind it.
void UpdateBios(run::Program& program, InteractiveFrontEnd& frontEnd);
void SaveRom(run::Program& program, InteractiveFrontEnd& frontEnd);

}  // namespace vortline::update
