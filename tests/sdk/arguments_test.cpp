// The tools' shared command-line parser: positional arguments, value options in both spellings,
// flags, repeats, "--", and the refusals.
#include "tools/arguments.h"

#include <gtest/gtest.h>

namespace vortline::tools {
namespace {

const std::vector<OptionRule> kRules = {
    {"part", true}, {"fault", true, true}, {"force", false}, {"o", true}};

TEST(ToolArguments, ParsesPositionalsValuesFlagsAndRepeats) {
  ParsedArguments p;
  std::string error;
  ASSERT_TRUE(ParseArguments({"X.FMF", "--part", "A", "--fault=stuck:1=1", "--fault", "wp", "-o",
                              "OUT", "--force", "--", "--literal"},
                             kRules, p, error))
      << error;
  EXPECT_EQ(p.Positional(), (std::vector<std::string>{"X.FMF", "--literal"}));
  EXPECT_EQ(p.Value("part"), "A");
  EXPECT_EQ(p.Values("fault"), (std::vector<std::string>{"stuck:1=1", "wp"}));
  EXPECT_EQ(p.Value("o"), "OUT");
  EXPECT_TRUE(p.Has("force"));
  EXPECT_FALSE(p.Has("nothing"));
}

TEST(ToolArguments, RefusesWhatItCannotMean) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--board", "x"}, "unknown option --board"},
      {{"--part"}, "--part needs a value"},
      {{"--force=yes"}, "--force takes no value"},
      {{"--part", "A", "--part", "B"}, "--part is given twice"},
  };
  for (const auto& c : cases) {
    ParsedArguments p;
    std::string error;
    EXPECT_FALSE(ParseArguments(c.args, kRules, p, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vortline::tools
