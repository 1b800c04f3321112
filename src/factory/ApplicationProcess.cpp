/*
 * Starts one external program with posix_spawn and tracks it by pid_. Start sets pid_, PollEnded
 * reaps the child without blocking and records its exit code, and the destructor blocks until a
 * child that still runs is reaped. SpawnActions and SpawnAttributes wrap the spawn objects so each
 * one is destroyed on every return path of Start. ApplicationStartPath chooses the path that is
 * handed to Start.
 */
#include "factory/ApplicationProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace factory {

namespace {

// The first descriptor the program does not get: 0, 1 and 2 stay.
constexpr int kFirstClosedDescriptor = 3;

class SpawnActions {
 public:
  // ok_ records whether init succeeded; only then does the destructor destroy the actions.
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) {
      ::posix_spawn_file_actions_destroy(&actions_);
    }
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool Ok() const { return ok_; }
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// The program starts with every signal unblocked and at its default
// action, whatever this program's threads changed.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    // initialised_ and ok_ are kept apart because a failing setter still leaves an initialised
    // object that must be destroyed.
    initialised_ = ::posix_spawnattr_init(&attributes_) == 0;
    if (!initialised_) {
      return;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ok_ = ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
          ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
          ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnAttributes() {
    if (initialised_) {
      ::posix_spawnattr_destroy(&attributes_);
    }
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool Ok() const { return ok_; }
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool initialised_ = false;
  bool ok_ = false;
};

}  // namespace

ApplicationProcess::~ApplicationProcess() {
  if (pid_ > 0) {
    int status = 0;
    // The wait is retried only when a signal interrupts it; any other error ends it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::optional<std::string> ApplicationProcess::Start(const std::string& path) {
  // One program at a time: Start is refused until PollEnded has returned true.
  if (pid_ > 0) {
    return std::string("another program still runs");
  }
  if (path.empty()) {
    return std::string("no program selected");
  }
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.Ok() || !attributes.Ok() ||
      ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), kFirstClosedDescriptor) != 0) {
    return std::string("cannot prepare the program's start");
  }
  // The path is copied into a writable, NUL-terminated buffer because argv takes char pointers. It
  // serves both as the file to run and as argv[0].
  std::vector<char> program(path.begin(), path.end());
  program.push_back('\0');
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn, not posix_spawnp: the path is taken as it stands, never
  // searched for along PATH.
  const int error = ::posix_spawn(&pid, program.data(), actions.Get(), attributes.Get(), argv, environ);
  if (error != 0) {
    return std::string(std::strerror(error));
  }
  pid_ = pid;
  exitCode_ = 0;
  return std::nullopt;
}

bool ApplicationProcess::PollEnded() {
  if (pid_ <= 0) {
    return true;
  }
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  // Zero means the program still runs; an interrupted wait is simply tried again on the next poll.
  if (done == 0 || (done < 0 && errno == EINTR)) {
    return false;
  }
  // A signal, or a waitpid error such as a child that cannot be found, gives -1. Either way the
  // tracking ends.
  exitCode_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return true;
}

std::string ApplicationStartPath(const std::string& stored) {
  namespace fs = std::filesystem;
  const fs::path path(stored);
  std::error_code error;
  // Example: "/opt/tool", missing and without an extension, becomes "/opt/tool.exe" if that file
  // exists, while "tool.bin" is returned as given. A filesystem error makes exists return false
  // instead of throwing.
  if (stored.empty() || fs::exists(path, error) || path.has_extension()) {
    return stored;
  }
  const std::string withExe = stored + ".exe";
  return fs::exists(fs::path(withExe), error) ? withExe : stored;
}

}  // namespace factory
