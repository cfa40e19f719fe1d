// The checks a module collection block must pass before the program takes it over from another
// file (the /U import): the block as a whole, since nothing of it may be written until all of
// it is known to be sound. The chain walks from offset 240 inside the block to a module whose
// link is 0; the header's counts agree with the modules the walk reaches, kind by kind; every
// module passes what an inserted module must pass (a size of at least its 60-byte header, a
// kind of 0 or 1) and its two entry offsets lie inside its own code; an empty collection holds
// nothing behind its header. Module code and the saved switch word are not judged: any word is
// one the Flag menu could have saved.
#pragma once

#include <string>

#include "modules/collection.h"

namespace vortline::modules {

// True when `block` is a collection the program can run with; otherwise false with one line
// saying what is wrong (where, and what was found).
bool CheckCollectionBlock(CollectionBytes block, std::string& problem);

// What is wrong with the two entry offsets of a module `header` (one of them outside the code
// behind the 60-byte header, where a call would run the next module's header or whatever lies
// behind the module), or "" when both lie in its code.
std::string EntryProblem(const ModuleHeader& header);

}  // namespace vortline::modules
