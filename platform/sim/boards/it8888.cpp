// IT8888 routing of the two flash parts.
#include "platform/sim/boards/it8888.h"

namespace vortline::sim {
namespace {

constexpr uint32_t kWindowEnable = 0x80000000;
constexpr uint32_t kWindowSizeShift = 24;
constexpr uint32_t kWindowSizeMask = 0x7;
constexpr uint32_t kWindowBaseMask = 0x00FFFFFF;
constexpr uint64_t kWindowUnitBytes = 16 * 1024;

}  // namespace

bool It8888WindowCoversTop(uint32_t windowRegister) {
  if ((windowRegister & kWindowEnable) == 0) return false;
  const uint64_t base = uint64_t{windowRegister & kWindowBaseMask} << 8;
  const uint64_t size = kWindowUnitBytes
                        << ((windowRegister >> kWindowSizeShift) & kWindowSizeMask);
  return base + size == 0x100000000ull;
}

It8888::It8888(Bus& bus, PciTree& tree, PciAddress where, FlashPart& part1, FlashPart& part2)
    : bus_(bus), part1_(part1), part2_(part2) {
  PciFunction function(kIt8888VendorId, kIt8888DeviceId, kPciClassIsaBridge);
  function.SetWritableRange(kIt8888FirstConfigRegister, kIt8888LastConfigRegister);
  function.SetWriteHook([this](PciFunction& self, uint8_t reg, unsigned, uint32_t) {
    if (reg >= kIt8888FirstConfigRegister && reg <= kIt8888LastConfigRegister) Route(self);
  });
  function_ = &tree.Add(where, std::move(function));
  part1_.Detach();
  part2_.Attach(bus_);
}

It8888::~It8888() {
  if (function_ != nullptr) function_->SetWriteHook({});
}

void It8888::Route(const PciFunction& function) {
  const unsigned wanted = It8888WindowCoversTop(function.Dword(kIt8888MemoryWindow0)) ? 0 : 1;
  if (wanted == decoded_) return;
  FlashPart& off = wanted == 0 ? part2_ : part1_;
  FlashPart& on = wanted == 0 ? part1_ : part2_;
  off.Detach();
  on.Attach(bus_);
  decoded_ = wanted;
}

}  // namespace vortline::sim
