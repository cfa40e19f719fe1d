// Programs for the post-build check of the program file: one that holds the built-in store
// and nothing else with its signatures, and (CHECK_PROBE_STRAY_SIGNATURE) one whose code
// compares against the collection signature as a string constant, which the check must refuse.
#include <cstdio>
#include <cstring>

#include "modules/builtin_store.h"

int main(int argc, char**) {
  int stray = 0;
#ifdef CHECK_PROBE_STRAY_SIGNATURE
  stray = std::memcmp(&argc, "#FMF", 4);
#endif
  std::printf("%d %d %d\n", vortline::modules::ModuleCollection()[4], stray, argc);
  return 0;
}
