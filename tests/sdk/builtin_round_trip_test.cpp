// Every built-in module, extracted from the built program with `extract` and rebuilt from its
// source with `build`, is the same module, and `run` passes it on its part: the SDK is what
// the shipped modules are made with and proven on.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/sim/flash/catalogue.h"
#include "tests/sdk/sdk_fixture.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

struct BuiltinCase {
  uint16_t index = 0;
  std::string part;
  std::string board;                 // empty: the run's default for the part
  std::vector<std::string> options;  // of the run
};

void PrintTo(const BuiltinCase& c, std::ostream* os) {
  *os << "module " << c.index << " on " << c.part;
}

// The chipset modules run on their boards with a part every board carries.
std::vector<BuiltinCase> BuiltinCases() {
  std::vector<BuiltinCase> cases = {
      {0, "SST39SF020A", "intel-piix3", {}}, {1, "SST39SF020A", "via-686", {}},
      {2, "SST39SF020A", "amd-766", {}},     {3, "SST39SF020A", "ali-1533", {}},
      {4, "SST39SF020A", "sis-530", {}},     {5, "SST39SF020A", "rcc-osb4", {}}};
  for (const ModuleCase& c : kModuleCases) {
    BuiltinCase b{c.index, c.part, "", {}};
    // Commands of the module's protection sequences that the part does not know, and ignores.
    std::istringstream unknown(c.unknownCommands);
    for (std::string command; unknown >> command;) {
      b.options.insert(b.options.end(),
                       {"--expect-violation", "out-of-sequence command " + command});
    }
    // A 28F..BX boot block is written only on a board that holds RP# at 12 V; `run` has the
    // common 5 V board unless told.
    if (sim::FindFlashPart(c.part)->bootBlockNeedsVhh) {
      b.options.insert(b.options.end(), {"--rp", "12"});
    }
    if (c.idsBeforeThePause) {
      b.options.insert(b.options.end(), {"--expect-violation", "ID-mode entry delay"});
    }
    cases.push_back(b);
  }
  return cases;
}

// The source of built-in module `index`: the file whose name starts with its two-digit number.
fs::path SourceOf(uint16_t index) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02u_", index);
  for (const char* kind : {"chipset", "flash"}) {
    for (const auto& e : fs::directory_iterator(SourceDirectory() / "modules/builtin" / kind)) {
      if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path();
    }
  }
  return {};
}

class BuiltinRoundTrip : public SdkTest, public ::testing::WithParamInterface<BuiltinCase> {};

TEST_P(BuiltinRoundTrip, RebuildsIdenticallyAndRunsCleanOnItsPart) {
  const BuiltinCase& c = GetParam();
  if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
  const std::string index = std::to_string(c.index);
  const ProgramOutcome extracted =
      Module({"extract", (BuildDirectory() / "vortline").string(), index, Path("SHIPPED.FMF")});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  const fs::path source = SourceOf(c.index);
  ASSERT_FALSE(source.empty()) << "no source for module " << index;
  const std::string rebuilt = Build(source.string(), "REBUILT.FMF");

  std::string shipped = ReadWholeFile(Path("SHIPPED.FMF"));
  std::string built = ReadWholeFile(rebuilt);
  ASSERT_EQ(shipped.size(), built.size());
  // switches and serviceEntry are written when the module is bound.
  for (std::string* s : {&shipped, &built}) std::fill(s->begin() + 16, s->begin() + 24, '\0');
  EXPECT_TRUE(shipped == built) << source << " does not rebuild to the shipped module";

  std::vector<std::string> args = {"run", rebuilt, "--part", c.part};
  if (!c.board.empty()) args.insert(args.end(), {"--board", c.board});
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProgramOutcome run = Module(args);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "\nresult    passed\n")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Modules, BuiltinRoundTrip, ::testing::ValuesIn(BuiltinCases()),
                         [](const auto& p) { return "m" + std::to_string(p.param.index); });

}  // namespace
}  // namespace vortline::testing
