// Linked into every test suite: before any test runs, XDG_STATE_HOME names a directory of the
// build tree, so the program's state files (backups of the old ROM, a default machine) that a
// test's runs leave never land in the user's own state directory. A test that needs another
// sets its own.
#include <cstdlib>

namespace {

const bool kStateDirectorySet = [] {
  return ::setenv("XDG_STATE_HOME", VORTLINE_TEST_STATE_DIRECTORY, 1) == 0;
}();

}  // namespace
