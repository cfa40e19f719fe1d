#include "platform/lazy/lazy_library.h"

#include <dlfcn.h>

namespace vortline::lazy {

bool LazyLibrary::Available() {
  if (!tried_) {
    tried_ = true;
    // RTLD_LOCAL: the library's symbols never stand in for the forwarders of the program, and
    // its own calls among its functions stay inside it.
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      error_ =
          std::string("cannot load ") + soname_ + (why != nullptr ? std::string(": ") + why : "");
    }
  }
  return handle_ != nullptr;
}

void* LazyLibrary::Symbol(const char* name) {
  if (!Available()) return nullptr;
  void* found = ::dlsym(handle_, name);
  if (found == nullptr && error_.empty()) error_ = std::string(soname_) + " has no " + name;
  return found;
}

}  // namespace vortline::lazy
