// The bus trace of foreign code, parsed as it is written: memory reads and writes with their
// addresses and values (port accesses, the delays and pauses, are left out). A status poll
// writes the read-status command (0x70) before every read; a repeat of it with only reads in
// between is kept once, so the poll reads as one write.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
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
    const char* end = data + size;
    for (const char* at = data; at < end;) {
      const char* nl =
          static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
      if (nl == nullptr) {
        self->pending_.append(at, static_cast<size_t>(end - at));
        break;
      }
      if (self->pending_.empty()) {
        self->Line(std::string_view(at, static_cast<size_t>(nl - at)));
      } else {
        self->pending_.append(at, static_cast<size_t>(nl - at));
        self->Line(self->pending_);
        self->pending_.clear();
      }
      at = nl + 1;
    }
    return static_cast<ssize_t>(size);
  }

  // "<time> ns  wr 8 mem  FFFC5555 = AA"
  void Line(std::string_view line) {
    // Port accesses are left out unparsed; with `writesOnly` a memory read only marks that a
    // read was seen, so the polls of a long erase cost little.
    const size_t ns = line.find(" ns  ");
    if (ns != std::string::npos &&
        (line.compare(ns + 5, 2, "in") == 0 || line.compare(ns + 5, 3, "out") == 0)) {
      return;
    }
    if (writesOnly_ && ns != std::string::npos && line.compare(ns + 5, 2, "rd") == 0) {
      readSinceWrite_ = true;
      return;
    }
    char kind[4] = {};
    unsigned width = 0;
    char space[5] = {};
    uint32_t address = 0;
    uint32_t value = 0;
    uint64_t time = 0;
    const std::string text(line);
    if (std::sscanf(text.c_str(), "%" SCNu64 " ns %3s %u %4s %" SCNx32 " = %" SCNx32, &time, kind,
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
