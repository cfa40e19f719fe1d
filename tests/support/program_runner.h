// Runs the built programs (vortline, vortline-machine, vortline-module, vortline-fixture) the
// way users do, for end-to-end tests: a work directory as the current directory, standard
// input from /dev/null, the exact bytes of standard output and standard error, and the exit
// status. ProgramRun says everything a run differs in (machine, keys, display, charset, state
// directory, further variables); RunProgram is the short form for a name, arguments and
// variables, RunningProgram a run the test types into while it goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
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

// One run of a built program. Unless told otherwise: no VORTLINE_MACHINE (the default machine),
// no VORTLINE_KEYS, VORTLINE_TRACE or VORTLINE_DISPLAY, the console charset code page 437 (the
// exact bytes the program prints) and XDG_STATE_HOME the work directory's .state, so backups of
// the old ROM and a default machine never reach the user's own state directory.
class ProgramRun {
 public:
  // `program`: a name in the build directory or a path.
  explicit ProgramRun(std::string program = "vortline") : program_(std::move(program)) {}

  ProgramRun& Args(std::vector<std::string> args) {
    args_ = std::move(args);
    return *this;
  }
  ProgramRun& Machine(const std::filesystem::path& directory) {
    return Env("VORTLINE_MACHINE", directory.string());
  }
  ProgramRun& Keys(const std::string& keys) { return Env("VORTLINE_KEYS", keys); }
  ProgramRun& Display(const std::string& display) { return Env("VORTLINE_DISPLAY", display); }
  ProgramRun& Charset(const std::string& charset) { return Env("VORTLINE_CHARSET", charset); }
  ProgramRun& StateHome(const std::filesystem::path& directory) {
    return Env("XDG_STATE_HOME", directory.string());
  }
  // Sets `name` (an empty value is set as empty); the last word on a name counts.
  ProgramRun& Env(const std::string& name, const std::string& value) {
    env_[name] = value;
    return *this;
  }
  ProgramRun& Env(const std::map<std::string, std::string>& env) {
    for (const auto& [name, value] : env) env_[name] = value;
    return *this;
  }
  // Leaves `name` out of the program's environment.
  ProgramRun& Unset(const std::string& name) {
    env_[name] = std::nullopt;
    return *this;
  }
  // Standard output is a pipe that nobody reads: every write to it fails.
  ProgramRun& ClosedOutput() {
    closedOutput_ = true;
    return *this;
  }

  // The program's path: a name in the build directory, or the path given.
  std::filesystem::path Path() const {
    return program_.find('/') == std::string::npos ? BuildDirectory() / program_
                                                   : std::filesystem::path(program_);
  }

  // In a child just forked for the run: its environment and its current directory; the
  // standard streams are the caller's to set. Ends the child with 126 when the directory cannot
  // be entered.
  void EnterChild(const std::filesystem::path& workDirectory) const {
    for (const char* name :
         {"VORTLINE_MACHINE", "VORTLINE_KEYS", "VORTLINE_TRACE", "VORTLINE_DISPLAY"}) {
      unsetenv(name);
    }
    setenv("VORTLINE_CHARSET", "cp437", 1);
    setenv("XDG_STATE_HOME", (workDirectory / ".state").c_str(), 1);
    for (const auto& [name, value] : env_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    if (chdir(workDirectory.c_str()) != 0) _exit(126);
  }

  // In the child, after EnterChild: becomes the program (127 when it cannot).
  [[noreturn]] void Exec() const {
    std::vector<std::string> strings{Path().string()};
    strings.insert(strings.end(), args_.begin(), args_.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  // Runs the program to its end in `workDirectory`.
  ProgramOutcome In(const std::filesystem::path& workDirectory) const {
    const std::filesystem::path outFile = workDirectory / ".stdout";
    const std::filesystem::path errFile = workDirectory / ".stderr";
    int pipeFds[2] = {-1, -1};
    if (closedOutput_ && pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      EnterChild(workDirectory);
      const int in = open("/dev/null", O_RDONLY);
      const int out =
          closedOutput_ ? pipeFds[1] : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (closedOutput_) close(pipeFds[0]);  // no reader: writes to standard output fail
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      Exec();
    }
    if (closedOutput_) {
      close(pipeFds[0]);
      close(pipeFds[1]);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    ProgramOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (!closedOutput_) outcome.out = ReadWholeFile(outFile);
    outcome.err = ReadWholeFile(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return outcome;
  }

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::map<std::string, std::optional<std::string>> env_;
  bool closedOutput_ = false;
};

// A run started in the background with its standard input a pipe of the test's: the test waits
// for what it prints, types into it, and waits for its end. A run still going when the object
// goes is killed.
class RunningProgram {
 public:
  RunningProgram(const ProgramRun& run, const std::filesystem::path& workDirectory)
      : out_(workDirectory / ".bg-stdout"), err_(workDirectory / ".bg-stderr") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      run.EnterChild(workDirectory);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fds[0], 0);
      dup2(out, 1);
      dup2(err, 2);
      close(fds[1]);
      run.Exec();
    }
    close(fds[0]);
    input_ = fds[1];
  }
  ~RunningProgram() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits until the program's standard output holds `text`: false when it ended first or a
  // minute went by.
  bool WaitForOutput(const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
      if (ReadWholeFile(out_).find(text) != std::string::npos) return true;
      if (waitpid(pid_, &raw_, WNOHANG) == pid_) {
        ended_ = true;
        return false;
      }
      usleep(10'000);
    }
    return false;
  }
  // Writes `bytes` to the program's standard input.
  bool Send(const std::string& bytes) {
    return write(input_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Closes its standard input and waits for the end.
  ProgramOutcome Wait() {
    close(input_);
    input_ = -1;
    if (!ended_) waitpid(pid_, &raw_, 0);
    ProgramOutcome o;
    o.status = status_ = WIFEXITED(raw_) ? WEXITSTATUS(raw_) : 128 + WTERMSIG(raw_);
    o.out = ReadWholeFile(out_);
    o.err = ReadWholeFile(err_);
    return o;
  }

 private:
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  int input_ = -1;
  int raw_ = 0;
  bool ended_ = false;
  int status_ = -1;
};

// Runs `program` with `args` in `workDirectory`, `env` added to the environment.
inline ProgramOutcome RunProgram(const std::filesystem::path& workDirectory,
                                 const std::string& program, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env = {}) {
  return ProgramRun(program).Args(args).Env(env).In(workDirectory);
}

}  // namespace vortline::testing
