// The build command: NASM to a scratch file beside the output, the image checked, "$FMF" put in
// its link field, then the scratch file renamed over the output, so a failed build leaves no
// output and an older module file is replaced only by a sound one.
#include "tools/module/build_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "modules/collection_layout.h"
#include "platform/console/diagnostics.h"
#include "platform/machine/trace_file.h"
#include "tools/arguments.h"
#include "tools/module/exit_status.h"
#include "tools/module/module_image_check.h"

extern char** environ;

namespace vortline::tools {
namespace {

int Fail(int status, const std::string& message) {
  platform::Diagnose(message);
  return status;
}

// Runs NASM on `source`; its messages (each naming the source line) go to standard error as
// they are. False when it could not be started or did not assemble.
bool Assemble(const std::string& nasm, const std::string& source, const std::string& output,
              const std::vector<std::string>& includes, const std::vector<std::string>& defines,
              std::string& error) {
  std::vector<std::string> strings{nasm, "-f", "bin", "-w+error"};
  for (const std::string& d : defines) strings.push_back("-D" + d);
  for (const std::string& dir : includes) {
    strings.push_back("-I");
    strings.push_back(dir.empty() || dir.back() == '/' ? dir : dir + "/");
  }
  strings.insert(strings.end(), {"-o", output, source});
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned =
      nasm.find('/') == std::string::npos
          ? posix_spawnp(&child, nasm.c_str(), nullptr, nullptr, argv.data(), environ)
          : posix_spawn(&child, nasm.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    error = nasm + ": cannot be started (" + std::strerror(spawned) + ")";
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = source + ": does not assemble";
    return false;
  }
  return true;
}

// The line of `source` that a problem of the image belongs to: the label of an entry routine
// where the source defines it, else the header macro's line; 0 when neither is found.
int SourceLineOf(const std::string& source, ImageProblemSite site) {
  std::ifstream in(source);
  const std::regex header(R"(^\s*(FLASH_MODULE|CHIPSET_MODULE|MODULE_HEADER)\b)");
  const std::regex label(site == ImageProblemSite::EntryA   ? R"(^\s*entryA\b)"
                         : site == ImageProblemSite::EntryB ? R"(^\s*entryB\b)"
                                                            : R"($^)");
  std::string line;
  int number = 0, headerLine = 0;
  while (std::getline(in, line)) {
    ++number;
    if (std::regex_search(line, label)) return number;
    if (headerLine == 0 && std::regex_search(line, header)) headerLine = number;
  }
  return headerLine;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteBytes(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// The mode a newly created file gets: 0666 under the user's umask (mkstemp makes 0600).
mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// An installed vortline-module (PREFIX/bin) uses the SDK installed with it
// (PREFIX/share/vortline/sdk); one in its build folder uses the source tree's.
std::string SdkIncludeDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed =
        (self.parent_path() / VORTLINE_SDK_INSTALLED_RELATIVE).lexically_normal();
    if (std::filesystem::is_regular_file(installed / "module.inc", error)) {
      return installed.string() + "/";
    }
  }
  return VORTLINE_SDK_INCLUDE_DIR;
}
std::string DefaultNasm() {
  return VORTLINE_NASM;
}

int BuildCommand(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  std::string error;
  if (!ParseArguments(args,
                      {{"o", true},
                       {"output", true},
                       {"include", true, true},
                       {"define", true, true},
                       {"nasm", true}},
                      parsed, error)) {
    return Fail(kExitUsage, "build: " + error);
  }
  if (parsed.Positional().size() != 1) {
    return Fail(kExitUsage, "build: usage: build SRC.asm -o X.FMF (see --help)");
  }
  const std::string source = parsed.Positional()[0];
  const std::optional<std::string> output =
      parsed.Has("o") ? parsed.Value("o") : parsed.Value("output");
  if (!output || output->empty()) return Fail(kExitUsage, "build: -o X.FMF names the module file");
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Fail(kExitFile, source + ": no such source file");
  }
  // The module file never replaces the source it is built from (or another name of it).
  if (platform::GuardedFiles inputs{{source}, {}}; !platform::CheckWrittenPath(
          *output, "build: -o " + *output, "the module file", inputs, error)) {
    return Fail(kExitUsage, error);
  }
  std::vector<std::string> includes = parsed.Values("include");
  includes.push_back(SdkIncludeDirectory());

  // The scratch file sits beside the output so the final rename stays on one file system.
  std::string scratch = *output + ".XXXXXX";
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0)
    return Fail(kExitFile, *output + ": cannot be written (" + std::strerror(errno) + ")");
  const auto drop = [&](int status, const std::string& message) {
    ::close(fd);
    ::unlink(scratch.c_str());
    return message.empty() ? status : Fail(status, message);
  };
  if (!Assemble(parsed.Value("nasm").value_or(DefaultNasm()), source, scratch, includes,
                parsed.Values("define"), error)) {
    return drop(
        error.find("cannot be started") != std::string::npos ? kExitFile : kExitModuleFailed,
        error);
  }
  std::vector<uint8_t> image;
  if (!ReadBytes(scratch, image)) return drop(kExitFile, scratch + ": cannot be read back");
  if (const ImageProblem p = CheckModuleImage(image); !p.Sound()) {
    const int line = SourceLineOf(source, p.site);
    platform::DiagnoseUnprefixed(source + ":" + std::to_string(line) + ": error: " + p.what);
    return drop(kExitModuleFailed, "");
  }
  std::memcpy(image.data() + modules::module_offsets::kLink, "$FMF", 4);
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !WriteBytes(fd, image) ||
      ::fchmod(fd, CreationMode()) != 0) {
    return drop(kExitFile, *output + ": cannot be written (" + std::strerror(errno) + ")");
  }
  ::close(fd);
  if (::rename(scratch.c_str(), output->c_str()) != 0) {
    ::unlink(scratch.c_str());
    return Fail(kExitFile, *output + ": cannot be written (" + std::strerror(errno) + ")");
  }
  return kExitOk;
}

}  // namespace vortline::tools
