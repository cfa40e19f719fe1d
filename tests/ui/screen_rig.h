// A headless screen for the interface's tests: keys from a list, the frame as it stood at every
// wait for a key, a scratch current directory (the screen set-up writes its font file there).
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/builtin_store.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/display.h"
#include "platform/graphics/png_file.h"
#include "tests/support/golden_frame.h"
#include "tests/support/scratch_directory.h"
#include "ui/screen.h"

namespace vortline::ui::test {

using Frame = std::vector<uint8_t>;

// Hands out its keys one by one and keeps a copy of the frame at every read.
class RecordingKeys final : public platform::KeySource {
 public:
  explicit RecordingKeys(std::vector<platform::KeyCode> keys) : keys_(std::move(keys)) {}
  bool Next(platform::KeyCode& key) override {
    if (frame != nullptr) {
      const auto pixels = frame->Pixels();
      frames.emplace_back(pixels.begin(), pixels.end());
    }
    if (next_ >= keys_.size()) return false;
    key = keys_[next_++];
    return true;
  }
  std::string EndMessage() const override { return "the test's keys ran out"; }

  const platform::FrameBuffer* frame = nullptr;
  std::vector<Frame> frames;

 private:
  std::vector<platform::KeyCode> keys_;
  size_t next_ = 0;
};

// A scratch directory that is the current one while it lives (the screen writes its font file
// into the current directory).
class ScratchCurrentDirectory : public testing::ScratchDirectory {
 public:
  ScratchCurrentDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
  }
  ~ScratchCurrentDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// A display, its keyboard and the interface's Screen over them.
class ScreenRig {
 public:
  explicit ScreenRig(std::vector<platform::KeyCode> keys = {},
                     std::filesystem::path snapshots = {}) {
    auto source = std::make_unique<RecordingKeys>(std::move(keys));
    keys_ = source.get();
    keyboard_ = std::make_unique<platform::Keyboard>(std::move(source));
    keyboard_->SetScripted(true);
    // Keys that run out end the run (Keyboard::Read returns none): the menus leave at once, and
    // a test that wanted more sees what it waited for never drawn.
    display_ = std::make_unique<platform::Display>(platform::MakeHeadlessPresenter(),
                                                   keyboard_.get(), std::move(snapshots));
    keys_->frame = &display_->Frame();
    screen_ = std::make_unique<Screen>(*display_, *keyboard_);
  }

  Screen& screen() { return *screen_; }
  platform::Display& display() { return *display_; }
  const platform::FrameBuffer& frame() const { return display_->Frame(); }
  Frame Pixels() const {
    const auto pixels = display_->Frame().Pixels();
    return Frame(pixels.begin(), pixels.end());
  }
  // The frames at each wait for a key so far.
  const std::vector<Frame>& WaitFrames() const { return keys_->frames; }

  // The opening screen from the program's own collection and font block.
  bool Open() { return InitScreen(*screen_, modules::ModuleCollection(), modules::FontBlock()); }

 private:
  RecordingKeys* keys_ = nullptr;
  std::unique_ptr<platform::Keyboard> keyboard_;
  std::unique_ptr<platform::Display> display_;
  std::unique_ptr<Screen> screen_;
};

// The reviewed frame tests/ui/golden/NAME.png of the source tree.
inline ::testing::AssertionResult MatchesGolden(const Frame& pixels, const std::string& name) {
  return testing::PixelsMatchGolden(
      pixels, platform::kScreenWidth, platform::kScreenHeight,
      std::filesystem::path(VORTLINE_SOURCE_ROOT) / "tests/ui/golden" / (name + ".png"));
}

// A PNG the program wrote (a snapshot), as colour indices.
inline Frame ReadSnapshot(const std::filesystem::path& path) {
  platform::PngImage image;
  std::string error;
  if (!platform::ReadPng(path, image, error)) return {};
  Frame pixels(image.pixels.size());
  // Runs of one colour are the rule: the last match is tried first.
  uint32_t lastColour = platform::kVgaPalette[0];
  uint8_t lastIndex = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (image.pixels[i] != lastColour) {
      for (uint8_t c = 0; c < 16; ++c) {
        if (platform::kVgaPalette[c] == image.pixels[i]) {
          lastColour = image.pixels[i];
          lastIndex = c;
          break;
        }
      }
      if (image.pixels[i] != lastColour) {
        pixels[i] = 0;
        continue;
      }
    }
    pixels[i] = lastIndex;
  }
  return pixels;
}

// A file system of this test process's own at `path`, mounted read-only. False where this run
// may not mount.
inline bool MountReadOnlyScratch(const std::filesystem::path& path) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::filesystem::create_directories(path);
  if (mount("tmpfs", path.c_str(), "tmpfs", MS_RDONLY, "size=64k,mode=0755") != 0) return false;
  return true;
}

}  // namespace vortline::ui::test
