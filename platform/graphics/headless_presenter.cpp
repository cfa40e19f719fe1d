// The presenter of runs without a screen: tests, scripts and pipes. Snapshots still work.
#include "platform/graphics/presenter.h"

namespace vortline::platform {
namespace {

class HeadlessPresenter final : public Presenter {
 public:
  std::string_view Name() const override { return "headless"; }
  void ModeChanged(bool) override {}
  void Present(const FrameBuffer&) override {}
};

}  // namespace

std::unique_ptr<Presenter> MakeHeadlessPresenter() {
  return std::make_unique<HeadlessPresenter>();
}

}  // namespace vortline::platform
