// The trace's two forms: every access, or runs and repeated blocks folded.
#include "platform/sim/trace_writer.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>

namespace vortline::sim {
namespace {

// How far the address of an access may move from one repetition to the next and still be the
// same step of a loop when its value changes: the next byte, dword or page of a program loop.
constexpr uint64_t kMaxDataStride = 256;
// A block of one read that moves through the addresses reading different values (a compare
// loop) folds only when it repeats this often; shorter runs, such as the two or three bytes of
// an identifier, keep a line for each read.
constexpr uint64_t kMinMovingReadRepeats = 8;

bool IsWrite(AccessKind kind) {
  return kind == AccessKind::PortOut || kind == AccessKind::MemoryWrite;
}

bool IsPort(AccessKind kind) {
  return kind == AccessKind::PortIn || kind == AccessKind::PortOut;
}

uint64_t Distance(uint32_t a, uint32_t b) {
  return a > b ? uint64_t{a} - b : uint64_t{b} - a;
}

// The same access again (a read may read another value): what anchors a repeating block.
bool Identical(const TraceEntry& a, const TraceEntry& b) {
  if (a.repeat || b.repeat) return a.repeat == b.repeat && a.lines == b.lines;
  return a.kind == b.kind && a.widthBytes == b.widthBytes && a.where == b.where &&
         (!IsWrite(a.kind) || a.firstValue == b.firstValue);
}

bool SameValue(const TraceEntry& a, const TraceEntry& b) {
  return a.firstValue == b.firstValue && a.lastValue == b.lastValue;
}

// Whether `e` is the step `prior` took in the previous repetition of a block of `period`
// entries. At the same address a write must write the same value, so a different command byte
// always shows. At another address the loop has moved on: a write must write the same value
// (the next sector's erase command) or be near (the next byte with its own data); a read reads
// what it finds, in a block of one entry only near the previous one (a compare loop).
bool SameStep(const TraceEntry& prior, const TraceEntry& e, size_t period) {
  if (prior.repeat || e.repeat) return Identical(prior, e);
  if (prior.kind != e.kind || prior.widthBytes != e.widthBytes) return false;
  if (prior.where == e.where) {
    return !IsWrite(e.kind) || prior.firstValue == e.firstValue;
  }
  if (IsPort(e.kind)) return false;
  if (!IsWrite(e.kind) && period > 1) return true;
  return SameValue(prior, e) || Distance(prior.where, e.where) <= kMaxDataStride;
}

// A step that reads another value at another address: the repeat must be long to fold.
bool MovingRead(const TraceEntry& prior, const TraceEntry& e) {
  return !e.repeat && !IsWrite(e.kind) && prior.where != e.where && !SameValue(prior, e);
}

// printf's %*llu and %0*X, written by hand: the full trace formats a line for every access, and
// printf's format parsing was most of the cost of a traced run.
char* PutDecimal(char* out, uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = width - n; pad > 0; --pad) *out++ = ' ';
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* PutHex(char* out, uint32_t value, int minDigits) {
  int n = 8;
  while (n > 1 && (value >> (4 * (n - 1))) == 0) --n;
  if (n < minDigits) n = minDigits;
  for (int i = n - 1; i >= 0; --i) *out++ = "0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
  return out;
}

}  // namespace

void TraceFolder::Take(const TraceEntry& e) {
  if (!body_.empty()) {
    if (SameStep(body_[partial_.size()], e, body_.size())) {
      if (body_.size() == 1 && MovingRead(body_[0], e)) movingReads_ = true;
      partial_.push_back(e);
      if (partial_.size() == body_.size()) {
        if (repeats_ < kMinMovingReadRepeats) {
          held_.insert(held_.end(), partial_.begin(), partial_.end());
        }
        for (size_t i = 0; i < body_.size(); ++i) {
          moved_ = moved_ || body_[i].where != partial_[i].where;
        }
        if (repeats_ == 0) firstNs_ = partial_.front().firstNs;
        ++repeats_;
        endNs_ = e.lastNs;
        body_.swap(partial_);
        partial_.clear();
      }
      return;
    }
    EndRepeat();
  }
  // A block starts repeating when an entry equals the one k entries back: exactly (an anchor
  // such as a command cycle) for a longer block, as a step for a block of one entry (the next
  // byte load of a page, the next dword of an erase check).
  for (size_t k = 1; k <= recent_.size() && k <= kMaxTracePeriod; ++k) {
    const TraceEntry& back = recent_[recent_.size() - k];
    if (k == 1 ? !SameStep(back, e, 1) : !Identical(back, e)) continue;
    body_.assign(recent_.end() - static_cast<std::ptrdiff_t>(k), recent_.end());
    partial_.clear();
    held_.clear();
    repeats_ = 0;
    moved_ = false;
    movingReads_ = false;
    Take(e);
    return;
  }
  Emit(e);
}

void TraceFolder::EndRepeat() {
  std::vector<TraceEntry> rest = std::move(partial_);
  if (movingReads_ && repeats_ < kMinMovingReadRepeats) {
    // Too short to fold: every read keeps its line.
    rest.insert(rest.begin(), held_.begin(), held_.end());
    repeats_ = 0;
  }
  held_.clear();
  movingReads_ = false;
  if (repeats_ > 0) {
    TraceEntry r;
    r.repeat = true;
    r.lines = body_.size();
    r.count = repeats_;
    r.firstNs = firstNs_;
    r.lastNs = endNs_;
    r.moved = moved_;
    Emit(r);
  }
  body_.clear();
  partial_.clear();
  repeats_ = 0;
  moved_ = false;
  for (const TraceEntry& e : rest) Emit(e);
}

void TraceFolder::Emit(const TraceEntry& e) {
  out_(e);
  recent_.push_back(e);
  if (recent_.size() > kMaxTracePeriod) recent_.erase(recent_.begin());
}

void TraceFolder::Flush() {
  EndRepeat();
}

TraceWriter::TraceWriter() {
  // Built from the last stage back: each stage hands its entries to the next one.
  std::function<void(const TraceEntry&)> out = [this](const TraceEntry& e) { Write(e); };
  for (size_t i = 0; i < kTraceFoldStages; ++i) {
    folders_.insert(folders_.begin(), std::make_unique<TraceFolder>(out));
    TraceFolder* next = folders_.front().get();
    out = [next](const TraceEntry& e) { next->Take(e); };
  }
}

void TraceWriter::SetFile(std::FILE* file) {
  if (file == file_) return;
  Flush();
  file_ = file;
}

void TraceWriter::SetCompact(bool compact) {
  Flush();
  compact_ = compact;
}

void TraceWriter::Check(bool written) {
  if (!written && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

void TraceWriter::Access(uint64_t nowNs, AccessKind kind, uint32_t where, unsigned widthBytes,
                         uint32_t value) {
  if (!Writing()) return;
  const TraceEntry e{kind, widthBytes, where, value, value, 1, nowNs, nowNs};
  if (!compact_) {
    Write(e);
    return;
  }
  // A run: one address, one kind; writes of one value, reads of whatever they read.
  if (open_ && current_.kind == kind && current_.where == where &&
      current_.widthBytes == widthBytes && (!IsWrite(kind) || current_.firstValue == value)) {
    ++current_.count;
    current_.lastValue = value;
    current_.lastNs = nowNs;
    return;
  }
  if (open_) folders_.front()->Take(current_);
  current_ = e;
  open_ = true;
}

void TraceWriter::Write(const TraceEntry& e) {
  if (!Writing()) return;
  if (e.repeat) {
    Check(std::fprintf(file_,
                       "%12" PRIu64 " ns  ... the %zu line(s) above %" PRIu64
                       " more time(s), until %" PRIu64 " ns%s\n",
                       e.firstNs, e.lines, e.count, e.lastNs,
                       e.moved ? ", moving through the addresses" : "") >= 0);
    return;
  }
  static constexpr const char* kNames[] = {"in ", "out", "rd ", "wr "};
  const bool port = IsPort(e.kind);
  const int digits = static_cast<int>(e.widthBytes * 2);
  // "<time> ns  <kind><bits> <port |mem  ><address> = <value>"
  char line[96];
  char* at = PutDecimal(line, e.firstNs, 12);
  at = std::copy_n(" ns  ", 5, at);
  at = std::copy_n(kNames[static_cast<int>(e.kind)], 3, at);
  at = PutDecimal(at, e.widthBytes * 8, 0);
  at = std::copy_n(port ? " port " : " mem  ", 6, at);
  at = PutHex(at, e.where, port ? 4 : 8);
  at = std::copy_n(" = ", 3, at);
  at = PutHex(at, e.firstValue, digits);
  if (e.count <= 1) {
    *at++ = '\n';
    const size_t length = static_cast<size_t>(at - line);
    Check(std::fwrite(line, 1, length, file_) == length);
    return;
  }
  const size_t length = static_cast<size_t>(at - line);
  Check(std::fwrite(line, 1, length, file_) == length);
  if (e.lastValue != e.firstValue) {
    Check(std::fprintf(file_, "..%0*" PRIX32, digits, e.lastValue) >= 0);
  }
  Check(std::fprintf(file_, "  x%" PRIu64 " over %" PRIu64 " ns\n", e.count,
                     e.lastNs - e.firstNs) >= 0);
}

void TraceWriter::Note(const std::string& line) {
  if (!Writing()) return;
  Flush();
  Check(std::fprintf(file_, "%s\n", line.c_str()) >= 0);
}

void TraceWriter::Flush() {
  if (open_) {
    open_ = false;
    folders_.front()->Take(current_);
  }
  for (auto& folder : folders_) folder->Flush();
}

}  // namespace vortline::sim
