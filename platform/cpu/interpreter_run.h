// The interpreter's executing half (see interpreter.h): a template over its host, so that the
// executor's calls into the machine (windows, ports, services) are direct calls into a final
// class instead of virtual ones; included by the executor alone.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cpu/interpreter.h"

namespace vortline::cpu {
namespace interpreter_detail {

inline constexpr uint32_t kCf = 0x001;
inline constexpr uint32_t kPf = 0x004;
inline constexpr uint32_t kAf = 0x010;
inline constexpr uint32_t kZf = 0x040;
inline constexpr uint32_t kSf = 0x080;
inline constexpr uint32_t kIf = 0x200;
inline constexpr uint32_t kDf = 0x400;
inline constexpr uint32_t kOf = 0x800;
inline constexpr uint32_t kArithmeticFlags = kCf | kPf | kAf | kZf | kSf | kOf;

inline constexpr uint8_t kNoRegister = 0xFF;
inline constexpr unsigned kEcx = 1;
inline constexpr unsigned kEdx = 2;
inline constexpr unsigned kEsp = 4;
inline constexpr unsigned kEsi = 6;
inline constexpr unsigned kEdi = 7;

enum class Op : uint8_t {
  Unknown,
  Alu,  // sub: add or adc sbb and sub xor cmp
  Test,
  Mov,
  Movzx,
  Movsx,
  Lea,
  Inc,
  Dec,
  Not,
  Neg,
  Mul,
  Imul,   // two or three operands: dst = (src or dst) * imm / src
  Shift,  // sub: rol ror rcl rcr shl shr sal sar
  Xchg,
  Push,
  Pop,
  Pusha,
  Popa,
  Jcc,
  Jmp,
  JmpIndirect,
  Call,
  CallIndirect,
  Ret,
  Loop,  // sub: loopnz loopz loop jecxz
  In,
  Out,
  Setcc,
  Lods,
  Stos,
  Movs,
  Cwde,
  Cdq,
  FlagOp,  // sub: clc stc cmc cli sti cld std
  Nop,
  Rdmsr,
  Wrmsr,
};

enum class Kind : uint8_t { None, Reg, Mem, Imm };

inline uint32_t Mask(unsigned size) {
  return size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
}
inline uint32_t SignBit(unsigned size) {
  return 1u << (size * 8 - 1);
}
inline uint32_t SignExtend(uint32_t v, unsigned size) {
  if (size == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
  if (size == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
  return v;
}

// The helpers of every instruction, inlined into the loop whatever the optimiser judges.
#define VORTLINE_HOT inline __attribute__((always_inline))

// PF of every low byte: set when the byte has an even number of ones.
inline constexpr std::array<uint8_t, 256> kParity = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned ones = 0;
    for (unsigned b = v; b != 0; b >>= 1) ones += b & 1;
    t[v] = (ones & 1) == 0 ? kPf : 0;
  }
  return t;
}();

VORTLINE_HOT uint32_t SzpFlags(uint32_t r, unsigned size) {
  r &= Mask(size);
  return (r == 0 ? kZf : 0) | ((r & SignBit(size)) != 0 ? kSf : 0) | kParity[r & 0xFF];
}

}  // namespace interpreter_detail

struct Interpreter::Insn {
  using Op = interpreter_detail::Op;
  using Kind = interpreter_detail::Kind;
  Op op = Op::Unknown;
  uint8_t sub = 0;
  uint8_t size = 4;
  uint8_t length = 0;
  Kind dst = Kind::None;
  Kind src = Kind::None;
  uint8_t dstReg = 0;
  uint8_t srcReg = 0;
  uint8_t srcSize = 0;  // movzx, movsx
  bool rep = false;
  bool endsBlock = false;
  bool decoded = false;
  // The memory operand's access, worked out once: its width and whether the instruction
  // writes it (0: no memory operand, or only its address, as lea).
  uint8_t memWidth = 0;
  bool memWrites = false;
  // The memory operand (at most one).
  uint8_t base = interpreter_detail::kNoRegister;
  uint8_t index = interpreter_detail::kNoRegister;
  uint8_t scale = 0;
  uint32_t disp = 0;
  uint32_t imm = 0;  // an immediate, a branch target, or the bytes a return pops
};

struct Interpreter::Region {
  std::vector<uint8_t> bytes;
  std::vector<Insn> insns;  // per code offset, decoded when first reached
};

namespace interpreter_detail {

template <class Host>
class Core {
 public:
  Core(CpuState& s, const DirectMemory& m, Host& h, uint32_t codeAddress, uint32_t codeSize)
      : s_(s), m_(m), h_(h), codeAddress_(codeAddress), codeSize_(codeSize) {}

  // Where a memory operand lies: host bytes, or a window address.
  struct Place {
    uint8_t* ram = nullptr;
    uint32_t address = 0;
  };

  // False when the access is not one served here (the emulator then takes the instruction).
  VORTLINE_HOT bool Resolve(uint32_t address, unsigned size, bool write, Place& p) const {
    p.address = address;
    if (address <= platform::kLowMemorySizeBytes - size) {
      p.ram = m_.low + address;
      return true;
    }
    if (address - m_.stackBase <= m_.stackSizeBytes - size) {
      p.ram = m_.stack + (address - m_.stackBase);
      return true;
    }
    const bool inRom = address >= platform::kRomWindowAddress;
    const bool inRegisters =
        address - platform::kRegisterWindowAddress < platform::kPhysicalWindowSizeBytes;
    if (inRom || inRegisters) {
      // Only whole aligned accesses: the emulator splits others in ways of its own.
      p.ram = nullptr;
      return (address & (size - 1)) == 0;
    }
    for (const DirectMemory::Block& b : *m_.shared) {
      if (address - b.guest <= b.sizeBytes - size && size <= b.sizeBytes) {
        if (write && address + size > codeAddress_ && address < codeAddress_ + codeSize_) {
          return false;  // code that rewrites itself runs in the emulator
        }
        p.ram = b.host + (address - b.guest);
        return true;
      }
    }
    return false;
  }

  VORTLINE_HOT uint32_t Load(const Place& p, unsigned size) {
    if (p.ram != nullptr) {
      uint32_t v = 0;
      std::memcpy(&v, p.ram, size);
      return v;
    }
    touchedWindow_ = true;
    return h_.WindowRead(p.address, size);
  }
  VORTLINE_HOT void Store(const Place& p, unsigned size, uint32_t v) {
    if (p.ram != nullptr) {
      std::memcpy(p.ram, &v, size);
      return;
    }
    touchedWindow_ = true;
    h_.WindowWrite(p.address, size, v, (s_.eflags & kIf) != 0);
  }

  VORTLINE_HOT uint32_t Reg(uint8_t r, unsigned size) const {
    if (size == 4) return s_.r[r];
    if (size == 2) return s_.r[r] & 0xFFFF;
    return r < 4 ? s_.r[r] & 0xFF : (s_.r[r - 4] >> 8) & 0xFF;
  }
  VORTLINE_HOT void SetReg(uint8_t r, unsigned size, uint32_t v) {
    if (size == 4) {
      s_.r[r] = v;
    } else if (size == 2) {
      s_.r[r] = (s_.r[r] & 0xFFFF0000u) | (v & 0xFFFF);
    } else if (r < 4) {
      s_.r[r] = (s_.r[r] & 0xFFFFFF00u) | (v & 0xFF);
    } else {
      s_.r[r - 4] = (s_.r[r - 4] & 0xFFFF00FFu) | ((v & 0xFF) << 8);
    }
  }

  VORTLINE_HOT uint32_t Address(const Interpreter::Insn& in) const {
    uint32_t a = in.disp;
    if (in.base != kNoRegister) a += s_.r[in.base];
    if (in.index != kNoRegister) a += s_.r[in.index] << in.scale;
    return a;
  }

  // An operand: a register, memory (resolved into `p` first), or the immediate.
  VORTLINE_HOT uint32_t Get(const Interpreter::Insn& in, Kind k, uint8_t reg, unsigned size,
                            const Place& p) {
    switch (k) {
      case Kind::Reg:
        return Reg(reg, size);
      case Kind::Mem:
        return Load(p, size);
      case Kind::Imm:
        return in.imm & Mask(size);
      case Kind::None:
        break;
    }
    return 0;
  }
  VORTLINE_HOT void Set(Kind k, uint8_t reg, unsigned size, const Place& p, uint32_t v) {
    if (k == Kind::Reg) {
      SetReg(reg, size, v);
    } else if (k == Kind::Mem) {
      Store(p, size, v);
    }
  }

  VORTLINE_HOT bool Condition(uint8_t cc) const {
    const uint32_t f = s_.eflags;
    const bool cf = (f & kCf) != 0, zf = (f & kZf) != 0, sf = (f & kSf) != 0, of = (f & kOf) != 0;
    bool r = false;
    switch (cc >> 1) {
      case 0:
        r = of;
        break;
      case 1:
        r = cf;
        break;
      case 2:
        r = zf;
        break;
      case 3:
        r = cf || zf;
        break;
      case 4:
        r = sf;
        break;
      case 5:
        r = (f & kPf) != 0;
        break;
      case 6:
        r = sf != of;
        break;
      default:
        r = zf || sf != of;
        break;
    }
    return (cc & 1) != 0 ? !r : r;
  }

  VORTLINE_HOT void SetFlags(uint32_t flags, uint32_t which = kArithmeticFlags) {
    s_.eflags = (s_.eflags & ~which) | (flags & which);
  }

  VORTLINE_HOT uint32_t Alu(uint8_t op, uint32_t a, uint32_t b, unsigned size) {
    const uint32_t mask = Mask(size), sign = SignBit(size);
    const uint32_t carry = s_.eflags & kCf;
    uint32_t r = 0, f = 0;
    switch (op) {
      case 0:  // add
      case 2:  // adc
        r = (a + b + (op == 2 ? carry : 0)) & mask;
        f = (op == 2 && carry != 0 ? r <= a : r < a) ? kCf : 0;
        f |= ((a ^ r) & (b ^ r) & sign) != 0 ? kOf : 0;
        f |= (a ^ b ^ r) & kAf;
        break;
      case 3:  // sbb
      case 5:  // sub
      case 7:  // cmp
        r = (a - b - (op == 3 ? carry : 0)) & mask;
        f = (op == 3 && carry != 0 ? a <= b : a < b) ? kCf : 0;
        f |= ((a ^ b) & (a ^ r) & sign) != 0 ? kOf : 0;
        f |= (a ^ b ^ r) & kAf;
        break;
      case 1:
        r = a | b;
        break;
      case 4:
        r = a & b;
        break;
      default:
        r = a ^ b;
        break;
    }
    SetFlags(f | SzpFlags(r, size));
    return r;
  }

  // Shifts and rotates as the emulator does them: the count masked to five bits; a zero count
  // changes nothing; OF from the last step for every count.
  uint32_t Shift(uint8_t op, uint32_t a, uint32_t count, unsigned size, bool& changed) {
    count &= 0x1F;
    changed = count != 0;
    if (!changed) return a;
    const unsigned bits = size * 8;
    const uint32_t mask = Mask(size);
    if (op == 0 || op == 1) {  // rol, ror
      const unsigned c = count % bits;
      const uint32_t r =
          c == 0 ? a
                 : (op == 0 ? (a << c) | (a >> (bits - c)) : (a >> c) | (a << (bits - c))) & mask;
      const uint32_t msb = (r >> (bits - 1)) & 1;
      uint32_t f = 0;
      if (op == 0) {
        f = ((r & 1) != 0 ? kCf : 0) | ((msb ^ (r & 1)) != 0 ? kOf : 0);
      } else {
        f = (msb != 0 ? kCf : 0) | ((msb ^ ((r >> (bits - 2)) & 1)) != 0 ? kOf : 0);
      }
      SetFlags(f, kCf | kOf);
      return r;
    }
    uint64_t last = 0, r = 0;
    uint32_t cf = 0;
    if (op == 4 || op == 6) {  // shl, sal
      last = uint64_t{a} << (count - 1);
      r = last << 1;
      cf = static_cast<uint32_t>(last >> (bits - 1)) & 1;
    } else if (op == 5) {  // shr
      last = uint64_t{a} >> (count - 1);
      r = last >> 1;
      cf = static_cast<uint32_t>(last) & 1;
    } else {  // sar
      const int64_t sa = static_cast<int32_t>(SignExtend(a, size));
      last = static_cast<uint64_t>(sa >> (count - 1));
      r = static_cast<uint64_t>(static_cast<int64_t>(last) >> 1);
      cf = static_cast<uint32_t>(last) & 1;
    }
    const uint32_t result = static_cast<uint32_t>(r) & mask;
    const uint32_t of = static_cast<uint32_t>((last ^ r) >> (bits - 1)) & 1;
    SetFlags((cf != 0 ? kCf : 0) | (of != 0 ? kOf : 0) | SzpFlags(result, size));
    return result;
  }

  VORTLINE_HOT bool Push(uint32_t v) {
    Place p;
    if (!Resolve(s_.r[kEsp] - 4, 4, true, p)) return false;
    Store(p, 4, v);
    s_.r[kEsp] -= 4;
    return true;
  }

  bool touchedWindow_ = false;  // by the instruction running
  CpuState& s_;
  const DirectMemory& m_;
  Host& h_;
  uint32_t codeAddress_;
  uint32_t codeSize_;
};

}  // namespace interpreter_detail

template <class Host>
Interpreter::Outcome Interpreter::Run(CpuState& s, const uint8_t* code, uint32_t codeAddress,
                                      uint32_t codeSizeBytes, const DirectMemory& memory,
                                      Host& host, const RunControl& control, uint32_t serviceEntry,
                                      uint32_t returnSentinel) {
  using namespace interpreter_detail;
  Region& region = RegionFor(code, codeAddress, codeSizeBytes);
  Core<Host> m(s, memory, host, codeAddress, codeSizeBytes);
  reason_ = HandoverReason::None;
  auto handover = [&](HandoverReason why) {
    reason_ = why;
    return Outcome::Handover;
  };
  bool blockStart = true;
  uint32_t blockEip = s.eip;
  for (;;) {
    if (blockStart) {
      if (*control.stopRaised) return Outcome::Stopped;
      if (++*control.blocks >= *control.stopAtBlock) {
        host.BlockLimitReached();
        return Outcome::Stopped;
      }
      blockStart = false;
      blockEip = s.eip;
    }
    const uint32_t eip = s.eip;
    const uint32_t offset = eip - codeAddress;
    if (offset >= codeSizeBytes) {
      if (eip == returnSentinel) return Outcome::Returned;
      if (eip != serviceEntry) return handover(HandoverReason::OutsideCode);
      // The thunk's `ret`, after the service on the guest's registers.
      typename Core<Host>::Place top;
      if (!m.Resolve(s.r[kEsp], 4, false, top)) return handover(HandoverReason::NotDirectMemory);
      host.Service(s);
      if (*control.stopRaised) return Outcome::Stopped;
      s.eip = m.Load(top, 4);
      s.r[kEsp] += 4;
      blockStart = true;
      continue;
    }
    Insn& in = region.insns[offset];
    if (!in.decoded) in = Decode(region, codeAddress, offset);
    const unsigned size = in.size;
    const uint32_t next = eip + in.length;
    typename Core<Host>::Place p;
    if (in.memWidth != 0 && !m.Resolve(m.Address(in), in.memWidth, in.memWrites, p)) {
      return handover(HandoverReason::NotDirectMemory);
    }
    switch (in.op) {
      case Op::Unknown:
        return handover(HandoverReason::UnknownInstruction);
      case Op::Alu: {
        const uint32_t a = m.Get(in, in.dst, in.dstReg, size, p);
        const uint32_t b = m.Get(in, in.src, in.srcReg, size, p);
        const uint32_t r = m.Alu(in.sub, a, b, size);
        if (in.sub != 7) m.Set(in.dst, in.dstReg, size, p, r);
        break;
      }
      case Op::Test: {
        const uint32_t a = m.Get(in, in.dst, in.dstReg, size, p);
        const uint32_t b = m.Get(in, in.src, in.srcReg, size, p);
        m.Alu(4, a, b, size);
        break;
      }
      case Op::Mov:
        m.Set(in.dst, in.dstReg, size, p, m.Get(in, in.src, in.srcReg, size, p));
        break;
      case Op::Movzx:
      case Op::Movsx: {
        uint32_t v = m.Get(in, in.src, in.srcReg, in.srcSize, p);
        if (in.op == Op::Movsx) v = SignExtend(v, in.srcSize);
        m.SetReg(in.dstReg, size, v);
        break;
      }
      case Op::Lea:
        m.SetReg(in.dstReg, size, m.Address(in));
        break;
      case Op::Inc:
      case Op::Dec: {
        const uint32_t a = m.Get(in, in.dst, in.dstReg, size, p);
        const uint32_t r = (in.op == Op::Inc ? a + 1 : a - 1) & Mask(size);
        const uint32_t of = (in.op == Op::Inc ? r == SignBit(size) : a == SignBit(size)) ? kOf : 0;
        m.SetFlags(of | ((a ^ 1 ^ r) & kAf) | SzpFlags(r, size), kArithmeticFlags & ~kCf);
        m.Set(in.dst, in.dstReg, size, p, r);
        break;
      }
      case Op::Not:
        m.Set(in.dst, in.dstReg, size, p, ~m.Get(in, in.dst, in.dstReg, size, p) & Mask(size));
        break;
      case Op::Neg: {
        const uint32_t a = m.Get(in, in.dst, in.dstReg, size, p);
        m.Set(in.dst, in.dstReg, size, p, m.Alu(5, 0, a, size));
        break;
      }
      case Op::Mul: {
        const uint64_t a = m.Reg(0, size);
        const uint64_t r = a * m.Get(in, in.src, in.srcReg, size, p);
        const unsigned bits = size * 8;
        const uint32_t low = static_cast<uint32_t>(r) & Mask(size);
        const uint32_t high = static_cast<uint32_t>(r >> bits) & Mask(size);
        if (size == 1) {
          m.SetReg(0, 2, static_cast<uint32_t>(r));
        } else {
          m.SetReg(0, size, low);
          m.SetReg(kEdx, size, high);
        }
        m.SetFlags((high != 0 ? kCf | kOf : 0) | SzpFlags(low, size));
        break;
      }
      case Op::Imul: {
        const uint32_t b = m.Get(in, in.src, in.srcReg, size, p);
        const uint32_t a = in.sub == 3 ? in.imm : m.Reg(in.dstReg, size);
        const int64_t r = int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b);
        const uint32_t low = static_cast<uint32_t>(r);
        const bool overflow = r != static_cast<int32_t>(low);
        m.SetFlags((overflow ? kCf | kOf : 0) | SzpFlags(low, size));
        m.SetReg(in.dstReg, size, low);
        break;
      }
      case Op::Shift: {
        const uint32_t a = m.Get(in, in.dst, in.dstReg, size, p);
        const uint32_t count = in.src == Kind::Reg ? m.Reg(kEcx, 1) : in.imm;
        bool changed = false;
        const uint32_t r = m.Shift(in.sub, a, count, size, changed);
        if (changed) m.Set(in.dst, in.dstReg, size, p, r);
        break;
      }
      case Op::Xchg: {
        const uint32_t a = m.Get(in, in.dst, in.dstReg, size, p);
        const uint32_t b = m.Reg(in.srcReg, size);
        m.Set(in.dst, in.dstReg, size, p, b);
        m.SetReg(in.srcReg, size, a);
        break;
      }
      case Op::Push: {
        // The value is read before ESP moves (push esp pushes the old ESP).
        const uint32_t v = m.Get(in, in.src, in.srcReg, 4, p);
        if (!m.Push(v)) return handover(HandoverReason::NotDirectMemory);
        break;
      }
      case Op::Pop: {
        typename Core<Host>::Place top;
        if (!m.Resolve(s.r[kEsp], 4, false, top)) return handover(HandoverReason::NotDirectMemory);
        const uint32_t v = m.Load(top, 4);
        s.r[kEsp] += 4;
        m.SetReg(in.dstReg, 4, v);
        break;
      }
      case Op::Pusha: {
        typename Core<Host>::Place low;
        // Eight registers at once: only a stack in memory (never a window) is served here.
        if (!m.Resolve(s.r[kEsp] - 32, 32, true, low) || low.ram == nullptr) {
          return handover(HandoverReason::NotDirectMemory);
        }
        const uint32_t esp = s.r[kEsp];
        for (unsigned r = 0; r < 8; ++r) {
          const uint32_t v = r == kEsp ? esp : s.r[r];
          std::memcpy(low.ram + 28 - 4 * r, &v, 4);
        }
        s.r[kEsp] = esp - 32;
        break;
      }
      case Op::Popa: {
        typename Core<Host>::Place low;
        if (!m.Resolve(s.r[kEsp], 32, false, low) || low.ram == nullptr) {
          return handover(HandoverReason::NotDirectMemory);
        }
        for (unsigned r = 0; r < 8; ++r) {
          if (r != kEsp) std::memcpy(&s.r[r], low.ram + 28 - 4 * r, 4);
        }
        s.r[kEsp] += 32;
        break;
      }
      case Op::Jcc:
        s.eip = m.Condition(in.sub) ? in.imm : next;
        blockStart = true;
        continue;
      case Op::Jmp:
        s.eip = in.imm;
        blockStart = true;
        continue;
      case Op::JmpIndirect:
        s.eip = m.Get(in, in.src, in.srcReg, 4, p);
        blockStart = true;
        continue;
      case Op::Call:
      case Op::CallIndirect: {
        const uint32_t target = in.op == Op::Call ? in.imm : m.Get(in, in.src, in.srcReg, 4, p);
        if (!m.Push(next)) return handover(HandoverReason::NotDirectMemory);
        s.eip = target;
        blockStart = true;
        continue;
      }
      case Op::Ret: {
        typename Core<Host>::Place top;
        if (!m.Resolve(s.r[kEsp], 4, false, top)) return handover(HandoverReason::NotDirectMemory);
        s.eip = m.Load(top, 4);
        s.r[kEsp] += 4 + in.imm;
        blockStart = true;
        continue;
      }
      case Op::Loop: {
        bool taken = false;
        if (in.sub == 3) {
          taken = s.r[kEcx] == 0;
        } else {
          --s.r[kEcx];
          const bool zf = (s.eflags & kZf) != 0;
          taken = s.r[kEcx] != 0 && (in.sub == 2 || (in.sub == 1 ? zf : !zf));
        }
        s.eip = taken ? in.imm : next;
        blockStart = true;
        continue;
      }
      case Op::In: {
        const uint16_t port = static_cast<uint16_t>(in.src == Kind::Imm ? in.imm : s.r[kEdx]);
        m.SetReg(0, size, host.PortIn(port, size));
        if (*control.stopRaised) {
          s.eip = blockEip;
          return Outcome::Stopped;
        }
        break;
      }
      case Op::Out: {
        const uint16_t port = static_cast<uint16_t>(in.dst == Kind::Imm ? in.imm : s.r[kEdx]);
        host.PortOut(port, size, m.Reg(0, size));
        if (*control.stopRaised) {
          s.eip = blockEip;
          return Outcome::Stopped;
        }
        break;
      }
      case Op::Setcc:
        m.Set(in.dst, in.dstReg, 1, p, m.Condition(in.sub) ? 1 : 0);
        break;
      case Op::Lods:
      case Op::Stos:
      case Op::Movs: {
        if (in.rep && s.r[kEcx] == 0) {
          s.eip = next;
          blockStart = true;
          continue;
        }
        const uint32_t step = (s.eflags & kDf) != 0 ? 0u - size : size;
        typename Core<Host>::Place from, to;
        if ((in.op != Op::Stos && !m.Resolve(s.r[kEsi], size, false, from)) ||
            (in.op != Op::Lods && !m.Resolve(s.r[kEdi], size, true, to))) {
          return handover(HandoverReason::NotDirectMemory);
        }
        const uint32_t v = in.op == Op::Stos ? m.Reg(0, size) : m.Load(from, size);
        if (in.op == Op::Lods) {
          m.SetReg(0, size, v);
        } else {
          m.Store(to, size, v);
        }
        if (in.op != Op::Stos) s.r[kEsi] += step;
        if (in.op != Op::Lods) s.r[kEdi] += step;
        if (in.rep) {
          --s.r[kEcx];
          blockStart = true;
          continue;  // the same instruction again, as a block of its own
        }
        break;
      }
      case Op::Cwde:
        if (size == 4) {
          s.r[0] = SignExtend(s.r[0], 2);
        } else {
          m.SetReg(0, 2, SignExtend(s.r[0], 1));
        }
        break;
      case Op::Cdq:
        if (size == 4) {
          s.r[kEdx] = (s.r[0] & 0x80000000u) != 0 ? 0xFFFFFFFFu : 0;
        } else {
          m.SetReg(kEdx, 2, (s.r[0] & 0x8000u) != 0 ? 0xFFFF : 0);
        }
        break;
      case Op::FlagOp:
        switch (in.sub) {
          case 0xF5:
            s.eflags ^= kCf;
            break;
          case 0xF8:
            s.eflags &= ~kCf;
            break;
          case 0xF9:
            s.eflags |= kCf;
            break;
          case 0xFA:
            s.eflags &= ~kIf;
            break;
          case 0xFB:
            s.eflags |= kIf;
            break;
          case 0xFC:
            s.eflags &= ~kDf;
            break;
          default:
            s.eflags |= kDf;
            break;
        }
        break;
      case Op::Nop:
        break;
      case Op::Rdmsr: {
        const uint64_t v = host.ReadMsr(s.r[kEcx]);
        // The host keeps the processor's registers and may fail to (see executor.cpp): then the
        // call ends here, before the value is used.
        if (*control.stopRaised) {
          s.eip = eip;
          return Outcome::Stopped;
        }
        s.r[0] = static_cast<uint32_t>(v);
        s.r[kEdx] = static_cast<uint32_t>(v >> 32);
        break;
      }
      case Op::Wrmsr:
        host.WriteMsr(s.r[kEcx], (uint64_t{s.r[kEdx]} << 32) | s.r[0]);
        if (*control.stopRaised) {
          s.eip = eip;
          return Outcome::Stopped;
        }
        break;
    }
    if (m.touchedWindow_) {
      m.touchedWindow_ = false;
      if (*control.stopRaised) {
        s.eip = blockEip;
        return Outcome::Stopped;
      }
    }
    s.eip = next;
    if (in.endsBlock) blockStart = true;
  }
}

}  // namespace vortline::cpu

#undef VORTLINE_HOT
