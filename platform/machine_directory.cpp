// Machine directories: machine.json and the binary files beside it.
#include "platform/machine_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace vortline::platform {
namespace {

using Json = nlohmann::json;

std::string SystemError() {
  return std::strerror(errno);
}

// A file name inside the machine directory: plain names only, so a machine.json cannot make
// the program read or replace files elsewhere.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

bool ReadSizedFile(const std::string& directory, const std::string& name, uint32_t expected,
                   std::vector<uint8_t>& bytes, std::string& error) {
  const std::string path = directory + "/" + name;
  if (!ReadWholeFile(path, bytes, error)) return false;
  if (expected != 0 && bytes.size() != expected) {
    error = path + ": holds " + std::to_string(bytes.size()) + " bytes, expected " +
            std::to_string(expected);
    return false;
  }
  return true;
}

bool ReadString(const Json& object, const char* key, std::string& out, const std::string& where,
                std::string& error, bool required) {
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
  if (!object.contains(key)) return true;
  if (!object[key].is_boolean()) {
    error = where + ": \"" + key + "\" must be true or false";
    return false;
  }
  out = object[key].get<bool>();
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = path + ": cannot be read (" + SystemError() + ")";
    return false;
  }
  bytes.clear();
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = path + ": read error";
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": cannot be written (" + SystemError() + ")";
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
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

bool ReadMachineDirectory(const std::string& directory, MachineDescription& out,
                          std::string& error) {
  out = MachineDescription{};
  out.directory = directory;
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = directory + ": no such machine directory";
    return false;
  }
  const std::string jsonPath = directory + "/machine.json";
  std::vector<uint8_t> text;
  if (!ReadWholeFile(jsonPath, text, error)) return false;
  const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = jsonPath + ": not valid JSON (expected an object)";
    return false;
  }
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
  for (const std::string* name : {&out.biosSegmentFile, &out.cmosFile}) {
    if (!PlainFileName(*name)) {
      error = jsonPath + ": \"" + *name + "\" must be a plain file name inside the directory";
      return false;
    }
  }
  for (const MachinePart& part : out.parts) {
    if (!PlainFileName(part.file)) {
      error = jsonPath + ": \"" + part.file + "\" must be a plain file name inside the directory";
      return false;
    }
  }
  if (!ReadSizedFile(directory, out.biosSegmentFile, kBiosSegmentSizeBytes, out.biosSegment,
                     error) ||
      !ReadSizedFile(directory, out.cmosFile, kCmosSizeBytes, out.cmos, error)) {
    return false;
  }
  for (MachinePart& part : out.parts) {
    if (!ReadSizedFile(directory, part.file, 0, part.contents, error)) return false;
  }
  return true;
}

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
    if (part.contents.size() != size) {
      error = directory + "/" + part.file + ": holds " + std::to_string(part.contents.size()) +
              " bytes, but a " + part.name + " holds " + std::to_string(size);
      return false;
    }
  }
  return true;
}

bool WriteMachineDirectory(const MachineDescription& machine, std::string& error) {
  if (::mkdir(machine.directory.c_str(), 0755) != 0 && errno != EEXIST) {
    error = machine.directory + ": cannot be created (" + SystemError() + ")";
    return false;
  }
  Json json;
  json["format"] = kMachineFormat;
  json["board"] = machine.board;
  json["parts"] = Json::array();
  for (const MachinePart& part : machine.parts) {
    json["parts"].push_back({{"name", part.name}, {"file", part.file}, {"faults", part.faults}});
  }
  json["biosSegment"] = machine.biosSegmentFile;
  json["cmos"] = machine.cmosFile;
  json["options"] = {{"refuseMappings", machine.options.refuseMappings},
                     {"allocationFails", machine.options.allocationFails},
                     {"rpAt12V", machine.options.rpAt12V}};
  const std::string text = json.dump(2) + "\n";
  const std::string& d = machine.directory;
  return WriteFileAtomically(d + "/" + machine.biosSegmentFile, machine.biosSegment, error) &&
         SaveMachineState(machine, error) &&
         WriteFileAtomically(d + "/machine.json", std::vector<uint8_t>(text.begin(), text.end()),
                             error);
}

bool SaveMachineState(const MachineDescription& machine, std::string& error) {
  for (const MachinePart& part : machine.parts) {
    if (!WriteFileAtomically(machine.directory + "/" + part.file, part.contents, error)) {
      return false;
    }
  }
  return WriteFileAtomically(machine.directory + "/" + machine.cmosFile, machine.cmos, error);
}

std::string DefaultMachineDirectory() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
    return std::string(state) + "/vortline/machine";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/state/vortline/machine";
  }
  return {};
}

}  // namespace vortline::platform
