// Runs the built programs (vortline, vortline-machine, vortline-fixture) the way users do, for
// end-to-end tests: a scratch directory as the current directory, standard input from
// /dev/null, the exact bytes of standard output and standard error, and the exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace vortline::testing {

struct ProgramOutcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

inline std::filesystem::path BuildDirectory() {
  const char* dir = std::getenv("VORTLINE_BUILD_DIR");
  return dir != nullptr ? std::filesystem::absolute(dir) : std::filesystem::path();
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `program` (a name in the build directory or a path) in `workDirectory` with `env` added
// to the environment (VORTLINE_KEYS and VORTLINE_TRACE only when given; the console charset is
// code page 437 and XDG_STATE_HOME the work directory's .state unless `env` names others).
inline ProgramOutcome RunProgram(const std::filesystem::path& workDirectory,
                                 const std::string& program, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env = {}) {
  const std::filesystem::path path = program.find('/') == std::string::npos
                                         ? BuildDirectory() / program
                                         : std::filesystem::path(program);
  const std::filesystem::path outFile = workDirectory / ".stdout";
  const std::filesystem::path errFile = workDirectory / ".stderr";
  std::vector<std::string> strings{path.string()};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("VORTLINE_KEYS");
    unsetenv("VORTLINE_TRACE");
    setenv("VORTLINE_CHARSET", "cp437", 1);  // the exact bytes the program prints
    // Backups of the old ROM (and a default machine) go to the work directory, never to the
    // user's own state directory.
    const std::string state = (workDirectory / ".state").string();
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(workDirectory.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(child, &raw, 0);
  ProgramOutcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  outcome.out = ReadWholeFile(outFile);
  outcome.err = ReadWholeFile(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  return outcome;
}

}  // namespace vortline::testing
