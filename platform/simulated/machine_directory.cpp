// Machine directories: machine.json and the binary files beside it.
#include "platform/simulated/machine_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/machine/state_directory.h"
#include "platform/simulated/machine_commit.h"
#include "platform/simulated/machine_lock.h"

namespace vortline::platform {
namespace {

using Json = nlohmann::json;

// Reads errno at the moment of the call, so it has to run before any cleanup such as close or
// unlink, which may overwrite the value.
std::string SystemError() {
  return std::strerror(errno);
}

// A file name inside the machine directory: plain names only, so a machine.json cannot make
// the program read or replace files elsewhere.
bool PlainFileName(const std::string& name) {
  // With no slash and neither of the two dot names, directory + "/" + name stays an entry of that
  // directory. "a/b", ".." and "" are refused, while "..bin" passes because only the exact dot
  // names are special.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// What a file that is not a regular file is, for the one line that refuses it.
const char* FileKind(mode_t mode) {
  // Symlinks have no case here: the mode comes from fstat on a file opened through any link, so it
  // describes the target.
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "not a regular file";
}

// Joins a name to the directory as it stands, so the name must have passed CheckFileNames first.
// An expected size of 0 leaves only the upper limit in force.
bool ReadSizedFile(const std::string& directory, const std::string& name, uint32_t expected,
                   std::vector<uint8_t>& bytes, std::string& error) {
  return ReadRegularFile(directory + "/" + name, expected, kMaxMachineFileBytes, bytes, error);
}

// Names of the machine's files: plain, not the directory's own, and each used once, so that
// one save cannot write a file twice.
bool CheckFileNames(const MachineDescription& m, const std::string& jsonPath, std::string& error) {
  // Both fixed names are included even when machine.json leaves them out, because their defaults
  // can collide with a part's file just as well: a part stored in "cmos.bin" is refused when
  // "cmos" is absent.
  std::vector<std::string> names = {m.biosSegmentFile, m.cmosFile};
  for (const MachinePart& part : m.parts) names.push_back(part.file);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (!PlainFileName(name)) {
      error = jsonPath + ": \"" + name + "\" must be a plain file name inside the directory";
      return false;
    }
    if (ReservedMachineFileName(name) || name == "machine.json") {
      error = jsonPath + ": \"" + name + "\" is a name the machine directory keeps for itself";
      return false;
    }
    // Comparing with the earlier names alone meets each pair once. If both parts name
    // "flash0.bin", the list is BIOS segment, CMOS, flash0.bin, flash0.bin, and the clash is found
    // at i = 3, j = 2.
    for (size_t j = 0; j < i; ++j) {
      if (names[j] == name) {
        error = jsonPath + ": \"" + name + "\" is named for two of the machine's files";
        return false;
      }
    }
  }
  return true;
}

bool ReadString(const Json& object, const char* key, std::string& out, const std::string& where,
                std::string& error, bool required) {
  // The presence test must come first, since operator[] on a const JSON object requires the key to
  // exist. A missing optional key leaves `out` untouched, which is how the defaults in
  // MachineDescription survive.
  if (!object.contains(key)) {
    if (!required) return true;
    error = where + ": missing \"" + key + "\"";
    return false;
  }
  if (!object[key].is_string()) {
    error = where + ": \"" + key + "\" must be a string";
    return false;
  }
  out = object[key].get<std::string>();
  return true;
}

bool ReadBool(const Json& object, const char* key, bool& out, const std::string& where,
              std::string& error) {
  // A missing key is no error and keeps the value the caller put in `out`. Numbers are not
  // converted: 0 or 1 in place of false or true is refused.
  if (!object.contains(key)) return true;
  if (!object[key].is_boolean()) {
    error = where + ": \"" + key + "\" must be true or false";
    return false;
  }
  out = object[key].get<bool>();
  return true;
}

}  // namespace

// Unlike ReadRegularFile, this asks neither the kind nor the size of the file beforehand, so the
// limit has to be enforced while reading. `bytes` is cleared once the file is open, and may hold a
// partial result after a failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                   size_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = path + ": cannot be read (" + SystemError() + ")";
    return false;
  }
  bytes.clear();
  uint8_t chunk[65536];
  size_t n = 0;
  // The test is <= so that a file of exactly `limit` bytes gets one more read to show that it
  // ends. With a limit of 1048576, sixteen full chunks reach it; a seventeenth read that returns
  // data makes the size exceed the limit and ends the loop. At most one chunk beyond the limit is
  // ever held.
  while (bytes.size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = path + ": read error";
    return false;
  }
  if (bytes.size() > limit) {
    error = path + ": holds more than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

bool ReadRegularFile(const std::string& path, uint32_t expected, uint32_t limit,
                     std::vector<uint8_t>& bytes, std::string& error) {
  // Without waiting: opening a FIFO for reading would otherwise block until a writer comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + ": cannot be read (" + SystemError() + ")";
    return false;
  }
  struct stat st {};
  // The open descriptor is examined, not the path, so the file that is checked is the same one
  // that is read even if the name is replaced in between.
  if (::fstat(fd, &st) != 0) {
    error = path + ": cannot be read (" + SystemError() + ")";
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": is " + FileKind(st.st_mode) + ", not a regular file";
    ::close(fd);
    return false;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  // Both size checks precede the allocation, so an oversized file costs no memory. When `expected`
  // is 0 an empty file passes and yields empty `bytes`; judging that is left to the caller.
  if (expected != 0 && size != expected) {
    error =
        path + ": holds " + std::to_string(size) + " bytes, expected " + std::to_string(expected);
    ::close(fd);
    return false;
  }
  if (size > limit) {
    error = path + ": holds " + std::to_string(size) + " bytes, more than the " +
            std::to_string(limit) + " it may hold";
    ::close(fd);
    return false;
  }
  const auto wanted = static_cast<size_t>(size);  // no more than the uint32_t limit
  bytes.assign(wanted, 0);
  size_t done = 0;
  while (done < wanted) {
    // pread may return fewer bytes than asked, so each round continues at offset `done`. A signal
    // repeats the round; an error or an early end of file leaves `done` short of `wanted`, which
    // is reported below, as when the file shrinks after fstat.
    const ssize_t n = ::pread(fd, bytes.data() + done, wanted - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != wanted) {
    error = path + ": read error";
    return false;
  }
  return true;
}

// The bytes go to a temporary file, are synced, and only then renamed over `path`, so a reader
// opening `path` finds the old contents or the complete new ones. Syncing before the rename keeps
// the name from pointing at data not yet flushed.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
  // Being beside the target keeps the rename within one directory, as rename cannot cross file
  // systems. The process number keeps two running processes from sharing a temporary file.
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": cannot be written (" + SystemError() + ")";
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept only part of the buffer, so the loop advances by what was taken and repeats
    // an interrupted call.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": cannot be written (" + SystemError() + ")";
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    error = path + ": cannot be written (" + SystemError() + ")";
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": cannot be replaced (" + SystemError() + ")";
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Checks run from the cheapest outwards: the directory, the JSON, the file names, then the binary
// files. On failure `out` may be partly filled and must not be used. Part sizes are left to
// LoadMachineDirectory, which knows the catalogue.
bool ReadMachineDirectory(const std::string& directory, MachineDescription& out,
                          std::string& error) {
  // Starting from a fresh description drops parts left from an earlier use of `out`, to which the
  // loop below would otherwise append, and restores the defaults for optional keys.
  out = MachineDescription{};
  out.directory = directory;
  if (std::string problem = MachineDirectoryProblem(directory); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  const std::string jsonPath = directory + "/machine.json";
  std::vector<uint8_t> text;
  if (!ReadRegularFile(jsonPath, 0, kMaxMachineFileBytes, text, error)) return false;
  // The last argument turns off exceptions: malformed text, an empty file included, gives a
  // discarded value that the next test catches.
  const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = jsonPath + ": not valid JSON (expected an object)";
    return false;
  }
  // The order of the tests matters: the key must exist before it is indexed, and be an integer
  // before get<int>, which throws on a string. A format of 1.0 is refused as a floating-point
  // number.
  if (!json.contains("format") || !json["format"].is_number_integer() ||
      json["format"].get<int>() != kMachineFormat) {
    error = jsonPath + ": \"format\" must be " + std::to_string(kMachineFormat);
    return false;
  }
  if (!ReadString(json, "board", out.board, jsonPath, error, true) ||
      !ReadString(json, "biosSegment", out.biosSegmentFile, jsonPath, error, false) ||
      !ReadString(json, "cmos", out.cmosFile, jsonPath, error, false)) {
    return false;
  }
  if (!json.contains("parts") || !json["parts"].is_array() || json["parts"].empty() ||
      json["parts"].size() > kMaxFlashParts) {
    error = jsonPath + ": \"parts\" must list one or two flash parts";
    return false;
  }
  for (const Json& p : json["parts"]) {
    MachinePart part;
    if (!p.is_object()) {
      error = jsonPath + ": each entry of \"parts\" must be an object";
      return false;
    }
    if (!ReadString(p, "name", part.name, jsonPath, error, true) ||
        !ReadString(p, "file", part.file, jsonPath, error, true)) {
      return false;
    }
    if (p.contains("faults")) {
      if (!p["faults"].is_array()) {
        error = jsonPath + ": \"faults\" must be a list of fault descriptions";
        return false;
      }
      for (const Json& f : p["faults"]) {
        if (!f.is_string()) {
          error = jsonPath + ": each fault must be a string";
          return false;
        }
        part.faults.push_back(f.get<std::string>());
      }
    }
    // Absent means no lockouts, which matches MachineJson leaving the key out when the list is
    // empty.
    if (p.contains("lockouts")) {
      if (!p["lockouts"].is_array()) {
        error = jsonPath + ": \"lockouts\" must be a list of \"lower\" and \"upper\"";
        return false;
      }
      for (const Json& l : p["lockouts"]) {
        if (!l.is_string() ||
            (l.get<std::string>() != "lower" && l.get<std::string>() != "upper")) {
          error = jsonPath + ": each lockout must be \"lower\" or \"upper\"";
          return false;
        }
        part.lockouts.push_back(l.get<std::string>());
      }
    }
    out.parts.push_back(std::move(part));
  }
  if (json.contains("options")) {
    const Json& o = json["options"];
    if (!o.is_object()) {
      error = jsonPath + ": \"options\" must be an object";
      return false;
    }
    if (!ReadBool(o, "refuseMappings", out.options.refuseMappings, jsonPath, error) ||
        !ReadBool(o, "allocationFails", out.options.allocationFails, jsonPath, error) ||
        !ReadBool(o, "rpAt12V", out.options.rpAt12V, jsonPath, error)) {
      return false;
    }
  }
  // Must precede the reads below, as these build paths straight from the names in machine.json.
  if (!CheckFileNames(out, jsonPath, error)) return false;
  if (!ReadSizedFile(directory, out.biosSegmentFile, kBiosSegmentSizeBytes, out.biosSegment,
                     error) ||
      !ReadSizedFile(directory, out.cmosFile, kCmosSizeBytes, out.cmos, error)) {
    return false;
  }
  for (MachinePart& part : out.parts) {
    // No exact size is known here, so 0 is passed and any size up to kMaxMachineFileBytes is
    // accepted.
    if (!ReadSizedFile(directory, part.file, 0, part.contents, error)) return false;
  }
  return true;
}

// Adds to ReadMachineDirectory the checks that need a catalogue, supplied as callbacks. Both are
// called without a test for emptiness, so they must be set.
bool LoadMachineDirectory(const std::string& directory, MachineDescription& out, std::string& error,
                          const std::function<uint32_t(const std::string&)>& partSize,
                          const std::function<bool(const std::string&)>& boardKnown) {
  if (!ReadMachineDirectory(directory, out, error)) return false;
  const std::string jsonPath = directory + "/machine.json";
  if (!boardKnown(out.board)) {
    error = jsonPath + ": unknown board \"" + out.board + "\"";
    return false;
  }
  for (const MachinePart& part : out.parts) {
    const uint32_t size = partSize(part.name);
    if (size == 0) {
      error = jsonPath + ": unknown flash part \"" + part.name + "\"";
      return false;
    }
    // A size of 0 has already been taken as an unknown part, so an empty file cannot match by
    // accident. If partSize gives 262144 and the file holds 131072, the load fails and the line
    // names both numbers.
    if (part.contents.size() != size) {
      error = directory + "/" + part.file + ": holds " + std::to_string(part.contents.size()) +
              " bytes, but a " + part.name + " holds " + std::to_string(size);
      return false;
    }
  }
  return true;
}

// Produces what ReadMachineDirectory accepts, so the two must change together. The directory and
// the binary contents are not part of the text.
std::vector<uint8_t> MachineJson(const MachineDescription& machine) {
  Json json;
  json["format"] = kMachineFormat;
  json["board"] = machine.board;
  json["parts"] = Json::array();
  for (const MachinePart& part : machine.parts) {
    Json entry = {{"name", part.name}, {"file", part.file}, {"faults", part.faults}};
    if (!part.lockouts.empty()) entry["lockouts"] = part.lockouts;
    json["parts"].push_back(std::move(entry));
  }
  json["biosSegment"] = machine.biosSegmentFile;
  json["cmos"] = machine.cmosFile;
  json["options"] = {{"refuseMappings", machine.options.refuseMappings},
                     {"allocationFails", machine.options.allocationFails},
                     {"rpAt12V", machine.options.rpAt12V}};
  const std::string text = json.dump(2) + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool WriteMachineDirectory(const MachineDescription& machine, std::string& error) {
  // Creates one level only, so the parent must exist. An existing path is accepted, which lets the
  // same call rewrite a machine.
  if (::mkdir(machine.directory.c_str(), 0755) != 0 && errno != EEXIST) {
    error = machine.directory + ": cannot be created (" + SystemError() + ")";
    return false;
  }
  // MachineFile holds a pointer to its bytes, so this vector must stay alive and unchanged until
  // CommitMachineFiles returns.
  const std::vector<uint8_t> jsonBytes = MachineJson(machine);
  std::vector<MachineFile> files = {{machine.biosSegmentFile, &machine.biosSegment},
                                    {machine.cmosFile, &machine.cmos}};
  for (const MachinePart& part : machine.parts) files.push_back({part.file, &part.contents});
  files.push_back({"machine.json", &jsonBytes});
  return CommitMachineFiles(machine.directory, files, error);
}

bool SaveMachineState(const MachineDescription& machine, std::string& error) {
  // The BIOS segment and machine.json are left out, so a changed fault, lockout or option does not
  // reach the disk through this call; that takes WriteMachineDirectory.
  std::vector<MachineFile> files = {{machine.cmosFile, &machine.cmos}};
  for (const MachinePart& part : machine.parts) files.push_back({part.file, &part.contents});
  return CommitMachineFiles(machine.directory, files, error);
}

std::string DefaultMachineDirectory() {
  const std::string state = StateDirectory();
  // An empty state directory is passed on as empty; appending to it would give "/machine" at the
  // root of the file system.
  return state.empty() ? state : state + "/machine";
}

}  // namespace vortline::platform
