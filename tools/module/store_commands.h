// The store commands of vortline-module, on a program file (a copy of vortline): the operations
// of the Module menu, with its refusals, and the same atomic rewrite of the file.
//
//   list PROGRAM                       the chain as the Module menu rows show it, with offsets
//                                      and the free space
//   insert PROGRAM X.FMF [--at N]      insert a module file at chain position N (default: append)
//   delete PROGRAM N                   delete the module at chain position N
//   extract PROGRAM N X.FMF [--force]  write the module at N to a module file (--force
//                                      overwrites an existing file, which the menu asks about)
#pragma once

#include <string>
#include <vector>

namespace vortline::tools {

int ListCommand(const std::vector<std::string>& args);
int InsertCommand(const std::vector<std::string>& args);
int DeleteCommand(const std::vector<std::string>& args);
int ExtractCommand(const std::vector<std::string>& args);

}  // namespace vortline::tools
