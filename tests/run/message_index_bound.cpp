// Compiled by the build's test step, not linked: a message name made from MESSAGE_INDEX. The
// last index of the table compiles; one past it must not.
#include "run/messages.h"

inline constexpr uint16_t kProbe = vortline::run::MessageIndex(MESSAGE_INDEX);
