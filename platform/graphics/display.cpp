// The display of a run: frame buffer, presenter, key-wait hook and snapshot files.
#include "platform/graphics/display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/console/diagnostics.h"
#include "platform/graphics/png_file.h"

namespace vortline::platform {

Display::Display(std::unique_ptr<Presenter> presenter, Keyboard* keyboard,
                 std::filesystem::path snapshotDirectory)
    : presenter_(std::move(presenter)),
      keyboard_(keyboard),
      snapshotDirectory_(std::move(snapshotDirectory)) {
  frame_.SetModeListener([this](bool graphicsMode) {
    presenter_->ModeChanged(graphicsMode);
    if (keyboard_ != nullptr)
      keyboard_->SetDisplaySource(graphicsMode ? presenter_->Keys() : nullptr);
  });
  if (keyboard_ != nullptr) {
    keyboard_->SetWaitHook([this] { BeforeKeyWait(); });
    keyboard_->SetInterruptedWaitHook([this] {
      if (frame_.InGraphicsMode()) presenter_->Refresh(frame_);
    });
  }
}

Display::~Display() {
  if (keyboard_ != nullptr) {
    keyboard_->SetWaitHook({});
    keyboard_->SetInterruptedWaitHook({});
    keyboard_->SetDisplaySource(nullptr);
  }
  Restore();
}

void Display::Restore() {
  presenter_->Restore();
}

void Display::Present() {
  if (frame_.InGraphicsMode()) presenter_->Present(frame_);
}

void Display::ProgressCellFilled() {
  Snapshot();
  Present();
}

void Display::BeforeKeyWait() {
  if (!frame_.InGraphicsMode()) return;
  Snapshot();
  presenter_->Present(frame_);
}

void Display::Snapshot() {
  if (snapshotDirectory_.empty() || snapshotFailed_) return;
  char name[16];
  std::snprintf(name, sizeof name, "%04d.png", snapshotCount_ + 1);
  const std::filesystem::path path = snapshotDirectory_ / name;
  std::string error;
  if (!WriteIndexedPng(path, frame_.Pixels(), kScreenWidth, kScreenHeight, error)) {
    // One line, once: the run goes on without snapshots.
    Diagnosef("snapshot %s could not be written (%s); no more snapshots", path.c_str(),
              error.c_str());
    snapshotFailed_ = true;
    return;
  }
  ++snapshotCount_;
}

namespace {

bool DisplayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

std::unique_ptr<Display> OpenDisplay(const RunSettings& settings, Keyboard* keyboard,
                                     std::string& error) {
  std::filesystem::path snapshots;
  if (!settings.snapshots.empty()) {
    snapshots = settings.snapshots;
    std::error_code failure;
    std::filesystem::create_directories(snapshots, failure);
    if (failure || !std::filesystem::is_directory(snapshots)) {
      error = "VORTLINE_SNAPSHOTS: the directory " + snapshots.string() + " cannot be made" +
              (failure ? " (" + failure.message() + ")" : std::string());
      return nullptr;
    }
  }
  const std::string& choice = settings.display;
  std::unique_ptr<Presenter> presenter;
  if (choice == "headless") {
    presenter = MakeHeadlessPresenter();
  } else if (choice == "terminal") {
    presenter = MakeTerminalPresenter(STDOUT_FILENO, error);
  } else if (choice == "window") {
    presenter = MakeWindowPresenter(error);
  } else if (!choice.empty()) {
    error = "VORTLINE_DISPLAY: \"" + choice + "\" is not window, terminal or headless";
    return nullptr;
  } else {
    std::string noWindow;
    if (WindowDisplayReachable(noWindow)) presenter = MakeWindowPresenter(error);
    if (presenter == nullptr) {
      presenter = isatty(STDOUT_FILENO) ? MakeTerminalPresenter(STDOUT_FILENO, error)
                                        : MakeHeadlessPresenter();
      // A display was named but gives no window: one line says why the menus are elsewhere.
      if (presenter != nullptr && DisplayNamed()) {
        Diagnosef("no window: %s; the menus are shown %s",
                  (noWindow.empty() ? error : noWindow).c_str(),
                  presenter->Name() == "terminal" ? "in the terminal" : "nowhere (headless)");
      } else if (presenter != nullptr && !settings.keys && isatty(STDIN_FILENO) != 0 &&
                 presenter->Name() == "headless") {
        // Keys are read from the terminal while nothing is drawn on it: without a word the run
        // would seem to hang (`vortline NEW.ROM | less`).
        Diagnose(
            "standard output is not a terminal, so the menus are shown nowhere, yet they read "
            "keys from this one; run vortline with its output on the terminal, or use /A");
      }
    }
  }
  if (presenter == nullptr) {
    if (!choice.empty()) error = "VORTLINE_DISPLAY=" + choice + ": " + error;
    return nullptr;
  }
  return std::make_unique<Display>(std::move(presenter), keyboard, std::move(snapshots));
}

}  // namespace vortline::platform
