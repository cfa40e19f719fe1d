// The display of the interactive mode: the frame buffer the interface draws on, the presenter
// that shows it, and the snapshots of VORTLINE_SNAPSHOTS. See graphics.h for how the interface
// uses it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/graphics/frame_buffer.h"
#include "platform/graphics/presenter.h"
#include "platform/settings/run_settings.h"

namespace vortline::platform {

class Display {
 public:
  // `keyboard` (may be null) gets a wait hook that shows the frame and takes a snapshot before
  // each key wait in the graphics mode, and, for a window, the window's keys. An empty
  // `snapshotDirectory` takes no snapshots.
  Display(std::unique_ptr<Presenter> presenter, Keyboard* keyboard,
          std::filesystem::path snapshotDirectory);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // What every drawing goes through.
  Graphics& Screen() { return frame_; }
  const FrameBuffer& Frame() const { return frame_; }
  std::string_view PresenterName() const { return presenter_->Name(); }

  // Shows the frame now (in the graphics mode only). For long work between key waits.
  void Present();
  // A progress cell was filled: snapshot, then present.
  void ProgressCellFilled();
  // Writes the frame to the next snapshot file, when snapshots are on (in either mode).
  void Snapshot();
  // Snapshot files written so far.
  int SnapshotCount() const { return snapshotCount_; }
  // Puts the terminal or window back as before the run; the destructor does it too.
  void Restore();

 private:
  void BeforeKeyWait();

  FrameBuffer frame_;
  std::unique_ptr<Presenter> presenter_;
  Keyboard* keyboard_ = nullptr;
  std::filesystem::path snapshotDirectory_;
  int snapshotCount_ = 0;
  bool snapshotFailed_ = false;
};

// The display of this run: the one `settings` names (VORTLINE_DISPLAY=window|terminal|headless);
// else a window when a display is reachable, the terminal when standard output is one, headless
// otherwise. VORTLINE_SNAPSHOTS=DIR turns snapshots on (DIR is created when missing). Returns
// null with a one-line reason when the named display cannot be opened or DIR cannot be made.
std::unique_ptr<Display> OpenDisplay(const RunSettings& settings, Keyboard* keyboard,
                                     std::string& error);

}  // namespace vortline::platform
