// What shows the frame: a window, the terminal's character grid, or nothing. One is chosen at
// start-up (display.h) and sits behind this seam.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/graphics/frame_buffer.h"

namespace vortline::platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // "window", "terminal" or "headless".
  virtual std::string_view Name() const = 0;
  // The screen switched to the graphics mode (true) or back to the earlier mode (false).
  virtual void ModeChanged(bool graphicsMode) = 0;
  // Shows the frame as it stands; called only in the graphics mode.
  virtual void Present(const FrameBuffer& frame) = 0;
  // The keys typed into this display (a window), or null when keys come from the run's own
  // source (the terminal or standard input).
  virtual KeySource* Keys() { return nullptr; }
  // A wait for a key was interrupted by a signal that does not end the run: shows the frame
  // again if the output needs it (a terminal that changed size). Graphics mode only.
  virtual void Refresh(const FrameBuffer& frame) { (void)frame; }
  // Leaves the output as it was before the run; safe to call more than once.
  virtual void Restore() {}
};

// Shows nothing.
std::unique_ptr<Presenter> MakeHeadlessPresenter();

}  // namespace vortline::platform

namespace vortline::platform {

// The frame on the character grid of the terminal at `fd`, in raw-mode-friendly escapes.
// Null with a reason when `fd` is not a terminal.
std::unique_ptr<Presenter> MakeTerminalPresenter(int fd, std::string& error);

// True when a window can be opened: an X11 or Wayland display answers and the window code is
// built. Else `why` says what is missing.
bool WindowDisplayReachable(std::string& why);
// An SDL2 window. Null with a reason when no display is reachable.
std::unique_ptr<Presenter> MakeWindowPresenter(std::string& error);

}  // namespace vortline::platform
