// The built-in modules' interpreter: a decoder for the one-byte and 0F opcodes those modules use
// (32-bit addressing, 8/16/32-bit operands), and the decoded regions kept between calls. The
// executing half, whose flags are computed as the emulator computes them, undefined ones
// included (AF cleared by logic, shifts and multiplies; OF of a shift from its last step), so
// that registers match the emulator's to the bit, is in interpreter_run.h.
#include <cstring>

#include "platform/cpu/interpreter_run.h"

namespace vortline::cpu {

namespace {

using namespace interpreter_detail;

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

Interpreter::Insn Interpreter::Decode(const Region& region, uint32_t codeAddress, uint32_t offset) {
  return Decoder(region.bytes.data(), static_cast<uint32_t>(region.bytes.size()), codeAddress)
      .Decode(offset);
}

}  // namespace vortline::cpu
