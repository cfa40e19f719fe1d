// The built program as users run it, over machine directories made by vortline-machine: exact
// output bytes, exit status, the refusal of unusable machine directories and key scripts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/usage_text.h"
#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = BuildDirectory() / "vortline";
    tool_ = BuildDirectory() / "vortline-machine";
    if (BuildDirectory().empty() || !fs::exists(program_) || !fs::exists(tool_)) {
      GTEST_SKIP() << "needs " << program_ << " and " << tool_;
    }
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    machine_ = root_ / "machine";
    const Outcome created = CreateMachine(root_, machine_, {});
    ASSERT_EQ(created.status, 0) << created.out << created.err;
  }

  // Runs `path` with `args` in root_; `env` adds variables, where an empty VORTLINE_MACHINE
  // stands for none at all: the default machine (the program refuses an empty name).
  Outcome Run(const fs::path& path, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}, bool closedOutput = false) {
    ProgramRun run(path.string());
    run.Args(args).Env(env);
    if (env.count("VORTLINE_MACHINE") && env.at("VORTLINE_MACHINE").empty()) {
      run.Unset("VORTLINE_MACHINE");
    }
    if (closedOutput) run.ClosedOutput();
    return run.In(root_);
  }

  Outcome Vortline(const std::vector<std::string>& args,
                   std::map<std::string, std::string> env = {}) {
    if (!env.count("VORTLINE_MACHINE")) env["VORTLINE_MACHINE"] = machine_.string();
    return Run(program_, args, env);
  }

  // Every file of the machine directory with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(machine_)) {
      files[entry.path().filename().string()] = ReadWholeFile(entry.path());
    }
    return files;
  }

  fs::path program_;
  fs::path tool_;
  ScratchDirectory scratch_;
  fs::path root_;
  fs::path machine_;
};

TEST_F(EndToEnd, HelpPrintsTheUsageByteForByte) {
  const auto before = Snapshot();
  const Outcome run = Vortline({"/H"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, ExpectedUsage());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(EndToEnd, LoneSlashAndUnknownLettersGiveTheUsage) {
  for (const char* form : {"/", "/?", "/Z", "/k"}) {
    const Outcome run = Vortline({form});
    EXPECT_EQ(run.status, 1) << form;
    EXPECT_EQ(run.out, ExpectedUsage()) << form;
  }
}

TEST_F(EndToEnd, IgnoredClearSwitchEndsInMenuMode) {
  const Outcome run =
      Vortline({"/-Q"}, {{"VORTLINE_KEYS", "Alt-X"}, {"VORTLINE_DISPLAY", "headless"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST_F(EndToEnd, AbsolutePathOfTheBiosFileIsNotReadAsASwitch) {
  const fs::path bios = root_ / "home" / "me" / "Bios.Rom";
  fs::create_directories(bios.parent_path());
  std::ofstream(bios, std::ios::binary) << std::string(0x40000, '\xFF');
  // An erased image is of no known family: the run asks, and Esc ends it with error 25.
  const Outcome run = Vortline({bios.string(), "/A"}, {{"VORTLINE_KEYS", "Esc"}});
  EXPECT_EQ(run.status, 25) << run.out;  // not /H: no usage
  EXPECT_EQ(run.out.find("Usage:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("File Name : Bios.Rom "), std::string::npos) << run.out;
}

TEST_F(EndToEnd, MemoryShortageIsErrorOneWithExitStatusOne) {
  std::string json = ReadWholeFile(machine_ / "machine.json");
  const std::string off = "\"allocationFails\": false";
  ASSERT_NE(json.find(off), std::string::npos) << json;
  json.replace(json.find(off), off.size(), "\"allocationFails\": true");
  std::ofstream(machine_ / "machine.json", std::ios::binary) << json;
  const Outcome run = Vortline({"/-Q"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\x10 Error 1 - Memory allocation error\n");
}

TEST_F(EndToEnd, OutputReaderGoingAwayDoesNotKillTheRun) {
  const Outcome run = Run(program_, {"/H"}, {{"VORTLINE_MACHINE", machine_.string()}}, true);
  EXPECT_EQ(run.status, 1);  // the usage's exit status, not death by SIGPIPE
}

TEST_F(EndToEnd, BadKeyScriptIsRefusedBeforeAnythingHappens) {
  const auto before = Snapshot();
  const Outcome run = Vortline({"/-Q"}, {{"VORTLINE_KEYS", "Enter Entr"}});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("VORTLINE_KEYS: word 2 \"Entr\""), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_EQ(Snapshot(), before);
}

// Ctrl-C at a prompt: the signal is swallowed, and the prompt's answer still ends the run as it
// would have without it.
TEST_F(EndToEnd, SigintWhileWaitingForAKeyDoesNotEndTheRun) {
  // A file of the part's size that is no BIOS: the command-line run warns and asks.
  std::ofstream(root_ / "Odd.Rom", std::ios::binary) << std::string(0x40000, '\x5A');
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  const std::string programPath = program_.string();
  const std::string machine = machine_.string();
  const pid_t child = fork();
  if (child == 0) {
    setenv("VORTLINE_MACHINE", machine.c_str(), 1);
    unsetenv("VORTLINE_KEYS");
    if (chdir(root_.c_str()) != 0) _exit(126);
    dup2(input[0], 0);
    dup2(output[1], 1);
    close(input[1]);
    close(output[0]);
    execl(programPath.c_str(), programPath.c_str(), "Odd.Rom", "/A", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(output[1]);

  // Read until the program asks (or ends without asking).
  const std::string prompt = "Please press [Enter] key to continue Or [Esc] key to abort...";
  std::string out;
  char buffer[4096];
  pollfd readable{output[0], POLLIN, 0};
  while (out.find(prompt) == std::string::npos && poll(&readable, 1, 30'000) > 0) {
    const ssize_t n = read(output[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  const bool asked = out.find(prompt) != std::string::npos;
  if (asked) {
    ASSERT_EQ(kill(child, SIGINT), 0);  // an ignored signal is dropped as it is sent
    ASSERT_EQ(write(input[1], "\x1b", 1), 1);
  }
  close(input[1]);
  while (read(output[0], buffer, sizeof buffer) > 0) {
  }
  close(output[0]);
  int raw = 0;
  waitpid(child, &raw, 0);
  ASSERT_TRUE(asked) << "the command-line run did not ask:\n" << out;
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 25);  // stopped at the family warning with Esc
}

// Keys that run out at the prompt end the run through its exit path, with a line on standard
// error, instead of waiting.
TEST_F(EndToEnd, InputThatEndsAtThePromptEndsTheRun) {
  std::ofstream(root_ / "Odd.Rom", std::ios::binary) << std::string(0x40000, '\x5A');
  struct Case {
    std::map<std::string, std::string> env;
    const char* says;
  };
  for (const Case& c : {Case{{}, "standard input has no more keys (end of input)"},
                        Case{{{"VORTLINE_KEYS", "Space a"}}, "VORTLINE_KEYS has no more keys"}}) {
    const Outcome run = Vortline({"Odd.Rom", "/A"}, c.env);
    EXPECT_NE(run.out.find("Please press [Enter]"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// A machine directory that cannot be used: one line on standard error naming the file and
// what is wrong, exit status 2, nothing on standard output and nothing written.
struct BadMachine {
  const char* name;
  const char* file;     // the file to spoil, relative to the machine directory
  const char* content;  // its new content; null: remove it
  const char* named;    // what the error line must name
};

class BadMachineDirectory : public EndToEnd, public ::testing::WithParamInterface<BadMachine> {};

TEST_P(BadMachineDirectory, IsRefusedWithOneLineAndStatusTwo) {
  const BadMachine& bad = GetParam();
  const fs::path file = machine_ / bad.file;
  if (bad.content == nullptr) {
    fs::remove(file);
  } else {
    std::string content = bad.content;
    if (content.rfind("board:", 0) == 0) {  // the real file with another board
      content = ReadWholeFile(file);
      content.replace(content.find("intel-piix3"), 11, "no-such-board");
    }
    std::ofstream(file, std::ios::binary) << content;
  }
  const auto before = Snapshot();
  const Outcome run = Vortline({"/-Q"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(bad.named), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, BadMachineDirectory,
    ::testing::Values(BadMachine{"MalformedJson", "machine.json", "{ \"board\": ", "machine.json"},
                      BadMachine{"UnknownBoard", "machine.json", "board:", "no-such-board"},
                      BadMachine{"ShortFlashFile", "flash0.bin", "\xFF\xFF", "flash0.bin"},
                      BadMachine{"MissingFlashFile", "flash0.bin", nullptr, "flash0.bin"}),
    [](const ::testing::TestParamInfo<BadMachine>& param) { return param.param.name; });

TEST_F(EndToEnd, MissingMachineDirectoryIsRefused) {
  const Outcome run = Vortline({"/-Q"}, {{"VORTLINE_MACHINE", (root_ / "none").string()}});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find((root_ / "none").string()), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(root_ / "none"));
}

TEST_F(EndToEnd, TheDefaultMachineIsAnnouncedOnceWhenItIsCreated) {
  const std::map<std::string, std::string> env{{"VORTLINE_MACHINE", ""},
                                               {"XDG_STATE_HOME", (root_ / "state").string()}};
  const fs::path created = root_ / "state" / "vortline" / "machine";
  const Outcome first = Vortline({"/SFIRST.ROM"}, env);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("created a simulated machine"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find(created.string()), std::string::npos) << first.err;
  EXPECT_TRUE(fs::exists(created / "machine.json"));
  const Outcome second = Vortline({"/SSECOND.ROM"}, env);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("created a simulated machine"), std::string::npos) << second.err;
  EXPECT_EQ(ReadWholeFile(root_ / "FIRST.ROM"), ReadWholeFile(root_ / "SECOND.ROM"));
}

TEST_F(EndToEnd, VersionIsPrintedWithoutTouchingAMachineUnlessAFileHasThatName) {
  const std::map<std::string, std::string> env{{"VORTLINE_MACHINE", ""},
                                               {"XDG_STATE_HOME", (root_ / "state").string()}};
  const Outcome version = Vortline({"--version"}, env);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vortline ", 0), 0u) << version.out;
  EXPECT_EQ(version.err, "");
  EXPECT_FALSE(fs::exists(root_ / "state"));  // no default machine was made for it
  // A file of that name is the BIOS file, as for --help.
  std::ofstream(root_ / "--version") << "a BIOS file with an odd name";
  const Outcome file = Vortline({"--version", "/A"});
  EXPECT_EQ(file.out.rfind("vortline ", 0), std::string::npos) << file.out;
}

// --help (or -h) is the usage text and then the Linux side: every VORTLINE_* variable README
// names, the exit statuses and the documents, in lines a terminal of 80 columns shows whole.
// Status 0, and no machine is made for it.
TEST_F(EndToEnd, HelpIsTheUsageAndTheLinuxSideWithStatusZero) {
  const std::string readme = ReadWholeFile(fs::path(VORTLINE_SOURCE_ROOT) / "README.md");
  std::set<std::string> named;
  for (size_t at = readme.find("VORTLINE_"); at != std::string::npos;
       at = readme.find("VORTLINE_", at + 1)) {
    size_t end = at + 9;
    while (end < readme.size() &&
           (std::isupper(static_cast<unsigned char>(readme[end])) || readme[end] == '_')) {
      ++end;
    }
    if (end > at + 9) named.insert(readme.substr(at, end - at));
  }
  ASSERT_GE(named.size(), 5u);
  const std::map<std::string, std::string> env{{"VORTLINE_MACHINE", ""},
                                               {"XDG_STATE_HOME", (root_ / "state").string()}};
  const Outcome usage = Vortline({"/H"});
  for (const char* form : {"--help", "-h"}) {
    SCOPED_TRACE(form);
    const Outcome help = Vortline({form}, env);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, usage.out.size()), usage.out);
    for (const std::string& variable : named) {
      EXPECT_NE(help.out.find("  " + variable + "="), std::string::npos) << variable;
    }
    EXPECT_NE(help.out.find("Exit status: 0 "), std::string::npos);
    EXPECT_NE(help.out.find("docs/hardware.md"), std::string::npos);
    std::istringstream lines(help.out.substr(usage.out.size()));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_FALSE(fs::exists(root_ / "state"));
}

// Arguments that do not mean what they look like get one line on standard error each, and are
// parsed as the usage text says all the same.
TEST_F(EndToEnd, AMissingPathOrAFileNameAfterTheSwitchesIsExplained) {
  const struct {
    std::vector<std::string> args;
    std::string said;  // empty: nothing on standard error about the arguments
  } cases[] = {
      {{"/tmp/vortline-no-such.rom", "/A"},
       "vortline: /tmp/vortline-no-such.rom: no such file; a first argument that names no file "
       "is read as switches\n"},
      {{"/A", "NEW.ROM"},
       "vortline: NEW.ROM: the BIOS file name comes first (vortline NEW.ROM /A)\n"},
      {{"/B", "/A", "new.rom"},
       "vortline: new.rom: the BIOS file name comes first (vortline new.rom /B /A)\n"},
      {{"NEW.ROM", "/A", "EXTRA.ROM"},
       "vortline: EXTRA.ROM: ignored; only the first argument names the BIOS file (NEW.ROM)\n"},
      // Dashed switches of Linux habit are the BIOS file's name, and the line says so.
      {{"-a", "NEW.ROM"},
       "vortline: -a: no such file, and the first argument names the BIOS file; switches start "
       "with a slash and come after it (vortline NEW.ROM /A)"},
      {{"--hepl"}, "vortline: --hepl: no such file, and the first argument names the BIOS file"},
      {{"/S" + (root_ / "SAVED.ROM").string()}, ""},  // a switch with a path: what it says
      {{"/T2", "/H"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome run = Vortline(c.args);
    if (c.said.empty()) {
      EXPECT_EQ(run.err.find("no such file; a first argument"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("comes first"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("ignored; only the first"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(fs::exists(root_ / "SAVED.ROM"));
}

// The window toolkit is opened only for a window: a version line or a menu run drawn headless
// never maps SDL (the dynamic loader lists every library it opens).
TEST_F(EndToEnd, TheWindowToolkitIsLoadedOnlyForAWindow) {
#ifdef VORTLINE_STATIC_PROGRAMS
  GTEST_SKIP() << "the program is linked statically: it loads no libraries at all";
#endif
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(args.empty() ? "menus" : args[0]);
    const Outcome run = Vortline(
        args,
        {{"LD_DEBUG", "files"}, {"VORTLINE_DISPLAY", "headless"}, {"VORTLINE_KEYS", "Alt-X"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("file=libc.so"), std::string::npos) << "the loader listed nothing";
    EXPECT_EQ(run.err.find("libSDL2"), std::string::npos);
  }
}

// SIGTERM while /A writes the part: the run still tells the update's outcome and finishes it as
// a plain /A does (the pass line, the after-flash CMOS clear), leaves out the /R reset, and only
// then ends with 128 + 15. The run's output goes through a pipe the test fills once the
// programming has begun, so that the run stops at its next line until the signal has been sent.
TEST_F(EndToEnd, SigtermDuringTheWriteTellsTheOutcomeAndClearsCmosBeforeEnding) {
  const Outcome made = Run(BuildDirectory() / "vortline-fixture",
                           {"image", "--size", "256K", (root_ / "NEW.ROM").string()});
  ASSERT_EQ(made.status, 0) << made.err;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  fcntl(pipeFds[0], F_SETPIPE_SZ, 4096);
  const std::string programPath = program_.string();
  const std::string machine = machine_.string();
  const std::string errFile = (root_ / "err.txt").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("VORTLINE_MACHINE", machine.c_str(), 1);
    setenv("VORTLINE_CHARSET", "cp437", 1);
    unsetenv("VORTLINE_KEYS");
    if (chdir(root_.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(pipeFds[1], 1);
    dup2(err, 2);
    close(pipeFds[0]);
    execl(programPath.c_str(), programPath.c_str(), "NEW.ROM", "/A", "/-G", "/R",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  const std::string dots(32, '.');  // printed as the programming begins
  while (out.find(dots) == std::string::npos) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0) << out;
    out.append(buffer, static_cast<size_t>(n));
  }
  // A second way into the pipe, of its own so that it alone does not wait: filled up, the run's
  // next write waits until the test reads again.
  const int filler =
      open(("/proc/self/fd/" + std::to_string(pipeFds[0])).c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  size_t filled = 0;
  for (const char zero[256] = {}; write(filler, zero, sizeof zero) > 0;) filled += sizeof zero;
  close(filler);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\0')), filled);
  EXPECT_NE(out.find("\x10 BIOS Update Completed -Pass"), std::string::npos) << out;
  const std::string err = ReadWholeFile(errFile);
  EXPECT_NE(err.find("SIGTERM came during the update: the board is not reset"), std::string::npos)
      << err;
  EXPECT_NE(err.find("ended by SIGTERM"), std::string::npos) << err;
  EXPECT_TRUE(ReadWholeFile(machine_ / "flash0.bin") == ReadWholeFile(root_ / "NEW.ROM"));
  const std::string cmos = ReadWholeFile(machine_ / "cmos.bin");
  ASSERT_GT(cmos.size(), 0x0Eu);
  EXPECT_EQ(static_cast<uint8_t>(cmos[0x0E]) & 0xC0, 0xC0) << "CMOS was not cleared";
}

// SIGTERM, SIGHUP or SIGQUIT at a key wait in a terminal: the run ends through its exit path
// with status 128 + the signal's number, says so on standard error, and leaves the terminal as
// it found it (the raw mode of the key read undone).
TEST_F(EndToEnd, AnEndingSignalAtAKeyWaitEndsTheRunThroughTheExitPath) {
  std::ofstream(root_ / "Odd.Rom", std::ios::binary) << std::string(0x40000, '\x5A');
  const std::string prompt = "Please press [Enter] key to continue Or [Esc] key to abort...";
  const std::string before = ReadWholeFile(machine_ / "flash0.bin");
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    int master = -1;
    const std::string programPath = program_.string();
    const std::string machine = machine_.string();
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("VORTLINE_MACHINE", machine.c_str(), 1);
      setenv("VORTLINE_CHARSET", "cp437", 1);
      unsetenv("VORTLINE_KEYS");
      if (chdir(root_.c_str()) != 0) _exit(126);
      execl(programPath.c_str(), programPath.c_str(), "Odd.Rom", "/A", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string out;
    char buffer[4096];
    pollfd readable{master, POLLIN, 0};
    while (out.find(prompt) == std::string::npos && poll(&readable, 1, 30'000) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    ASSERT_NE(out.find(prompt), std::string::npos) << out;
    // The key read puts the terminal in raw mode just after the prompt is printed.
    termios raw{};
    for (int tries = 0; tries < 200; ++tries) {
      ASSERT_EQ(tcgetattr(master, &raw), 0);
      if ((raw.c_lflag & ICANON) == 0) break;
      usleep(10'000);
    }
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    ASSERT_EQ(kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    termios after{};
    const bool readable_after = tcgetattr(master, &after) == 0;
    while (poll(&readable, 1, 1000) > 0 && read(master, buffer, sizeof buffer) > 0) {
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    if (readable_after) {
      EXPECT_NE(after.c_lflag & ICANON, 0u);  // cooked mode again
    }
    EXPECT_EQ(ReadWholeFile(machine_ / "flash0.bin"), before);
  }
}

}  // namespace
}  // namespace vortline::testing
