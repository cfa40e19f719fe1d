// The temporary font file of the screen set-up.
#include "ui/font_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vortline::ui {
namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Holds every signal that can be held for as long as it lives, so that nothing ends the
// program while the file's name is in the directory.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

TemporaryFontFile::~TemporaryFontFile() {
  Close();
}

bool TemporaryFontFile::Create(std::span<const uint8_t> bytes) {
  Close();
  SignalsHeld held;
  const int fd = open(kFontFileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  unlink(kFontFileName);
  if (!written) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

std::string TemporaryFontFile::Path() const {
  if (fd_ < 0) return {};
  return "/proc/self/fd/" + std::to_string(fd_);
}

void TemporaryFontFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace vortline::ui
