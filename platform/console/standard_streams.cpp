// Closed standard streams put on /dev/null.
#include "platform/console/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vortline::platform {

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) continue;  // no /dev/null: nothing better can be done
    if (opened != fd) {        // the lowest free descriptor is `fd` itself, but never rely on it
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace vortline::platform
