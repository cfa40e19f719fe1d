#include "platform/sim/flash/part_factory.h"

#include <utility>

#include "platform/sim/flash/jedec_part.h"
#include "platform/sim/flash/page_write_part.h"
#include "platform/sim/flash/ppc_part.h"
#include "platform/sim/flash/status_register_part.h"

namespace vortline::sim {
namespace {

using ModelMaker = std::unique_ptr<FlashPart> (*)(const FlashPartRow&, std::vector<uint8_t>);

template <class Family>
std::unique_ptr<FlashPart> Make(const FlashPartRow& row, std::vector<uint8_t> contents) {
  return std::make_unique<Family>(row, std::move(contents));
}

// One row per command-set family: the class that models it.
struct FamilyModel {
  FlashFamily family;
  ModelMaker make;
};
constexpr FamilyModel kFamilyModels[] = {
    {FlashFamily::Jedec, Make<JedecPart>},
    {FlashFamily::PageWrite, Make<PageWritePart>},
    {FlashFamily::IntelStatus, Make<StatusRegisterPart>},
    {FlashFamily::Ppc, Make<PpcPart>},
};

}  // namespace

std::unique_ptr<FlashPart> CreateFlashPart(const FlashPartRow& row, std::vector<uint8_t> contents,
                                           std::span<const FlashFault> faults, std::string& error) {
  if (contents.empty()) contents.assign(row.sizeBytes, 0xFF);
  if (contents.size() != row.sizeBytes) {
    error = std::string(row.name) + " holds " + std::to_string(row.sizeBytes) +
            " bytes, the contents given have " + std::to_string(contents.size());
    return nullptr;
  }
  for (const FlashFault& fault : faults) {
    std::string reason;
    if (!FaultFitsPart(row, fault, reason)) {
      error = "fault '" + FormatFault(fault) + "' does not fit " + std::string(row.name) + ": " +
              reason;
      return nullptr;
    }
  }
  for (const FamilyModel& model : kFamilyModels) {
    if (model.family != row.family) continue;
    std::unique_ptr<FlashPart> part = model.make(row, std::move(contents));
    part->ApplyFaults(faults);
    return part;
  }
  error = std::string(row.name) + ": no model of the " + std::string(FamilyName(row.family)) +
          " family";
  return nullptr;
}

}  // namespace vortline::sim
