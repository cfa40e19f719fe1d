// Insert, delete and export of modules over the collection block.
#include "modules/store/module_edits.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "modules/store/collection_check.h"
#include "platform/machine/file_open.h"

namespace vortline::modules {
namespace {

namespace mo = module_offsets;

constexpr uint8_t kModuleFileMark[4] = {'$', 'F', 'M', 'F'};
// The last byte of each name field; a module file's names are cut to 13 characters there.
constexpr uint32_t kBrandNameEnd = mo::kBrandName + kModuleNameSizeBytes - 1;
constexpr uint32_t kCodeNameEnd = mo::kCodeName + kModuleNameSizeBytes - 1;

StoreResult Refused(StoreStatus status, std::string detail = {}) {
  return StoreResult{status, std::move(detail)};
}

// The modules of the chain, in order, when the header counts any. False when the chain leaves
// the block or holds a module smaller than its header: no edit moves bytes of such a chain.
bool ReadChain(CollectionBytes block, uint16_t moduleCount, std::vector<WalkedModule>& chain) {
  chain.clear();
  if (moduleCount == 0) return true;
  bool whole = true;
  WalkCollection(block, [&](const WalkedModule& m) {
    if (m.header.moduleSize < kModuleHeaderSizeBytes ||
        m.offset + m.header.moduleSize > kCollectionSizeBytes) {
      whole = false;
      return false;
    }
    chain.push_back(m);
    return true;
  });
  // A walk that ran into the end of the block with a link still set did not find the chain end.
  return whole && !chain.empty() && chain.back().header.link == 0;
}

uint32_t ChainEnd(const std::vector<WalkedModule>& chain) {
  if (chain.empty()) return kCollectionHeaderSizeBytes;
  return chain.back().offset + chain.back().header.moduleSize;
}

void SetLink(CollectionBlock block, uint32_t moduleOffset, uint32_t link) {
  StoreU32(block.data() + moduleOffset + mo::kLink, link);
}

void CountModule(CollectionHeader& header, uint16_t kind, int change) {
  uint16_t* count = nullptr;
  if (kind == static_cast<uint16_t>(ModuleKind::ChipsetModule)) count = &header.chipsetCount;
  if (kind == static_cast<uint16_t>(ModuleKind::FlashModule)) count = &header.flashCount;
  if (count != nullptr && (change > 0 || *count > 0))
    *count = static_cast<uint16_t>(*count + change);
}

std::string ChainProblem() {
  return "the module chain runs outside the collection block";
}

}  // namespace

StoreResult InsertModule(CollectionBlock block, CollectionHeader& header, uint16_t index,
                         const std::string& path) {
  std::unique_ptr<uint8_t[]> holding(new (std::nothrow) uint8_t[kCollectionSizeBytes]);
  // One byte more than a module file may hold, so that a longer file shows in the count; zeroed,
  // so that a file shorter than a header reads as one padded with zeros.
  std::unique_ptr<uint8_t[]> file(new (std::nothrow) uint8_t[kModuleFileLimitBytes + 1]());
  if (!holding || !file) return Refused(StoreStatus::OutOfMemory);

  std::string cause;
  std::FILE* stream = platform::OpenForReading(path.c_str(), cause);  // bounded read below
  if (stream == nullptr) {
    return Refused(StoreStatus::FileNotFound,
                   platform::RefusedFileText("read the module file", path, cause));
  }
  const size_t length = std::fread(file.get(), 1, kModuleFileLimitBytes + 1, stream);
  const bool readFailed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (readFailed) return Refused(StoreStatus::FileIo, "cannot read " + path);

  uint8_t* const module = file.get();
  module[kBrandNameEnd] = 0;
  module[kCodeNameEnd] = 0;
  const ModuleHeader h = ReadModuleHeader(module);
  const uint32_t size = h.moduleSize;
  if (std::memcmp(module, kModuleFileMark, sizeof kModuleFileMark) != 0) {
    return Refused(StoreStatus::ModuleFormat);
  }
  if (length != size) {
    const std::string held = length > kModuleFileLimitBytes
                                 ? "more than " + std::to_string(kModuleFileLimitBytes)
                                 : std::to_string(length);
    return Refused(StoreStatus::ModuleSize,
                   path + " holds " + held + " bytes; its module size is " + std::to_string(size));
  }
  if (size < kModuleHeaderSizeBytes) {
    return Refused(StoreStatus::ModuleTooSmall, "module size " + std::to_string(size) +
                                                    " is smaller than the 60-byte module header");
  }
  if (h.moduleKind > static_cast<uint16_t>(ModuleKind::FlashModule)) {
    return Refused(StoreStatus::ModuleId);
  }
  // What list and run refuse to call is not taken into the collection either: detection would
  // run it.
  if (const std::string why = EntryProblem(h); !why.empty()) {
    return Refused(StoreStatus::ModuleFormat, path + ": " + why);
  }

  std::vector<WalkedModule> chain;
  if (!ReadChain(block, header.moduleCount, chain)) {
    return Refused(StoreStatus::CollectionDamaged, ChainProblem());
  }
  if (index > header.moduleCount || index > chain.size()) {
    return Refused(StoreStatus::NoSuchModule,
                   "position " + std::to_string(index) + " is past the end of the chain");
  }
  const uint32_t end = ChainEnd(chain);
  const uint32_t freeBytes = kCollectionSizeBytes - end;
  if (size > freeBytes) {
    return Refused(StoreStatus::CollectionFull, "the module needs " + std::to_string(size) +
                                                    " bytes; the collection has " +
                                                    std::to_string(freeBytes) + " free");
  }

  // From here on nothing is refused.
  const uint32_t destination = index < chain.size() ? chain[index].offset : end;
  const uint32_t movedBytes = end - destination;
  std::memcpy(holding.get(), block.data() + destination, movedBytes);
  if (index > 0) SetLink(block, chain[index - 1].offset, chain[index - 1].offset);

  StoreU32(module + mo::kLink, 0);
  std::memcpy(block.data() + destination, module, size);
  if (movedBytes > 0) {
    SetLink(block, destination, destination);
    std::memcpy(block.data() + destination + size, holding.get(), movedBytes);
    for (size_t i = index; i + 1 < chain.size(); ++i) {
      const uint32_t moved = chain[i].offset + size;
      SetLink(block, moved, moved);
    }
  }
  header.moduleCount = static_cast<uint16_t>(header.moduleCount + 1);
  CountModule(header, h.moduleKind, +1);
  return {};
}

StoreResult DeleteModule(CollectionBlock block, CollectionHeader& header, uint16_t index) {
  std::vector<WalkedModule> chain;
  if (!ReadChain(block, header.moduleCount, chain)) {
    return Refused(StoreStatus::CollectionDamaged, ChainProblem());
  }
  if (index >= header.moduleCount || index >= chain.size()) {
    return Refused(StoreStatus::NoSuchModule,
                   "there is no module at position " + std::to_string(index));
  }
  const WalkedModule gone = chain[index];
  const uint32_t size = gone.header.moduleSize;
  if (size_t{index} + 1 == chain.size()) {
    if (index > 0) {
      SetLink(block, chain[index - 1].offset, 0);
    } else {
      std::memset(block.data() + gone.offset, 0, size);
    }
  } else {
    const uint32_t tail = chain[index + 1].offset;
    std::memmove(block.data() + gone.offset, block.data() + tail, ChainEnd(chain) - tail);
    for (size_t i = index + 1; i + 1 < chain.size(); ++i) {
      const uint32_t moved = chain[i].offset - size;
      SetLink(block, moved, moved);
    }
  }
  CountModule(header, gone.header.moduleKind, -1);
  header.moduleCount = static_cast<uint16_t>(header.moduleCount - 1);
  return {};
}

bool ExportTargetExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

StoreResult ExtractModule(CollectionBytes block, const CollectionHeader& header, uint16_t index,
                          const std::string& path) {
  const std::optional<WalkedModule> found =
      index < header.moduleCount ? FindModule(block, index) : std::nullopt;
  if (!found) {
    return Refused(StoreStatus::NoSuchModule,
                   "there is no module at position " + std::to_string(index));
  }
  const uint32_t size = found->header.moduleSize;
  if (size < kModuleHeaderSizeBytes || found->offset + size > kCollectionSizeBytes) {
    return Refused(StoreStatus::CollectionDamaged, ChainProblem());
  }
  std::vector<uint8_t> bytes(block.begin() + found->offset, block.begin() + found->offset + size);
  std::memcpy(bytes.data() + mo::kLink, kModuleFileMark, sizeof kModuleFileMark);

  // The name is the user's: a FIFO without a reader is refused at once instead of waiting.
  std::string cause;
  std::FILE* stream = platform::CreateForWriting(path.c_str(), cause);
  if (stream == nullptr) {
    return Refused(StoreStatus::FileCreation,
                   platform::RefusedFileText("create the module file", path, cause));
  }
  // Only a regular file is removed after a failed write; a device or pipe named as the target
  // is no partial file.
  struct stat status {};
  const bool regular = ::fstat(::fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stream);
  // A full disk may show only when the buffered bytes go out at the close.
  const bool closeFailed = std::fclose(stream) != 0;
  if (written != bytes.size() || closeFailed) {
    if (regular) std::remove(path.c_str());
    return Refused(StoreStatus::FileIo, "cannot write " + path);
  }
  return {};
}

}  // namespace vortline::modules
