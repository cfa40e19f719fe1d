// The NASM include files and the C++ side name the same things: service numbers and their
// sub-functions, and the chipset registers the modules drive and the boards model. A value
// that drifts on one side fails here, naming the line.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "modules/invocation.h"
#include "modules/services.h"
#include "platform/sim/boards/chipset_registers.h"

namespace vortline::modules {
namespace {

// "%define NAME value" lines with a plain number as value.
std::map<std::string, long> Defines(const std::string& file) {
  std::ifstream in(std::string(VORTLINE_SOURCE_ROOT) + "/modules/builtin/include/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::map<std::string, long> defines;
  const std::regex line(R"(^%define\s+(\w+)\s+(0x[0-9A-Fa-f]+|\d+)\b)");
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (std::regex_search(text, m, line)) defines[m[1]] = std::stol(m[2], nullptr, 0);
  }
  return defines;
}

TEST(IncludeNames, ServiceNumbersMatchTheServiceTable) {
  const auto d = Defines("services.inc");
  const std::map<std::string, Service> services = {
      {"QueryBridge", Service::QueryBridge},
      {"ReportProgress", Service::ReportProgress},
      {"ReadPciConfig", Service::ReadPciConfig},
      {"WritePciConfig", Service::WritePciConfig},
      {"Delay", Service::Delay},
      {"GetRomAddress", Service::GetRomAddress},
      {"GetLockRegisterAddress", Service::GetLockRegisterAddress},
      {"ShowPhase", Service::ShowPhase},
      {"GetScratchArea", Service::GetScratchArea},
  };
  for (const auto& [name, number] : services) {
    ASSERT_TRUE(d.count(name)) << name;
    EXPECT_EQ(d.at(name), static_cast<long>(number)) << name;
  }
  // The delay indexes name the table's lengths in microseconds.
  const std::map<std::string, unsigned> delays = {
      {"DELAY_30US", 30},  {"DELAY_121US", 121},  {"DELAY_211US", 211}, {"DELAY_1MS", 1030},
      {"DELAY_2MS", 2020}, {"DELAY_10MS", 10100}, {"DELAY_20MS", 20100}};
  for (const auto& [name, us] : delays) {
    ASSERT_TRUE(d.count(name)) << name;
    const double lengthUs = kDelayTable.at(static_cast<size_t>(d.at(name))) * 30.18;
    EXPECT_NEAR(lengthUs, us, us * 0.02 + 1) << name;
  }
}

TEST(IncludeNames, UpdateStatusesMatchTheFlashSkeleton) {
  const auto d = Defines("flash.inc");
  const std::map<std::string, UpdateStatus> statuses = {
      {"UPDATE_DONE", UpdateStatus::Done},
      {"UPDATE_PROGRAM_FAILED", UpdateStatus::ProgramFailed},
      {"UPDATE_ERASE_FAILED", UpdateStatus::EraseFailed},
      {"UPDATE_BOOT_BLOCK_LOCKED", UpdateStatus::BootBlockLocked},
  };
  for (const auto& [name, status] : statuses) {
    ASSERT_TRUE(d.count(name)) << name;
    EXPECT_EQ(d.at(name), static_cast<long>(status)) << name;
  }
}

// NASM NAME_WITH_PARTS is C++ kNameWithParts.
std::string CppName(const std::string& nasm) {
  std::string out = "k";
  bool upper = true;
  for (char c : nasm) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    upper = false;
  }
  return out;
}

TEST(IncludeNames, ChipsetRegistersMatchTheBoards) {
  using namespace sim::regs;
  const std::map<std::string, long> cpp = {
      {"kXbcs", kXbcs},
      {"kXbcsExtBios", kXbcsExtBios},
      {"kXbcsLowerBios", kXbcsLowerBios},
      {"kXbcsBioscsWe", kXbcsBioscsWe},
      {"kPiix4Pmba", kPiix4Pmba},
      {"kIchPmbase", kIchPmbase},
      {"kBiosCntl", kBiosCntl},
      {"kBiosCntlBioswe", kBiosCntlBioswe},
      {"kFwhDecEn1", kFwhDecEn1},
      {"kViaIsaCtl", kViaIsaCtl},
      {"kViaRomWrite", kViaRomWrite},
      {"kViaRomDecode", kViaRomDecode},
      {"kViaResetCtl", kViaResetCtl},
      {"kViaPmBase", kViaPmBase},
      {"kVt8233RomWrite", kVt8233RomWrite},
      {"kVt8233ResetCtl", kVt8233ResetCtl},
      {"kVt8233PmBase", kVt8233PmBase},
      {"kAmd766PmBase", kAmd766PmBase},
      {"kAliRomCtl", kAliRomCtl},
      {"kAliResetCtl", kAliResetCtl},
      {"kSisBiosCtl", kSisBiosCtl},
      {"kSisRomWe", kSisRomWe},
      {"kSis530We", kSis530We},
      {"kSis530Wp", kSis530Wp},
      {"kSis730We", kSis730We},
      {"kSis730Wp", kSis730Wp},
      {"kSis530PmBase", kSis530PmBase},
      {"kSis730PmBase", kSis730PmBase},
      {"kSis530Reset", kSis530Reset},
      {"kSis730Reset", kSis730Reset},
      {"kSioIndex", kSioIndex},
      {"kSioData", kSioData},
      {"kSioEnterKey", kSioEnterKey},
      {"kSioExitKey", kSioExitKey},
      {"kSioCr24", kSioCr24},
      {"kSioCr24Rom", kSioCr24Rom},
      {"kOsb4RomCtl", kOsb4RomCtl},
      {"kOsb4RomWe", kOsb4RomWe},
      {"kOsb4RomDecode", kOsb4RomDecode},
      {"kOsb4RomExt", kOsb4RomExt},
  };
  const auto nasm = Defines("chipset_regs.inc");
  size_t matched = 0;
  for (const auto& [name, value] : nasm) {
    const auto it = cpp.find(CppName(name));
    if (it == cpp.end()) continue;
    ++matched;
    EXPECT_EQ(value, it->second) << name << " / " << it->first;
  }
  EXPECT_EQ(matched, cpp.size()) << "a register named on the C++ side is missing in the include";
}

}  // namespace
}  // namespace vortline::modules
