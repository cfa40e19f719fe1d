// Writes the bus trace of foreign code, one access per line, or in the compact form a module
// author can read through in a pager.
//
// Full form: every access as
//     <virtual time> ns  <kind><bits> <port|mem > <address> = <value>
//
// Compact form, in two steps:
// - a run of accesses of one kind at one address is one entry: writes when their values are
//   equal, reads whatever they read (a status poll reads toggling bits), shown with the first and
//   the last value read, the count and the virtual time the run spanned;
// - a block of up to kMaxTracePeriod entries that repeats (a byte-program loop: the command cycles,
// the
//   data cycle, its poll, a delay) is written once, followed by one line that says how often it
//   repeated and until when. Inside a repeat, an entry at the same address must be the same
//   (writes with the same value), so a different command byte always shows; an entry at another
//   address (the next byte, the next sector) counts as the same step of the loop.
// So every distinct command sequence stays visible and a whole update fits in a few thousand
// lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vortline::sim {

enum class AccessKind { PortIn, PortOut, MemoryRead, MemoryWrite };

// The longest block the compact form looks for, and how many folding stages it chains.
inline constexpr size_t kMaxTracePeriod = 16;
inline constexpr size_t kTraceFoldStages = 3;

// One entry of the compact form: a run of accesses, or the line saying that the block of
// `lines` entries above it repeated `count` more times.
struct TraceEntry {
  AccessKind kind = AccessKind::MemoryRead;
  unsigned widthBytes = 1;
  uint32_t where = 0;
  uint32_t firstValue = 0;
  uint32_t lastValue = 0;
  uint64_t count = 0;
  uint64_t firstNs = 0;
  uint64_t lastNs = 0;
  bool repeat = false;
  size_t lines = 0;    // repeat: the size of the block
  bool moved = false;  // repeat: the block moved through the addresses
};

// Folds a block of entries that repeats into its first copy and one repeat entry. Stages are
// chained: the first folds a poll's inner loop, the next the loop around it (a byte program with
// its poll), the last the loop around that (a page or a sector with its loads or checks).
class TraceFolder {
 public:
  explicit TraceFolder(std::function<void(const TraceEntry&)> out) : out_(std::move(out)) {}
  void Take(const TraceEntry& e);
  void Flush();

 private:
  void EndRepeat();
  void Emit(const TraceEntry& e);

  std::function<void(const TraceEntry&)> out_;
  std::vector<TraceEntry> recent_;   // the last entries passed on, newest last
  std::vector<TraceEntry> body_;     // the previous repetition of the block
  std::vector<TraceEntry> partial_;  // this repetition so far
  std::vector<TraceEntry> held_;     // the first repetitions, while they may still be written out
  bool movingReads_ = false;         // a one-read block reading other values at other addresses
  uint64_t repeats_ = 0;
  uint64_t firstNs_ = 0;
  uint64_t endNs_ = 0;
  bool moved_ = false;
};

class TraceWriter {
 public:
  TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  void SetFile(std::FILE* file);
  std::FILE* File() const { return file_; }
  void SetCompact(bool compact);
  bool Compact() const { return compact_; }

  void Access(uint64_t nowNs, AccessKind kind, uint32_t where, unsigned widthBytes, uint32_t value);
  // A line of its own (a violation, a phase mark): what is pending is written first.
  void Note(const std::string& line);
  // Writes whatever the compact form still holds back.
  void Flush();
  // The error number of the first write that failed (a full disk), 0 while none did. After it
  // nothing more is written: the trace ends there.
  int WriteError() const { return writeError_; }

 private:
  void Write(const TraceEntry& e);
  bool Writing() const { return file_ != nullptr && writeError_ == 0; }
  // Notes a failed write once.
  void Check(bool written);

  std::FILE* file_ = nullptr;
  int writeError_ = 0;
  bool compact_ = false;
  bool open_ = false;
  TraceEntry current_;
  std::vector<std::unique_ptr<TraceFolder>> folders_;
};

}  // namespace vortline::sim
