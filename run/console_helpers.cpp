// Console helpers of the text-screen front ends.
#include "run/console_helpers.h"

#include <cstdio>
#include <string>

#include "platform/console/diagnostics.h"
#include "platform/machine/file_open.h"

namespace vortline::run {
namespace {

constexpr int kClearLineBlanks = 79;

}  // namespace

void ClearLine(platform::Console& console) {
  const int row = console.Row();
  console.SetPosition(row, 1);
  console.Write(std::string(kClearLineBlanks, ' '));
  console.SetPosition(row, 1);
}

std::optional<platform::KeyCode> AskContinue(platform::Console& console,
                                             platform::Keyboard& keyboard) {
  console.Printf("\x10 Please press [Enter] key to continue Or [Esc] key to abort...\n");
  for (;;) {
    const std::optional<platform::KeyCode> key = keyboard.Read();
    if (!key || *key == platform::keys::kEnter || *key == platform::keys::kEsc) return key;
  }
}

std::string_view BaseName(std::string_view name) {
  for (size_t i = name.size(); i-- > 1;) {
    if (name[i] == '/' || name[i] == '\\' || name[i] == ':') return name.substr(i + 1);
  }
  return name;
}

void ReportRefusedFile(std::string_view action, std::string_view path, std::string_view cause) {
  platform::Diagnosef("%s", platform::RefusedFileText(action, path, cause).c_str());
}

}  // namespace vortline::run
