// A shared library opened the first time one of its functions is called, so that a run which
// never needs it (usage, version, a run on the terminal or headless) neither maps it nor pays
// for its relocations and pages at start-up. The window toolkit is reached this way.
//
// The program is linked against small forwarding definitions of the functions it calls (with the
// library's own header, so the compiler checks every signature) instead of the library itself.
// Each forwarder finds its function on its first call; when the library cannot be opened, a
// forwarder returns the value its caller takes for failure, and the library's error text says
// why.
#pragma once

#include <string>
#include <type_traits>

namespace vortline::lazy {

class LazyLibrary {
 public:
  explicit constexpr LazyLibrary(const char* soname) : soname_(soname) {}

  // The function `name` of the library, opening it on the first call; null when the library
  // cannot be opened or has no such function (Error says which).
  void* Symbol(const char* name);
  bool Available();
  // Why the library or a function of it could not be found; empty while nothing failed.
  const std::string& Error() const { return error_; }
  const char* Soname() const { return soname_; }

 private:
  const char* soname_;
  void* handle_ = nullptr;
  bool tried_ = false;
  std::string error_;
};

// Calls the library's own `kSelf` (the forwarder's address stands for its type and is the key of
// its own slot) with `args`; a value-initialised result when the library cannot be had.
template <auto kSelf, typename... Args>
auto Forward(LazyLibrary& library, const char* name, Args... args) {
  using Function = std::remove_pointer_t<decltype(kSelf)>;
  using Result = std::invoke_result_t<Function*, Args...>;
  static Function* slot = reinterpret_cast<Function*>(library.Symbol(name));
  if (slot == nullptr) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{};
    }
  }
  return slot(args...);
}

}  // namespace vortline::lazy
