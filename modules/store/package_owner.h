// Whether a program file belongs to an installed package.
//
// Flags and modules are saved into the program file itself. A program file that an installed
// package put in place is the package manager's: users cannot write it, and a save by root
// would be undone by the next upgrade, which puts the package's own file back. Such a save is
// refused before anything is written, with the way to keep a personal copy that can hold them.
//
// dpkg lists every file of an installed package in var/lib/dpkg/info/PACKAGE.list (or
// PACKAGE:ARCH.list), one absolute path a line, as the package names it: /bin/x may stand for
// the file /usr/bin/x when /bin links to /usr/bin. A line therefore names the program file when
// it leads to the same file (device and inode), not when its text is the same; and the program
// file is looked up through any links of the path it was run by.
#pragma once

#include <string>

namespace vortline::modules {

// The package whose files hold the program: the lists of "vortline" and "vortline:ARCH".
inline constexpr const char* kProgramPackage = "vortline";

// The package ("vortline", or "vortline:i386" for an architecture-qualified list) that the dpkg
// database of the file system rooted at `root` ("/" for the running system) says installed
// the file `path`; empty when none does, or when there is no database to read.
std::string PackageOwningFile(const std::string& path, const std::string& root);

// The package that installed `path`, by the running system's database or by that of a file
// system rooted in a directory above the file (one installed with `dpkg --root`, or a board's
// system disk mounted elsewhere and run from there); empty when none did.
std::string InstalledPackageOf(const std::string& path);

// The line that refuses a save into `path`, a file of `package`: whose file it is, that nothing
// was written, and how to keep a personal copy that holds the flags and modules.
std::string PackagedProgramRefusal(const std::string& path, const std::string& package);

}  // namespace vortline::modules
