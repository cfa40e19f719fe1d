// The program file looked up in the file lists of the dpkg database.
#include "modules/store/package_owner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace vortline::modules {
namespace {

constexpr std::string_view kListSuffix = ".list";

// The package a file of the database's info directory lists the files of, when it is one of
// the program's package: "vortline.list" or "vortline:ARCH.list".
std::string ProgramPackageOfList(std::string_view entry) {
  if (entry.size() <= kListSuffix.size() ||
      entry.substr(entry.size() - kListSuffix.size()) != kListSuffix) {
    return {};
  }
  const std::string_view package = entry.substr(0, entry.size() - kListSuffix.size());
  const std::string_view name = package.substr(0, package.find(':'));
  return name == kProgramPackage ? std::string(package) : std::string();
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `text` as one word of a shell command line: quoted unless every character is one a shell
// takes as it stands.
std::string ShellWord(const std::string& text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._+-") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a line of the list `list` leads, under `root`, to the file `file` named `name`. Only
// lines ending in that name can: the links a line may pass through are directories.
bool ListNames(const std::string& list, const std::string& root, const std::string& name,
               const struct stat& file) {
  std::ifstream in(list);
  const std::string ending = "/" + name;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < ending.size() ||
        line.compare(line.size() - ending.size(), ending.size(), ending) != 0) {
      continue;
    }
    struct stat listed {};
    const std::string candidate = root == "/" ? line : root + line;
    if (::stat(candidate.c_str(), &listed) == 0 && S_ISREG(listed.st_mode) &&
        SameFile(listed, file)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string PackageOwningFile(const std::string& path, const std::string& root) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  const std::string name = NameOf(resolved);
  const std::string info = (root == "/" ? std::string() : root) + "/var/lib/dpkg/info";
  DIR* listing = ::opendir(info.c_str());
  if (listing == nullptr) return {};
  std::string owner;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string package = ProgramPackageOfList(entry->d_name);
    if (!package.empty() && ListNames(info + "/" + entry->d_name, root, name, file)) {
      owner = package;
      break;
    }
  }
  ::closedir(listing);
  return owner;
}

std::string InstalledPackageOf(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  std::string directory = resolved;
  for (size_t slash = directory.rfind('/'); slash != std::string::npos && slash > 0;
       slash = directory.rfind('/')) {
    directory.resize(slash);
    if (std::string owner = PackageOwningFile(resolved, directory); !owner.empty()) return owner;
  }
  return PackageOwningFile(resolved, "/");
}

std::string PackagedProgramRefusal(const std::string& path, const std::string& package) {
  return path + " belongs to the installed package " + package +
         ", whose next upgrade would put its own file back; nothing was written. Keep a personal "
         "copy, which then holds your flags and modules: mkdir -p ~/bin && install -m 755 " +
         ShellWord(path) + " ~/bin/" + ShellWord(NameOf(path));
}

}  // namespace vortline::modules
