// The bus trace of foreign code, parsed as it is written: memory reads and writes with their
// addresses and values (port accesses, the delays and pauses, are left out). A status poll
// writes the read-status command (0x70) before every read; a repeat of it with only reads in
// between is kept once, so the poll reads as one write.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vortline::testing {

struct BusEvent {
  char kind = 'w';  // 'r' read, 'w' write
  uint32_t address = 0;
  uint32_t value = 0;
  bool operator==(const BusEvent&) const = default;
};

class BusRecorder {
 public:
  static constexpr uint32_t kReadStatus = 0x70;

  // Keeps at most `limit` events; with `writesOnly` reads are dropped.
  explicit BusRecorder(bool writesOnly, size_t limit = 1u << 20)
      : writesOnly_(writesOnly), limit_(limit) {
    cookie_io_functions_t io{};
    io.write = &BusRecorder::Write;
    file_ = fopencookie(this, "w", io);
  }
  ~BusRecorder() {
    if (file_ != nullptr) std::fclose(file_);
  }
  BusRecorder(const BusRecorder&) = delete;
  BusRecorder& operator=(const BusRecorder&) = delete;

  std::FILE* File() { return file_; }
  bool Full() const { return events_.size() >= limit_; }
  const std::vector<BusEvent>& Events() {
    std::fflush(file_);
    return events_;
  }

 private:
  static ssize_t Write(void* cookie, const char* data, size_t size) {
    auto* self = static_cast<BusRecorder*>(cookie);
    if (self->Full()) return static_cast<ssize_t>(size);
    self->pending_.append(data, size);
    size_t start = 0;
    for (size_t nl; (nl = self->pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
      self->Line(self->pending_.substr(start, nl - start));
    }
    self->pending_.erase(0, start);
    return static_cast<ssize_t>(size);
  }

  // "<time> ns  wr 8 mem  FFFC5555 = AA"
  void Line(const std::string& line) {
    char kind[4] = {};
    unsigned width = 0;
    char space[5] = {};
    uint32_t address = 0;
    uint32_t value = 0;
    uint64_t time = 0;
    if (std::sscanf(line.c_str(), "%" SCNu64 " ns %3s %u %4s %" SCNx32 " = %" SCNx32, &time, kind,
                    &width, space, &address, &value) != 6) {
      return;
    }
    if (std::strcmp(space, "mem") != 0 || Full()) return;
    const BusEvent e{kind[0] == 'w' ? 'w' : 'r', address, value};
    if (e.kind == 'r') {
      readSinceWrite_ = true;
      if (!writesOnly_) events_.push_back(e);
      return;
    }
    const bool again = readSinceWrite_ && lastWrite_ == e && e.value == kReadStatus;
    readSinceWrite_ = false;
    lastWrite_ = e;
    if (!again) events_.push_back(e);
  }

  bool writesOnly_;
  size_t limit_;
  std::FILE* file_ = nullptr;
  std::string pending_;
  std::vector<BusEvent> events_;
  BusEvent lastWrite_;
  bool readSinceWrite_ = false;
};

}  // namespace vortline::testing
