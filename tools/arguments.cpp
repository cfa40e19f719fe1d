// The shared command-line parser of the Vortline tools.
#include "tools/arguments.h"

namespace vortline::tools {

std::optional<std::string> ParsedArguments::Value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> ParsedArguments::Values(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
                    ParsedArguments& parsed, std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A one-letter option may be written "-o VALUE" as well as "--o VALUE".
    const bool shortOption = a.size() == 2 && a[0] == '-' && a[1] != '-';
    if (optionsEnded || (a.rfind("--", 0) != 0 && !shortOption)) {
      parsed.positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = a.substr(shortOption ? 1 : 2);
    std::optional<std::string> inlineValue;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& s : rules) {
      if (s.name == name) rule = &s;
    }
    if (rule == nullptr) {
      error = "unknown option --" + name + " (see --help)";
      return false;
    }
    if (!rule->repeatable && parsed.Has(name)) {
      error = "--" + name + " is given twice";
      return false;
    }
    std::vector<std::string>& values = parsed.values_[name];
    if (!rule->takesValue) {
      if (inlineValue) {
        error = "--" + name + " takes no value";
        return false;
      }
      continue;
    }
    if (inlineValue) {
      values.push_back(*inlineValue);
    } else if (i + 1 < args.size()) {
      values.push_back(args[++i]);
    } else {
      error = "--" + name + " needs a value";
      return false;
    }
  }
  return true;
}

}  // namespace vortline::tools
