// The built program's /INFO: the module report of the collection it carries, then the usage
// text and exit status 1, over a machine directory made by vortline-machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/collection.h"
#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::modules {
namespace {

namespace fs = std::filesystem;
using testing::BuildDirectory;
using testing::ProgramOutcome;
using testing::ReadWholeFile;

TEST(InfoEndToEnd, PrintsTheReportOfTheBuiltCollectionThenTheUsage) {
  const fs::path dir = BuildDirectory();
  const fs::path collection = dir / "modules" / "builtin" / "collection.bin";
  if (dir.empty() || !fs::exists(dir / "vortline") || !fs::exists(dir / "vortline-machine")) {
    GTEST_SKIP() << "needs the programs";
  }
  const testing::ScratchDirectory root;
  ASSERT_FALSE(root.path().empty());
  const fs::path machine = root.path() / "machine";
  const ProgramOutcome made =
      testing::CreateMachine(root.path(), machine, {.board = "via-686", .part = "SST39SF020A"});
  ASSERT_EQ(made.status, 0) << made.err;
  // The console's own charset: the report is plain text.
  const ProgramOutcome run = testing::ProgramRun("vortline")
                                 .Args({"/INFO"})
                                 .Machine(machine)
                                 .Unset("VORTLINE_CHARSET")
                                 .In(root.path());
  const std::string& out = run.out;
  const std::string& err = run.err;

  EXPECT_EQ(run.status, 1) << err;
  const std::string block = ReadWholeFile(collection);
  ASSERT_EQ(block.size(), kCollectionSizeBytes);
  const std::string report = ModuleInfoReport(
      CollectionBytes(reinterpret_cast<const uint8_t*>(block.data()), kCollectionSizeBytes));
  EXPECT_EQ(out.substr(0, report.size()), report);
  EXPECT_EQ(report.substr(0, 64),
            "\nTotal Module(55  ) = Chipset Module(6   ) + Flash Module(49  )\n");
  // The usage text follows the report.
  EXPECT_NE(out.find("Usage: VORTLINE ROM_FILE", report.size()), std::string::npos) << out;
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace vortline::modules
