#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace factory {

// The production line's own program, started by the factory window. It is
// started directly from its path (no shell, no arguments besides its own
// path), with the standard input, output and error of this program and no
// other descriptor: the scanner's device files stay with us. Waiting is a
// poll, so the window keeps drawing while the program runs.
class ApplicationProcess {
 public:
  ApplicationProcess() = default;
  // Waits for a program that still runs: it must not become a zombie.
  ~ApplicationProcess();
  ApplicationProcess(const ApplicationProcess&) = delete;
  ApplicationProcess& operator=(const ApplicationProcess&) = delete;

  // Starts `path`. Empty on success, else why it could not be started.
  std::optional<std::string> Start(const std::string& path);
  bool IsRunning() const { return pid_ > 0; }
  // True once the program has ended (it is then no longer running).
  bool PollEnded();
  // The program's exit status, or -1 when a signal ended it.
  int ExitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  int exitCode_ = 0;
};

// The path to start for the stored "Selected Application". Profiles carried
// over from the Windows tool store the program without its ".exe": a stored
// path without extension that does not exist is tried with ".exe" appended.
std::string ApplicationStartPath(const std::string& stored);

}  // namespace factory
