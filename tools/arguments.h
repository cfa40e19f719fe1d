// The command-line style the Vortline tools share: a command word, then positional arguments
// and options. An option is "--name VALUE" or "--name=VALUE" when it takes a value, "--name"
// when it is a flag (a one-letter option may be written "-o VALUE"); options that may be repeated
// collect their values in order. Anything not starting with "--" is positional. "--" ends the
// options: what follows is positional even when it starts with "--".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vortline::tools {

struct OptionRule {
  std::string name;         // without the leading "--"
  bool takesValue = false;  // "--name VALUE" / "--name=VALUE"; else a flag
  bool repeatable = false;  // may be given more than once (values collected in order)
};

class ParsedArguments {
 public:
  const std::vector<std::string>& Positional() const { return positional_; }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The value of a value option, or nothing when it was not given.
  std::optional<std::string> Value(const std::string& name) const;
  // Every value of a repeatable option, in the order given.
  std::vector<std::string> Values(const std::string& name) const;

 private:
  friend bool ParseArguments(const std::vector<std::string>&, const std::vector<OptionRule>&,
                             ParsedArguments&, std::string&);
  std::vector<std::string> positional_;
  std::map<std::string, std::vector<std::string>> values_;
};

// Parses `args` against `rules`. False, with `error` saying which argument and why, for an
// unknown option, a missing value, a value given to a flag, or a second use of an option that is
// not repeatable.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
                    ParsedArguments& parsed, std::string& error);

}  // namespace vortline::tools
