// The built program's /INFO: the module report of the collection it carries, then the usage
// text and exit status 1, over a machine directory made by vortline-machine.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/collection.h"

namespace vortline::modules {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(InfoEndToEnd, PrintsTheReportOfTheBuiltCollectionThenTheUsage) {
  const char* build = std::getenv("VORTLINE_BUILD_DIR");
  const fs::path dir = build != nullptr ? fs::path(build) : fs::path();
  const fs::path program = dir / "vortline", tool = dir / "vortline-machine";
  const fs::path collection = dir / "modules" / "builtin" / "collection.bin";
  if (dir.empty() || !fs::exists(program) || !fs::exists(tool))
    GTEST_SKIP() << "needs the programs";
  char pattern[] = "/tmp/vortline-info-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const std::string machine = (root / "machine").string();
  ASSERT_EQ(std::system((tool.string() + " create " + machine +
                         " --board via-686 --part SST39SF020A >/dev/null")
                            .c_str()),
            0);
  const std::string command = "cd " + root.string() + " && VORTLINE_MACHINE=" + machine + " " +
                              program.string() + " /INFO >out 2>err </dev/null";
  const int status = std::system(command.c_str());
  const std::string out = ReadFile(root / "out");
  const std::string err = ReadFile(root / "err");
  fs::remove_all(root);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  const std::string block = ReadFile(collection);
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
