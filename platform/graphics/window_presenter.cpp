// The window presenter: the frame in an SDL2 window, in the VGA palette, scaled by the largest
// whole multiple that fits the window (4:3 kept, black borders; a window smaller than 640x480
// shrinks the frame to fit). Keys typed into the window are the run's keys while the graphics
// screen is up; closing the window is Alt-X; F12 saves the frame as a PNG in the current
// directory and says so in the title bar.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "platform/graphics/png_file.h"
#include "platform/graphics/presenter.h"

namespace vortline::platform {
namespace {

constexpr char kTitle[] = "Vortline";
// How often a wait for the window's events looks for an ending signal.
constexpr int kSignalLookMs = 50;

// SDL's video, without SDL's own handlers for SIGINT and SIGTERM: those signals stay the
// program's (the driver ignores SIGINT during a run; SIGTERM ends it through the restorers).
bool StartVideo(bool x11, bool wayland) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only the display that is named is tried (unless the user picked SDL's driver), so a dead one
  // fails here instead of falling back to a driver that shows nothing.
  if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool VideoUp(std::string& error) {
  static bool up = false;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
      failure = "no display is reachable (DISPLAY and WAYLAND_DISPLAY are not set)";
    } else if (!StartVideo(x11 != nullptr && *x11 != '\0',
                           wayland != nullptr && *wayland != '\0')) {
      failure = std::string("no display answers at ") +
                (x11 != nullptr && *x11 != '\0' ? std::string("DISPLAY=") + x11
                                                : std::string("WAYLAND_DISPLAY=") + wayland) +
                " (" + SDL_GetError() + ")";
    } else if (const char* driver = SDL_GetCurrentVideoDriver();
               driver == nullptr ||
               (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
      // With a display named but not answering (a stale DISPLAY after SSH, sudo or an old tmux)
      // SDL falls back to a driver that shows nothing: no window is better than an invisible one.
      failure = std::string("no display answers at ") +
                (x11 != nullptr && *x11 != '\0' ? std::string("DISPLAY=") + x11
                                                : std::string("WAYLAND_DISPLAY=") + wayland) +
                " (SDL could only start its \"" + (driver != nullptr ? driver : "?") + "\" driver)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
      up = true;
    }
  }
  error = failure;
  return up;
}

class WindowPresenter final : public Presenter, public KeySource {
 public:
  ~WindowPresenter() override { Close(); }

  std::string_view Name() const override { return "window"; }

  void ModeChanged(bool graphicsMode) override {
    if (graphicsMode) {
      Open();
    } else {
      Close();
    }
  }

  void Present(const FrameBuffer& frame) override {
    frame_ = &frame;
    Pump(false);
    Draw();
  }

  KeySource* Keys() override { return this; }
  void Restore() override { Close(); }

  // KeySource: keys typed into the window.
  bool Next(KeyCode& key) override {
    while (keys_.empty()) {
      if (window_ == nullptr || !Pump(true)) return false;
    }
    key = keys_.front();
    keys_.pop_front();
    if (key == keys::kAltX && closes_ > 0) --closes_;
    return true;
  }
  std::string EndMessage() const override { return "the window is gone"; }
  // Keys typed ahead are dropped; a request to close the window stays.
  void DiscardTypedAhead() override {
    Pump(false);
    keys_.assign(closes_, keys::kAltX);
  }

 private:
  void Open() {
    if (window_ != nullptr) return;
    // The largest whole multiple of 640x480 that fits the usable area of the first display.
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      while (kScreenWidth * (scale + 1) <= usable.w &&
             kScreenHeight * (scale + 1) <= usable.h - 32) {
        ++scale;
      }
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // whole pixels, no smoothing
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      Diagnosef("the window cannot be opened (%s)", SDL_GetError());
      return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ != nullptr) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kScreenWidth, kScreenHeight);
    }
    if (texture_ == nullptr) {
      Diagnosef("the window cannot be drawn (%s)", SDL_GetError());
    }
    rgb_.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
    SDL_RaiseWindow(window_);
  }

  void Close() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    frame_ = nullptr;
  }

  void Draw() {
    if (renderer_ == nullptr || texture_ == nullptr || frame_ == nullptr) return;
    const std::span<const uint8_t> pixels = frame_->Pixels();
    for (size_t i = 0; i < pixels.size(); ++i) rgb_[i] = 0xFF000000u | kVgaPalette[pixels[i] & 15];
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 4);
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_Rect target{0, 0, kScreenWidth, kScreenHeight};
    const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
    if (scale >= 1) {
      target.w = kScreenWidth * scale;
      target.h = kScreenHeight * scale;
    } else {  // smaller than the frame: shrink, 4:3 kept
      target.w = std::min(width, height * 4 / 3);
      target.h = target.w * 3 / 4;
    }
    target.x = (width - target.w) / 2;
    target.y = (height - target.h) / 2;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
  }

  // Handles the window's events; with `wait`, waits for at least one. False when an ending
  // signal came during the wait: SDL's wait does not return for signals, so it waits in short
  // steps and looks at the record between them.
  bool Pump(bool wait) {
    SDL_Event event;
    bool have = SDL_PollEvent(&event) != 0;
    while (wait && !have) {
      if (PendingEndingSignal() != 0) return false;
      have = SDL_WaitEventTimeout(&event, kSignalLookMs) != 0;
    }
    while (have) {
      Handle(event);
      have = SDL_PollEvent(&event) != 0;
    }
    return true;
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        keys_.push_back(keys::kAltX);
        ++closes_;
        return;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          keys_.push_back(keys::kAltX);
          ++closes_;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Draw();
        }
        return;
      case SDL_KEYDOWN: {
        const SDL_Keysym& sym = event.key.keysym;
        if (sym.scancode == SDL_SCANCODE_F12) {
          SaveFrame();
          return;
        }
        KeyPress press;
        press.usage = static_cast<uint16_t>(sym.scancode);
        press.shift = (sym.mod & KMOD_SHIFT) != 0;
        press.ctrl = (sym.mod & KMOD_CTRL) != 0;
        press.alt = (sym.mod & KMOD_ALT) != 0;
        press.capsLock = (sym.mod & KMOD_CAPS) != 0;
        press.numLock = (sym.mod & KMOD_NUM) != 0;
        if (const std::optional<KeyCode> key = KeyForKeyPress(press)) keys_.push_back(*key);
        return;
      }
      default:
        return;
    }
  }

  // F12: the frame as a PNG in the current directory, under the first free name.
  void SaveFrame() {
    if (frame_ == nullptr || window_ == nullptr) return;
    std::string title;
    for (int number = 1; number <= 9999; ++number) {
      char name[32];
      std::snprintf(name, sizeof name, "vortline-%04d.png", number);
      std::error_code ignored;
      if (std::filesystem::exists(name, ignored)) continue;
      std::string error;
      title = WriteIndexedPng(name, frame_->Pixels(), kScreenWidth, kScreenHeight, error)
                  ? std::string(kTitle) + " - saved " + name
                  : std::string(kTitle) + " - " + name + " not saved: " + error;
      break;
    }
    if (title.empty()) title = std::string(kTitle) + " - not saved: vortline-9999.png exists";
    SDL_SetWindowTitle(window_, title.c_str());
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint32_t> rgb_;
  const FrameBuffer* frame_ = nullptr;
  std::deque<KeyCode> keys_;
  size_t closes_ = 0;  // Alt-X keys in keys_ that stand for closing the window
};

}  // namespace

bool WindowDisplayReachable(std::string& why) {
  return VideoUp(why);
}

std::unique_ptr<Presenter> MakeWindowPresenter(std::string& error) {
  if (!VideoUp(error)) return nullptr;
  return std::make_unique<WindowPresenter>();
}

}  // namespace vortline::platform
