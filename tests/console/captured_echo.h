// A temporary file standing in for standard output, for tests that read the console's echo.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace vortline::testing {

class CapturedEcho {
 public:
  CapturedEcho() : file_(std::tmpfile()) {}
  ~CapturedEcho() { std::fclose(file_); }
  CapturedEcho(const CapturedEcho&) = delete;
  CapturedEcho& operator=(const CapturedEcho&) = delete;

  int Fd() const { return fileno(file_); }

  // Every byte written so far.
  std::string Bytes() const {
    std::string bytes;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = pread(Fd(), buffer, sizeof buffer, offset)) > 0; offset += n) {
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

 private:
  std::FILE* file_;
};

}  // namespace vortline::testing
