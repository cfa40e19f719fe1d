// The run's platform objects.
#include "run/session.h"

#include <unistd.h>

#include "platform/console/diagnostics.h"
#include "platform/machine/file_open.h"
#include "platform/machine/trace_file.h"
#include "run/exit_path.h"
#include "run/run_state.h"

namespace vortline::run {
namespace {

// Opens the log for writing, emptied, without waiting on a FIFO; null with one line when it
// names one of `runFiles` (the files the run reads or writes) or cannot be created.
std::FILE* OpenLogFile(const std::string& logPath, const std::vector<std::string>& runFiles,
                       std::string& error) {
  platform::GuardedFiles guarded = platform::RunGuard();
  guarded.files.insert(guarded.files.end(), runFiles.begin(), runFiles.end());
  if (!platform::CheckWrittenPath(logPath, "the log " + logPath, "the log", guarded, error)) {
    return nullptr;
  }
  std::string cause;
  std::FILE* log = platform::CreateForWriting(logPath.c_str(), cause);
  if (log == nullptr) error = platform::RefusedFileText("create the log", logPath, cause);
  return log;
}

}  // namespace

std::unique_ptr<Session> Session::Open(const SessionRequest& request, int& status) {
  std::unique_ptr<Session> session(new Session);
  std::string error;
  status = kExitStatusMachine;
  session->keyboard_ = platform::OpenKeyboard(request.settings, error);
  if (!session->keyboard_) {
    platform::Diagnose(error);
    return nullptr;
  }
  // Nothing the run writes (trace, log, a saved ROM) may replace the program, the transfer file,
  // a file of the machine directory or a backup.
  platform::GuardedFiles& guard = platform::RunGuard();
  guard.files = {kIteTransferFile, "/proc/self/exe"};
  if (!request.argv0.empty()) guard.files.push_back(request.argv0);
  guard.directories = platform::GuardedDirectories(request.machineDirectory);
  // What the run reads or writes: the trace and the log are never put in the place of one of
  // these, nor of a file the command line names.
  std::vector<std::string> runFiles = request.namedFiles;
  runFiles.insert(runFiles.end(), guard.files.begin(), guard.files.end());
  if (!request.logPath.empty()) {
    session->log_.reset(OpenLogFile(request.logPath, runFiles, error));
    if (!session->log_) {
      platform::Diagnose(error);
      return nullptr;
    }
  }
  session->machine_ = request.openMachine(runFiles, error, status);
  if (!session->machine_) {
    platform::Diagnose(error);
    return nullptr;
  }
  session->console_ = std::make_unique<platform::Console>(
      session->machine_->LowMemory(), STDOUT_FILENO, platform::EchoModeFor(STDOUT_FILENO),
      platform::ConsoleCharset(request.settings));
  session->console_->SetLog(session->log_.get());
  session->program_ =
      std::make_unique<Program>(*session->machine_, *session->console_, *session->keyboard_);
  session->program_->settings = request.settings;
  return session;
}

bool Session::KeepMachine() {
  std::string error;
  if (machine_->Persist(error)) return true;
  platform::Diagnose(error);
  return false;
}

}  // namespace vortline::run
