// The store commands: the program file's collection block loaded into an aligned copy, the
// store's own operations (modules/store/) applied to it, and the block written back by the
// store's rewrite. A block that fails the store's soundness checks is not edited.
#include "tools/module/store_commands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "modules/collection.h"
#include "modules/store/collection_check.h"
#include "modules/store/module_edits.h"
#include "modules/store/program_file.h"
#include "modules/store/program_rewrite.h"
#include "platform/console/diagnostics.h"
#include "platform/text/upper_case.h"
#include "run/messages.h"
#include "tools/arguments.h"
#include "tools/module/exit_status.h"

namespace vortline::tools {
namespace {

using modules::kCollectionSizeBytes;

int Fail(int status, const std::string& message) {
  platform::Diagnose(message);
  return status;
}

// A refusal of the store, in the program's words (the message table's error text) and with the
// store's explanation behind it.
int Refused(const std::string& command, const modules::StoreResult& result) {
  const uint8_t number = modules::StoreErrorNumber(result.status);
  std::string text =
      std::string(command) + ": " + run::ErrorText(static_cast<run::ErrorCode>(number));
  if (!result.detail.empty()) text += " (" + result.detail + ")";
  const bool fileProblem = result.status == modules::StoreStatus::ProgramFile ||
                           result.status == modules::StoreStatus::CollectionChanged ||
                           result.status == modules::StoreStatus::FileNotFound ||
                           result.status == modules::StoreStatus::FileCreation ||
                           result.status == modules::StoreStatus::FileIo;
  return Fail(fileProblem ? kExitFile : kExitModuleFailed, text);
}

// The collection block of a program file, in memory aligned as the program keeps it.
class ProgramCollection {
 public:
  // Loads the block of `path`; on failure returns the exit status and has said why.
  int Load(const std::string& command, const std::string& path, bool mustBeSound) {
    path_ = path;
    std::vector<uint8_t> file;
    if (const modules::StoreResult r = modules::ReadProgramFile(path, file); !r.Done()) {
      return Refused(command, r);
    }
    const size_t at = modules::FindSignature(file, modules::CollectionSignature());
    if (at == modules::kSignatureNotFound || at + kCollectionSizeBytes > file.size()) {
      return Fail(kExitFile, command + ": " + path + " holds no module collection");
    }
    std::copy_n(file.begin() + static_cast<long>(at), kCollectionSizeBytes, block_->begin());
    fileOffset_ = at;
    loaded_.emplace(Bytes());
    std::string problem;
    if (!modules::CheckCollectionBlock(Bytes(), problem)) {
      if (mustBeSound) return Fail(kExitModuleFailed, command + ": " + path + ": " + problem);
      damaged_ = true;
      platform::Diagnose(command + ": " + path + ": " + problem);
    }
    header_ = modules::ReadCollectionHeader(block_->data());
    return kExitOk;
  }

  // Puts the working header over the block's and rewrites the program file.
  int Save(const std::string& command) {
    modules::WriteCollectionHeader(block_->data(), header_);
    const modules::StoreResult r =
        modules::SaveCollection(Bytes(), modules::SaveMode::SaveWhole, path_, *loaded_);
    return r.Done() ? kExitOk : Refused(command, r);
  }

  modules::CollectionBlock Block() {
    return modules::CollectionBlock(block_->data(), kCollectionSizeBytes);
  }
  modules::CollectionBytes Bytes() const {
    return modules::CollectionBytes(block_->data(), kCollectionSizeBytes);
  }
  modules::CollectionHeader& Header() { return header_; }
  size_t FileOffset() const { return fileOffset_; }
  // Whether the block failed the soundness checks (said on stderr at the load).
  bool Damaged() const { return damaged_; }

 private:
  struct alignas(4096) AlignedBlock : std::array<uint8_t, kCollectionSizeBytes> {};
  std::unique_ptr<AlignedBlock> block_ = std::make_unique<AlignedBlock>();
  modules::CollectionHeader header_;
  // The block as it was read: the save writes only while the file still holds it.
  std::optional<modules::LoadedCollection> loaded_;
  std::string path_;
  size_t fileOffset_ = 0;
  bool damaged_ = false;
};

// A chain index from the command line, or nothing when it is not a number.
std::optional<uint16_t> ParseIndex(const std::string& text) {
  char* end = nullptr;
  // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" is 16 and "010" is 8.
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // Empty text needs its own test, as it would otherwise parse as 0. "12x" fails because parsing
  // stops at the x. A leading minus is refused because strtoul would wrap the value, and a number
  // too large for strtoul comes back as its maximum, which the 0xFFFF limit catches.
  if (text.empty() || *end != '\0' || v > 0xFFFF || text[0] == '-') return std::nullopt;
  return static_cast<uint16_t>(v);
}

// On false the message is already printed and `status` holds the exit status to return; on true
// `status` is left as it was.
bool Parse(const std::string& command, const std::vector<std::string>& args,
           const std::vector<OptionRule>& rules, size_t positional, const char* usage,
           ParsedArguments& parsed, int& status) {
  std::string error;
  if (!ParseArguments(args, rules, parsed, error)) {
    status = Fail(kExitUsage, command + ": " + error);
    return false;
  }
  // The count must match exactly, so the commands can index the positional arguments without
  // checking again.
  if (parsed.Positional().size() != positional) {
    status = Fail(kExitUsage, command + ": usage: " + usage + " (see --help)");
    return false;
  }
  return true;
}

using text::UpperCased;

}  // namespace

int ListCommand(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  int status = kExitOk;
  if (!Parse("list", args, {}, 1, "list PROGRAM", parsed, status)) return status;
  ProgramCollection program;
  if (const int s = program.Load("list", parsed.Positional()[0], false); s != kExitOk) return s;
  const modules::CollectionHeader& h = program.Header();
  std::printf(
      "collection at file offset %zu: %u modules (%u chipset, %u flash part), "
      "switches 0x%08X\n",
      program.FileOffset(), h.moduleCount, h.chipsetCount, h.flashCount, h.savedSwitches);
  // The Module menu's row: kind, size, the two IDs (four hex digits for a chipset's PCI IDs,
  // two for a part's), brand, code name upper-cased.
  std::printf("%5s %7s  %-4s %5s %-6s %-6s %-14s %s\n", "index", "offset", "kind", "size", "vendor",
              "device", "brand", "code name");
  if (h.moduleCount != 0) {
    uint16_t index = 0;
    modules::WalkCollection(program.Bytes(), [&](const modules::WalkedModule& m) {
      const modules::ModuleHeader& mh = m.header;
      char vendor[8], device[8];
      std::snprintf(vendor, sizeof vendor, mh.IsChipset() ? "%04X" : "%02X", mh.vendorId);
      std::snprintf(device, sizeof device, mh.IsChipset() ? "%04X" : "%02X", mh.deviceId);
      std::printf("%5u %7u  %-4X %5u %-6s %-6s %-14s %s\n", index++, m.offset, mh.moduleKind,
                  mh.moduleSize, vendor, device, mh.Brand().c_str(), UpperCased(mh.Code()).c_str());
      return true;
    });
  }
  const uint32_t used = modules::CollectionSize(program.Bytes());
  std::printf("modules %u bytes, free %d of %u bytes\n", used,
              modules::CollectionFreeSpace(program.Bytes()), modules::kModuleAreaSizeBytes);
  // What could be read is listed; a damaged store still fails the command, for scripts.
  return program.Damaged() ? kExitModuleFailed : kExitOk;
}

int InsertCommand(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  int status = kExitOk;
  if (!Parse("insert", args, {{"at", true}}, 2, "insert PROGRAM X.FMF [--at N]", parsed, status)) {
    return status;
  }
  ProgramCollection program;
  if (const int s = program.Load("insert", parsed.Positional()[0], true); s != kExitOk) return s;
  uint16_t index = program.Header().moduleCount;
  if (const auto at = parsed.Value("at")) {
    const auto n = ParseIndex(*at);
    if (!n) return Fail(kExitUsage, "insert: --at " + *at + ": not a chain position");
    index = *n;
  }
  const modules::StoreResult r =
      modules::InsertModule(program.Block(), program.Header(), index, parsed.Positional()[1]);
  if (!r.Done()) return Refused("insert", r);
  if (const int s = program.Save("insert"); s != kExitOk) return s;
  const auto m = modules::FindModule(program.Bytes(), index);
  std::printf("inserted %s %s at index %u (offset %u); free %d bytes\n", m->header.Brand().c_str(),
              UpperCased(m->header.Code()).c_str(), index, m->offset,
              modules::CollectionFreeSpace(program.Bytes()));
  return kExitOk;
}

int DeleteCommand(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  int status = kExitOk;
  if (!Parse("delete", args, {}, 2, "delete PROGRAM N", parsed, status)) return status;
  ProgramCollection program;
  if (const int s = program.Load("delete", parsed.Positional()[0], true); s != kExitOk) return s;
  const auto index = ParseIndex(parsed.Positional()[1]);
  if (!index)
    return Fail(kExitUsage, "delete: " + parsed.Positional()[1] + ": not a chain position");
  // The Module menu deletes only while another module stays behind.
  if (program.Header().moduleCount < 2) {
    return Fail(kExitModuleFailed, "delete: the collection's only module is not deleted");
  }
  const auto m = modules::FindModule(program.Bytes(), *index);
  const modules::StoreResult r = modules::DeleteModule(program.Block(), program.Header(), *index);
  if (!r.Done()) return Refused("delete", r);
  if (const int s = program.Save("delete"); s != kExitOk) return s;
  std::printf("deleted %s %s from index %u; free %d bytes\n", m->header.Brand().c_str(),
              UpperCased(m->header.Code()).c_str(), *index,
              modules::CollectionFreeSpace(program.Bytes()));
  return kExitOk;
}

int ExtractCommand(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  int status = kExitOk;
  if (!Parse("extract", args, {{"force", false}}, 3, "extract PROGRAM N X.FMF [--force]", parsed,
             status)) {
    return status;
  }
  ProgramCollection program;
  if (const int s = program.Load("extract", parsed.Positional()[0], false); s != kExitOk) return s;
  const auto index = ParseIndex(parsed.Positional()[1]);
  if (!index)
    return Fail(kExitUsage, "extract: " + parsed.Positional()[1] + ": not a chain position");
  const std::string& file = parsed.Positional()[2];
  // Where the menu asks "The file is existing. Overwrite it ?", the command line wants --force.
  if (!parsed.Has("force") && modules::ExportTargetExists(file)) {
    return Fail(kExitFile, "extract: " + file + " exists (--force overwrites it)");
  }
  const modules::StoreResult r =
      modules::ExtractModule(program.Bytes(), program.Header(), *index, file);
  if (!r.Done()) return Refused("extract", r);
  std::printf("%s\n", run::MessageText(run::message::kModuleExtracted));
  return kExitOk;
}

}  // namespace vortline::tools
