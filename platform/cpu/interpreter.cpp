// The built-in modules' interpreter: a decoder for the one-byte and 0F opcodes those modules use
// (32-bit addressing, 8/16/32-bit operands), and an executor for the decoded forms. Flags are
// computed as the emulator computes them, undefined ones included (AF cleared by logic, shifts
// and multiplies; OF of a shift from its last step), so registers match the emulator's to the
// bit.
#include "platform/cpu/interpreter.h"

#include <array>
#include <cstring>

namespace vortline::cpu {

namespace {

constexpr uint32_t kCf = 0x001;
constexpr uint32_t kPf = 0x004;
constexpr uint32_t kAf = 0x010;
constexpr uint32_t kZf = 0x040;
constexpr uint32_t kSf = 0x080;
constexpr uint32_t kIf = 0x200;
constexpr uint32_t kDf = 0x400;
constexpr uint32_t kOf = 0x800;
constexpr uint32_t kArithmeticFlags = kCf | kPf | kAf | kZf | kSf | kOf;

constexpr uint8_t kNoRegister = 0xFF;
constexpr unsigned kEcx = 1;
constexpr unsigned kEdx = 2;
constexpr unsigned kEsp = 4;
constexpr unsigned kEsi = 6;
constexpr unsigned kEdi = 7;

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

uint32_t Mask(unsigned size) {
  return size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
}
uint32_t SignBit(unsigned size) {
  return 1u << (size * 8 - 1);
}
uint32_t SignExtend(uint32_t v, unsigned size) {
  if (size == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
  if (size == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
  return v;
}

#define VORTLINE_HOT inline __attribute__((always_inline))

// PF of every low byte: set when the byte has an even number of ones.
constexpr std::array<uint8_t, 256> kParity = [] {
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

}  // namespace

struct Interpreter::Insn {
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
  uint8_t base = kNoRegister;
  uint8_t index = kNoRegister;
  uint8_t scale = 0;
  uint32_t disp = 0;
  uint32_t imm = 0;  // an immediate, a branch target, or the bytes a return pops
};

struct Interpreter::Region {
  std::vector<uint8_t> bytes;
  std::vector<Insn> insns;  // per code offset, decoded when first reached
};

namespace {

// Decodes the instruction at bytes[at], of a region `size` bytes long at guest `address`.
class Decoder {
 public:
  Decoder(const uint8_t* bytes, uint32_t size, uint32_t address)
      : bytes_(bytes), size_(size), address_(address) {}

  Interpreter::Insn Decode(uint32_t at) {
    Interpreter::Insn in;
    pos_ = at;
    ok_ = true;
    bool opSize16 = false;
    uint8_t b = Byte();
    for (;;) {
      if (b == 0x66) {
        opSize16 = true;
      } else if (b == 0xF3) {
        in.rep = true;
      } else {
        break;
      }
      b = Byte();
    }
    const uint8_t wide = opSize16 ? 2 : 4;
    in.size = (b & 1) != 0 ? wide : 1;
    if (b < 0x40 && (b & 7) < 6) {
      in.op = Op::Alu;
      in.sub = b >> 3;
      switch (b & 7) {
        case 0:
        case 1:
          ModRm(in, /*rmIsDst=*/true);
          break;
        case 2:
        case 3:
          ModRm(in, /*rmIsDst=*/false);
          break;
        default:
          in.dst = Kind::Reg;
          in.dstReg = 0;
          Immediate(in, in.size);
          break;
      }
    } else if (b >= 0x40 && b < 0x50) {
      in.op = b < 0x48 ? Op::Inc : Op::Dec;
      in.size = wide;
      in.dst = Kind::Reg;
      in.dstReg = b & 7;
    } else if (b >= 0x50 && b < 0x60 && !opSize16) {
      in.op = b < 0x58 ? Op::Push : Op::Pop;
      (b < 0x58 ? in.src : in.dst) = Kind::Reg;
      (b < 0x58 ? in.srcReg : in.dstReg) = b & 7;
    } else if ((b == 0x60 || b == 0x61) && !opSize16) {
      in.op = b == 0x60 ? Op::Pusha : Op::Popa;
    } else if ((b == 0x68 || b == 0x6A) && !opSize16) {
      in.op = Op::Push;
      Immediate(in, b == 0x68 ? 4 : 1);
      if (b == 0x6A) in.imm = SignExtend(in.imm, 1);
    } else if (b == 0x69 || b == 0x6B) {
      in.op = Op::Imul;
      in.size = wide;
      ModRm(in, /*rmIsDst=*/false);
      in.imm = b == 0x69 ? Fixed(wide) : SignExtend(Fixed(1), 1);
      in.sub = 3;  // three operands
    } else if (b >= 0x70 && b < 0x80) {
      Branch(in, Op::Jcc, 1);
      in.sub = b & 0xF;
    } else if (b >= 0x80 && b <= 0x83 && b != 0x82) {
      in.op = Op::Alu;
      in.size = b == 0x80 ? 1 : wide;
      in.sub = ModRmGroup(in);
      Immediate(in, b == 0x81 ? in.size : 1);
      if (b == 0x83) in.imm = SignExtend(in.imm, 1) & Mask(in.size);
    } else if (b == 0x84 || b == 0x85) {
      in.op = Op::Test;
      ModRm(in, /*rmIsDst=*/true);
    } else if (b == 0x86 || b == 0x87) {
      in.op = Op::Xchg;
      ModRm(in, /*rmIsDst=*/true);
    } else if (b >= 0x88 && b <= 0x8B) {
      in.op = Op::Mov;
      ModRm(in, /*rmIsDst=*/b < 0x8A);
    } else if (b == 0x8D) {
      in.op = Op::Lea;
      in.size = wide;
      ModRm(in, /*rmIsDst=*/false);
      if (in.src != Kind::Mem) ok_ = false;
    } else if (b == 0x90) {
      in.op = Op::Nop;
    } else if (b > 0x90 && b < 0x98) {
      in.op = Op::Xchg;
      in.size = wide;
      in.dst = Kind::Reg;
      in.dstReg = 0;
      in.src = Kind::Reg;
      in.srcReg = b & 7;
    } else if (b == 0x98 || b == 0x99) {
      in.op = b == 0x98 ? Op::Cwde : Op::Cdq;
      in.size = wide;
    } else if (b >= 0xA0 && b <= 0xA3) {
      in.op = Op::Mov;
      const Kind mem = Kind::Mem;
      in.disp = Fixed(4);
      if (b < 0xA2) {
        in.dst = Kind::Reg;
        in.dstReg = 0;
        in.src = mem;
      } else {
        in.dst = mem;
        in.src = Kind::Reg;
        in.srcReg = 0;
      }
    } else if (b == 0xA4 || b == 0xA5) {
      in.op = Op::Movs;
    } else if (b == 0xAA || b == 0xAB) {
      in.op = Op::Stos;
    } else if (b == 0xAC || b == 0xAD) {
      in.op = Op::Lods;
    } else if (b == 0xA8 || b == 0xA9) {
      in.op = Op::Test;
      in.dst = Kind::Reg;
      in.dstReg = 0;
      Immediate(in, in.size);
    } else if (b >= 0xB0 && b < 0xC0) {
      in.op = Op::Mov;
      in.size = b < 0xB8 ? 1 : wide;
      in.dst = Kind::Reg;
      in.dstReg = b & 7;
      Immediate(in, in.size);
    } else if (b == 0xC0 || b == 0xC1 || (b >= 0xD0 && b <= 0xD3)) {
      in.op = Op::Shift;
      in.sub = ModRmGroup(in);
      if (b < 0xC2) {
        Immediate(in, 1);
      } else if (b < 0xD2) {
        in.src = Kind::Imm;
        in.imm = 1;
      } else {
        in.src = Kind::Reg;
        in.srcReg = kEcx;
      }
      if (in.sub == 2 || in.sub == 3) ok_ = false;  // rcl, rcr
    } else if ((b == 0xC2 || b == 0xC3) && !opSize16) {
      in.op = Op::Ret;
      in.imm = b == 0xC2 ? Fixed(2) : 0;
      in.endsBlock = true;
    } else if (b == 0xC6 || b == 0xC7) {
      in.op = Op::Mov;
      if (ModRmGroup(in) != 0) ok_ = false;
      Immediate(in, in.size);
    } else if (b >= 0xE0 && b <= 0xE3) {
      Branch(in, Op::Loop, 1);
      in.sub = b & 3;
    } else if (b == 0xE4 || b == 0xE5 || b == 0xEC || b == 0xED) {
      in.op = Op::In;
      if (b < 0xE6) {
        in.src = Kind::Imm;
        in.imm = Fixed(1);
      } else {
        in.src = Kind::Reg;
      }
    } else if (b == 0xE6 || b == 0xE7 || b == 0xEE || b == 0xEF) {
      in.op = Op::Out;
      if (b < 0xE8) {
        in.dst = Kind::Imm;
        in.imm = Fixed(1);
      } else {
        in.dst = Kind::Reg;
      }
    } else if (b == 0xE8 && !opSize16) {
      Branch(in, Op::Call, 4);
    } else if (b == 0xE9 && !opSize16) {
      Branch(in, Op::Jmp, 4);
    } else if (b == 0xEB) {
      Branch(in, Op::Jmp, 1);
    } else if (b == 0xF5 || b == 0xF8 || b == 0xF9 || (b >= 0xFA && b <= 0xFD)) {
      in.op = Op::FlagOp;
      in.sub = b;
      in.endsBlock = b == 0xFB;  // sti
    } else if (b == 0xF6 || b == 0xF7) {
      const uint8_t g = ModRmGroup(in);
      if (g == 0) {
        in.op = Op::Test;
        Immediate(in, in.size);
      } else if (g == 2 || g == 3) {
        in.op = g == 2 ? Op::Not : Op::Neg;
      } else if (g == 4) {
        in.op = Op::Mul;
        in.src = in.dst;
        in.dst = Kind::None;
        in.srcReg = in.dstReg;
      } else {
        ok_ = false;
      }
    } else if (b == 0xFE || b == 0xFF) {
      const uint8_t g = ModRmGroup(in);
      if (g == 0 || g == 1) {
        in.op = g == 0 ? Op::Inc : Op::Dec;
      } else if (b == 0xFF && !opSize16 && (g == 2 || g == 4 || g == 6)) {
        in.op = g == 2 ? Op::CallIndirect : g == 4 ? Op::JmpIndirect : Op::Push;
        in.src = in.dst;
        in.srcReg = in.dstReg;
        in.dst = Kind::None;
        in.endsBlock = g != 6;
      } else {
        ok_ = false;
      }
    } else if (b == 0x0F) {
      TwoByte(in, Byte(), wide);
    } else {
      ok_ = false;
    }
    if (in.rep && in.op != Op::Movs && in.op != Op::Stos && in.op != Op::Lods) ok_ = false;
    if (in.op == Op::Movs || in.op == Op::Stos || in.op == Op::Lods) {
      if (in.rep) in.endsBlock = true;  // the emulator ends a block after every repetition
    }
    if (!ok_ || pos_ > size_) {
      Interpreter::Insn unknown;
      unknown.decoded = true;
      return unknown;
    }
    in.length = static_cast<uint8_t>(pos_ - at);
    in.decoded = true;
    if ((in.dst == Kind::Mem || in.src == Kind::Mem) && in.op != Op::Lea) {
      in.memWidth = in.src == Kind::Mem && in.srcSize != 0 ? in.srcSize : in.size;
      in.memWrites = in.dst == Kind::Mem && in.op != Op::Test && !(in.op == Op::Alu && in.sub == 7);
    }
    if (in.op == Op::Jcc || in.op == Op::Jmp || in.op == Op::Call || in.op == Op::Loop) {
      in.imm += address_ + pos_;  // relative to the next instruction
    }
    return in;
  }

 private:
  uint8_t Byte() {
    if (pos_ >= size_) {
      ok_ = false;
      return 0xF4;
    }
    return bytes_[pos_++];
  }
  uint32_t Fixed(unsigned size) {
    uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  void Immediate(Interpreter::Insn& in, unsigned size) {
    in.src = Kind::Imm;
    in.imm = Fixed(size);
  }
  void Branch(Interpreter::Insn& in, Op op, unsigned relSize) {
    in.op = op;
    in.imm = SignExtend(Fixed(relSize), relSize);
    in.endsBlock = true;
  }

  // The ModRM byte and what follows it; the r/m operand becomes dst or src, the reg field the
  // other. Returns the reg field.
  uint8_t ModRmOperand(Interpreter::Insn& in, Kind& rmKind, uint8_t& rmReg) {
    const uint8_t m = Byte();
    const uint8_t mod = m >> 6;
    const uint8_t reg = (m >> 3) & 7;
    uint8_t rm = m & 7;
    if (mod == 3) {
      rmKind = Kind::Reg;
      rmReg = rm;
      return reg;
    }
    rmKind = Kind::Mem;
    if (rm == 4) {
      const uint8_t sib = Byte();
      in.scale = sib >> 6;
      const uint8_t index = (sib >> 3) & 7;
      in.index = index == 4 ? kNoRegister : index;
      rm = sib & 7;
      if (rm == 5 && mod == 0) {
        in.base = kNoRegister;
        in.disp = Fixed(4);
        return reg;
      }
      in.base = rm;
    } else if (rm == 5 && mod == 0) {
      in.base = kNoRegister;
      in.disp = Fixed(4);
      return reg;
    } else {
      in.base = rm;
    }
    if (mod == 1) in.disp = SignExtend(Fixed(1), 1);
    if (mod == 2) in.disp = Fixed(4);
    return reg;
  }
  void ModRm(Interpreter::Insn& in, bool rmIsDst) {
    Kind rmKind = Kind::None;
    uint8_t rmReg = 0;
    const uint8_t reg = ModRmOperand(in, rmKind, rmReg);
    if (rmIsDst) {
      in.dst = rmKind;
      in.dstReg = rmReg;
      in.src = Kind::Reg;
      in.srcReg = reg;
    } else {
      in.dst = Kind::Reg;
      in.dstReg = reg;
      in.src = rmKind;
      in.srcReg = rmReg;
    }
  }
  // A ModRM whose reg field selects the operation: the r/m operand becomes dst.
  uint8_t ModRmGroup(Interpreter::Insn& in) { return ModRmOperand(in, in.dst, in.dstReg); }

  void TwoByte(Interpreter::Insn& in, uint8_t b, uint8_t wide) {
    if (b >= 0x80 && b < 0x90) {
      Branch(in, Op::Jcc, 4);
      in.sub = b & 0xF;
    } else if (b >= 0x90 && b < 0xA0) {
      in.op = Op::Setcc;
      in.sub = b & 0xF;
      in.size = 1;
      ModRmGroup(in);
    } else if (b == 0xB6 || b == 0xB7 || b == 0xBE || b == 0xBF) {
      in.op = b < 0xB8 ? Op::Movzx : Op::Movsx;
      in.size = wide;
      in.srcSize = (b & 1) != 0 ? 2 : 1;
      ModRm(in, /*rmIsDst=*/false);
    } else if (b == 0xAF) {
      in.op = Op::Imul;
      in.size = wide;
      in.sub = 2;  // two operands
      ModRm(in, /*rmIsDst=*/false);
    } else if (b == 0x30 || b == 0x32) {
      in.op = b == 0x30 ? Op::Wrmsr : Op::Rdmsr;
    } else {
      ok_ = false;
    }
    if (in.op == Op::Imul && in.size != 4) ok_ = false;
  }

  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t address_;
  uint32_t pos_ = 0;
  bool ok_ = true;
};

// One run of the interpreter over one call's state.
class Core {
 public:
  Core(CpuState& s, const DirectMemory& m, InterpreterHost& h, uint32_t codeAddress,
       uint32_t codeSize)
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
  InterpreterHost& h_;
  uint32_t codeAddress_;
  uint32_t codeSize_;
};

}  // namespace

Interpreter::Interpreter() = default;
Interpreter::~Interpreter() = default;

Interpreter::Region& Interpreter::RegionFor(const uint8_t* code, uint32_t address,
                                            uint32_t sizeBytes) {
  std::unique_ptr<Region>& region = regions_[address];
  if (region != nullptr && region->bytes.size() == sizeBytes &&
      std::memcmp(region->bytes.data(), code, sizeBytes) == 0) {
    return *region;
  }
  region = std::make_unique<Region>();
  region->bytes.assign(code, code + sizeBytes);
  region->insns.assign(sizeBytes, Insn{});
  return *region;
}

Interpreter::Outcome Interpreter::Run(CpuState& s, const uint8_t* code, uint32_t codeAddress,
                                      uint32_t codeSizeBytes, const DirectMemory& memory,
                                      InterpreterHost& host, const RunControl& control,
                                      uint32_t serviceEntry, uint32_t returnSentinel) {
  Region& region = RegionFor(code, codeAddress, codeSizeBytes);
  Decoder decoder(region.bytes.data(), codeSizeBytes, codeAddress);
  Core m(s, memory, host, codeAddress, codeSizeBytes);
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
      Core::Place top;
      if (!m.Resolve(s.r[kEsp], 4, false, top)) return handover(HandoverReason::NotDirectMemory);
      host.Service(s);
      if (*control.stopRaised) return Outcome::Stopped;
      s.eip = m.Load(top, 4);
      s.r[kEsp] += 4;
      blockStart = true;
      continue;
    }
    Insn& in = region.insns[offset];
    if (!in.decoded) in = decoder.Decode(offset);
    const unsigned size = in.size;
    const uint32_t next = eip + in.length;
    Core::Place p;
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
        Core::Place top;
        if (!m.Resolve(s.r[kEsp], 4, false, top)) return handover(HandoverReason::NotDirectMemory);
        const uint32_t v = m.Load(top, 4);
        s.r[kEsp] += 4;
        m.SetReg(in.dstReg, 4, v);
        break;
      }
      case Op::Pusha: {
        Core::Place low;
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
        Core::Place low;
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
        Core::Place top;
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
        Core::Place from, to;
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
        s.r[0] = static_cast<uint32_t>(v);
        s.r[kEdx] = static_cast<uint32_t>(v >> 32);
        break;
      }
      case Op::Wrmsr:
        host.WriteMsr(s.r[kEcx], (uint64_t{s.r[kEdx]} << 32) | s.r[0]);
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
