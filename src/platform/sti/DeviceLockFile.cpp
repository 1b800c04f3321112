#include "platform/sti/DeviceLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "platform/Clock.h"
#include "platform/Directories.h"

namespace platform::sti {
namespace {

constexpr std::chrono::milliseconds kPollInterval{10};
constexpr std::chrono::milliseconds kMinimumRealPoll{1};

bool IsPlainNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The runtime folder must be ours and closed to other users: below a shared temporary
// folder anybody could otherwise plant a file or link there.
bool PrepareFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return false;
  }
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & S_IWOTH) == 0;
}

// The process id the holder wrote into the lock file; nothing when the file
// holds none.
std::optional<long> ReadHolder(int descriptor) {
  char text[24] = {};
  const ssize_t count = ::pread(descriptor, text, sizeof text - 1, 0);
  if (count <= 0) {
    return std::nullopt;
  }
  long pid = 0;
  for (ssize_t i = 0; i < count && text[i] != '\n'; ++i) {
    if (text[i] < '0' || text[i] > '9' || pid > 100000000) {
      return std::nullopt;
    }
    pid = pid * 10 + (text[i] - '0');
  }
  return pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

}  // namespace

DeviceLockFile::DeviceLockFile(const std::string& deviceName) : path_(PathFor(deviceName)) {}

DeviceLockFile::~DeviceLockFile() {
  Release();
}

std::filesystem::path DeviceLockFile::PathFor(const std::string& deviceName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file = "sti-";
  for (const char c : deviceName) {
    if (IsPlainNameCharacter(c)) {
      file += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0x0F];
    }
  }
  file += ".lock";
  return directories::UserRuntimeDirectory() / file;
}

Result DeviceLockFile::OpenFile(int& descriptor) const {
  if (!PrepareFolder(path_.parent_path())) {
    return kAccessDenied;
  }
  descriptor = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  return descriptor >= 0 ? kOk : kAccessDenied;
}

Result DeviceLockFile::Acquire(std::chrono::milliseconds timeout) {
  if (Held()) {
    return kOk;
  }
  int descriptor = -1;
  if (const Result opened = OpenFile(descriptor); Failed(opened)) {
    return opened;
  }
  busyHolder_.reset();
  const std::uint64_t started = Clock::Now();
  const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 0));
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      Take(descriptor);
      return kOk;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK) {
      ::close(descriptor);
      return kAccessDenied;
    }
    const auto holder = ReadHolder(descriptor);
    const std::uint64_t waited = Clock::Now() - started;
    if (waited >= limit) {
      busyHolder_ = holder;
      ::close(descriptor);
      return kLockTimeout;
    }
    const auto poll = std::min(kPollInterval, std::chrono::milliseconds(limit - waited));
    if (holder && *holder != static_cast<long>(::getpid())) {
      // Logical time alone cannot hurry another program: every poll also
      // gives it some real time, so that a fast clock still waits for it.
      const auto real = std::max(Clock::RealDuration(poll), kMinimumRealPoll);
      std::this_thread::sleep_for(real);
      Clock::AccountWait(poll, real);
    } else {
      Clock::Sleep(poll);
    }
  }
}

Result DeviceLockFile::AcquireBlocking() {
  if (Held()) {
    return kOk;
  }
  int descriptor = -1;
  if (const Result opened = OpenFile(descriptor); Failed(opened)) {
    return opened;
  }
  while (::flock(descriptor, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(descriptor);
      return kAccessDenied;
    }
  }
  Take(descriptor);
  return kOk;
}

void DeviceLockFile::Take(int descriptor) {
  descriptor_ = descriptor;
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(descriptor, 0) == 0) {
    // Only a hint for those who wait: a failed write changes nothing else.
    [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, pid.data(), pid.size(), 0);
  }
}

Result DeviceLockFile::Release() {
  if (!Held()) {
    return kNotLocked;
  }
  // Closing the file drops the lock; the file itself stays for the next user.
  ::close(descriptor_);
  descriptor_ = -1;
  return kOk;
}

}  // namespace platform::sti
