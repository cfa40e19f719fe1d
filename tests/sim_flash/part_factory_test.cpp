// The part factory: every catalogue row is modelled by the class of the family it names.
#include "platform/sim/flash/part_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/flash/jedec_part.h"
#include "platform/sim/flash/page_write_part.h"
#include "platform/sim/flash/ppc_part.h"
#include "platform/sim/flash/status_register_part.h"

namespace vortline::sim {
namespace {

// The cast looks at the object's run-time type, so a class derived from the expected one passes
// too. A family without a case here falls through to false and fails its row.
bool ModelledBy(FlashFamily family, FlashPart& part) {
  switch (family) {
    case FlashFamily::Jedec:
      return dynamic_cast<JedecPart*>(&part) != nullptr;
    case FlashFamily::PageWrite:
      return dynamic_cast<PageWritePart*>(&part) != nullptr;
    case FlashFamily::IntelStatus:
      return dynamic_cast<StatusRegisterPart*>(&part) != nullptr;
    case FlashFamily::Ppc:
      return dynamic_cast<PpcPart*>(&part) != nullptr;
  }
  return false;
}

TEST(PartFactory, EveryRowIsModelledByItsFamilyAndStartsErased) {
  for (const FlashPartRow& row : FlashCatalogue()) {
    SCOPED_TRACE(std::string(row.name));
    std::string error;
    auto part = CreateFlashPart(row, {}, {}, error);
    // This one is an ASSERT because the lines below dereference the part.
    ASSERT_NE(part, nullptr) << error;
    EXPECT_TRUE(ModelledBy(row.family, *part)) << FamilyName(row.family);
    // Comparing addresses requires the part to refer to the catalogue's own row, not to an equal
    // copy.
    EXPECT_EQ(&part->Row(), &row);
    // Comparing whole vectors checks the size as well as the fill.
    EXPECT_EQ(part->Contents(), std::vector<uint8_t>(row.sizeBytes, 0xFF));
  }
}

}  // namespace
}  // namespace vortline::sim
