// Registers and bits of the chipsets the simulated boards model, with the names the NASM
// chipset modules use for them (modules/builtin/include/chipset_regs.inc: XBCS here is kXbcs).
// Where a name means what, and which datasheet it comes from, is said beside it.
#pragma once

#include <cstdint>

namespace vortline::sim::regs {

// ACPI PM1 event block (ACPI 1.0 PM1a_STS / PM1a_EN), relative to the PM I/O base.
inline constexpr uint16_t kPm1Sts = 0;               // word; write 1 to clear
inline constexpr uint16_t kPm1En = 2;                // word
inline constexpr uint16_t kPm1StsWritable = 0x8F31;  // TMR, BM, GBL, PWRBTN, SLPBTN, RTC, WAK
inline constexpr uint16_t kPm1EnWritable = 0x0721;   // TMR_EN, GBL_EN, PWRBTN_EN, SLPBTN_EN, RTC_EN
inline constexpr uint16_t kPwrBtn = 0x0100;          // bit 8
inline constexpr uint16_t kSlpBtn = 0x0200;          // bit 9

// Intel 82371SB (PIIX3) function 0 and the PIIX4-layout power-management function 3.
inline constexpr uint8_t kXbcs = 0x4E;           // X-bus chip select, 16 bits
inline constexpr uint8_t kXbcsExtBios = 0x80;    // FFF80000-FFFDFFFF to BIOSCS#
inline constexpr uint8_t kXbcsLowerBios = 0x40;  // FFFE0000-FFFEFFFF to BIOSCS#
inline constexpr uint8_t kXbcsBioscsWe = 0x04;   // BIOSCS# write enable
inline constexpr uint8_t kPiix4Pmba = 0x40;      // PM I/O base, 64 bytes, bit 0 reads 1
// Intel 82801BA (ICH2) LPC bridge, device 31 function 0.
inline constexpr uint8_t kIchPmbase = 0x40;    // ACPI I/O base, 128 bytes
inline constexpr uint8_t kIchAcpiCntl = 0x44;  // bit 4: ACPI decode enable
inline constexpr uint8_t kBiosCntl = 0x4E;
inline constexpr uint8_t kBiosCntlBioswe = 0x01;  // BIOS write enable
inline constexpr uint8_t kBiosCntlBle = 0x02;     // BIOS lock enable (set once)
inline constexpr uint8_t kFwhDecEn1 = 0xE3;       // bit 7 (F8) read-only 1, bit 6 (F0), ...

// VIA VT82C686A/B function 0, its power-management function 4, and the AMD-766 ISA bridge,
// which shares the ROM layout.
inline constexpr uint8_t kViaIsaCtl = 0x40;  // bit 0: ROM write enable
inline constexpr uint8_t kViaRomWrite = 0x01;
inline constexpr uint8_t kViaRomDecode = 0x43;  // ROM decode ranges
inline constexpr uint8_t kViaResetCtl = 0x47;   // bit 0: software reset
inline constexpr uint8_t kViaPmBase = 0x48;     // function 4 (3 on the 586)
// VIA VT8233 function 0.
inline constexpr uint8_t kVt8233RomWrite = 0x10;  // kViaIsaCtl bit 4
inline constexpr uint8_t kVt8233ResetCtl = 0x4F;  // bit 0: software reset
inline constexpr uint8_t kVt8233PmBase = 0x88;
// AMD-766 power management, device 7 function 3.
inline constexpr uint8_t kAmd766PmBase = 0x58;  // 256 bytes, bit 0 reads 1

// ALi M1533 function 0 and the M7101 power-management unit.
inline constexpr uint8_t kAliRomCtl = 0x47;  // bit 6 ROM write enable, bits 0-2 decode
inline constexpr uint8_t kAliRomWrite = 0x40;
inline constexpr uint8_t kAliResetCtl = 0x44;  // bit 7: keyboard-controller reset to the CPU
inline constexpr uint8_t kAliPmuBar = 0x10;    // M7101 I/O base

// SiS 5595-family south bridge (SiS 008).
inline constexpr uint8_t kSisBiosCtl = 0x40;
inline constexpr uint8_t kSisRomWe = 0x45;
inline constexpr uint8_t kSis530We = 0x04;
inline constexpr uint8_t kSis530Wp = 0x20;
inline constexpr uint8_t kSis730We = 0x40;
inline constexpr uint8_t kSis730Wp = 0x80;
inline constexpr uint8_t kSis530PmBase = 0x90;
inline constexpr uint8_t kSis730PmBase = 0x74;
inline constexpr uint8_t kSis530Reset = 0x63;  // bits 3 and 4 together reset the board
inline constexpr uint8_t kSis530ResetBits = 0x18;
inline constexpr uint8_t kSis730Reset = 0x46;  // bits 6 and 7 together reset the board
inline constexpr uint8_t kSis730ResetBits = 0xC0;
// Super I/O configuration ports (Winbond-style extended function mode).
inline constexpr uint16_t kSioIndex = 0x2E;
inline constexpr uint16_t kSioData = 0x2F;
inline constexpr uint8_t kSioEnterKey = 0x87;
inline constexpr uint8_t kSioExitKey = 0xAA;
inline constexpr uint8_t kSioCr24 = 0x24;
inline constexpr uint8_t kSioCr24Rom = 0x08;  // ROM chip select to the flash part

// ServerWorks OSB4 ROM control ports.
inline constexpr uint16_t kOsb4RomCtl = 0xC06;  // bit 0: ROM write enable
inline constexpr uint8_t kOsb4RomWe = 0x01;
inline constexpr uint16_t kOsb4RomDecode = 0xC6F;  // bit 6: extended ROM decode
inline constexpr uint8_t kOsb4RomExt = 0x40;

}  // namespace vortline::sim::regs
