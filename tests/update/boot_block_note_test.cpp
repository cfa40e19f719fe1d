// When a failed verification is explained as a protected boot block, and what the line says.
#include "update/boot_block_note.h"

#include <gtest/gtest.h>

namespace vortline::update {
namespace {

// The boot block is the top 0x4000 bytes, so it starts at 0x40000 - 0x4000 = 0x3C000 and runs to
// the part's last byte, 0x3FFFF.
constexpr PartGeometry k256K{0x40000, 0x4000, 0x2000};
constexpr uint32_t kBootAndNvram = 0x03;

// Only the first offset varies between cases. The boot block reaches the end of the part, so a
// first difference at or above 0x3C000 puts all later ones inside it too. The count just has to be
// nonzero.
VerifyDifference DifferenceFrom(uint32_t first) {
  VerifyDifference d;
  d.firstOffset = first;
  d.differing = 100;
  d.compared = k256K.sizeBytes;
  return d;
}

TEST(ProtectedBootBlockNote, OnlyWhenEveryDifferenceLiesInTheComparedBootBlock) {
  struct Case {
    const char* what;
    VerifyDifference difference;
    uint32_t switches;
    bool explained;
  };
  // 0x3C000 and 0x3BFFF pin the boundary from both sides. Switches 0x02 leave out bit 0, so the
  // same 0x3E000 difference goes unexplained.
  for (const Case& c :
       {Case{"first difference in the boot block", DifferenceFrom(0x3E000), kBootAndNvram, true},
        Case{"at its first byte", DifferenceFrom(0x3C000), kBootAndNvram, true},
        Case{"one byte below it", DifferenceFrom(0x3BFFF), kBootAndNvram, false},
        Case{"in the main area", DifferenceFrom(0x100), kBootAndNvram, false},
        Case{"boot block not written", DifferenceFrom(0x3E000), 0x02, false},
        Case{"nothing differs", VerifyDifference{}, kBootAndNvram, false}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProtectedBootBlockNote(c.difference, k256K, c.switches, "Winbond 29C020", false)
                  .has_value(),
              c.explained);
  }
}

TEST(ProtectedBootBlockNote, NamesThePartTheRangeTheProtectionAndWhatToDo) {
  const auto lockout = ProtectedBootBlockNote(DifferenceFrom(0x3E000), k256K, kBootAndNvram,
                                              "Winbond 29C020", false);
  // Stops the test here, because the checks below dereference the optional.
  ASSERT_TRUE(lockout);
  // The range is the whole boot block, not the span from the first difference at 0x3E000.
  for (const char* part : {"Winbond 29C020:", "0x3C000-0x3FFFF", "lockout", "/-B"}) {
    EXPECT_NE(lockout->find(part), std::string::npos) << part << " in " << *lockout;
  }
  EXPECT_EQ(lockout->find("RP#"), std::string::npos);
  // The last argument, true here, selects the RP# wording instead of the lockout one.
  const auto jumper = ProtectedBootBlockNote(DifferenceFrom(0x3C000), k256K, kBootAndNvram,
                                             "Intel 28F002BX-T", true);
  ASSERT_TRUE(jumper);
  for (const char* part : {"Intel 28F002BX-T", "RP# below 12 V", "jumper", "/-B"}) {
    EXPECT_NE(jumper->find(part), std::string::npos) << part << " in " << *jumper;
  }
  EXPECT_EQ(jumper->find('\n'), std::string::npos) << "one line";
}

}  // namespace
}  // namespace vortline::update
