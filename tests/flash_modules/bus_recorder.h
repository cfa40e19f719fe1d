// The bus trace of foreign code, parsed as it is written: memory reads and writes with their
// addresses and values (port accesses, the delays and pauses, are left out). A status poll
// writes the read-status command (0x70) before every read; a repeat of it with only reads in
// between is kept once, so the poll reads as one write.
#pragma once

#include <charconv>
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
    // read was seen, so the polls of a long erase cost little. Notes and violations are not
    // accesses. The fields are taken apart by hand: a status poll writes for every read.
    const size_t ns = line.find(" ns  ");
    if (ns == std::string_view::npos) return;
    std::string_view rest = line.substr(ns + 5);
    const bool read = rest.starts_with("rd ");
    if (!read && !rest.starts_with("wr ")) return;
    if (writesOnly_ && read) {
      readSinceWrite_ = true;
      return;
    }
    rest.remove_prefix(3);
    unsigned width = 0;
    uint32_t address = 0;
    uint32_t value = 0;
    if (!Number(rest, width, 10) || !Skip(rest, " mem  ") || !Number(rest, address, 16) ||
        !Skip(rest, " = ") || !Number(rest, value, 16) || Full()) {
      return;
    }
    const BusEvent e{read ? 'r' : 'w', address, value};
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

  template <class T>
  static bool Number(std::string_view& text, T& value, int base) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
  }
  static bool Skip(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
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
