#include "base/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

#include "platform/Directories.h"
#include "platform/SettingsStore.h"

namespace {

// Held for the whole of every LogPrint, so records never interleave and the
// file is never open twice at once. Nothing else is locked while it is held.
std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::string& LogPath() {
  static std::string path;
  return path;
}

LogTimeStamp LocalTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  LogTimeStamp stamp;
  stamp.year = local.tm_year + 1900;
  stamp.month = local.tm_mon + 1;
  stamp.day = local.tm_mday;
  stamp.hour = local.tm_hour;
  stamp.minute = local.tm_min;
  stamp.second = local.tm_sec;
  stamp.millisecond = static_cast<int>(((sinceEpoch.count() % 1000) + 1000) % 1000);
  return stamp;
}

unsigned CurrentThreadId() {
  return static_cast<unsigned>(::syscall(SYS_gettid));
}

bool WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Appends one record. Another writer holding the file (our own lock, taken
// without waiting) makes us drop the record, as a denied open would.
void AppendRecord(const std::string& path, const std::string& prefix, const char* text, std::size_t length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (WriteAll(fd, prefix.data(), prefix.size())) {
      WriteAll(fd, text, length);
    }
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
}

}  // namespace

std::string FormatLogPrefix(const LogTimeStamp& time, unsigned threadId) {
  char prefix[96];
  const int length =
      std::snprintf(prefix, sizeof prefix, "%4d/%2d/%2d %2d:%02d:%02d.%03d   ID(%8X) : ", time.year, time.month,
                    time.day, time.hour, time.minute, time.second, time.millisecond, threadId);
  if (length < 0) {
    return {};
  }
  return std::string(prefix, std::min(static_cast<std::size_t>(length), sizeof prefix - 1));
}

std::size_t ExpandLineEnds(char* buffer, std::size_t length, std::size_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  const std::size_t limit = capacity - 1;
  length = std::min(length, limit);
  const auto isBareLineFeed = [buffer](std::size_t i) {
    return buffer[i] == '\n' && (i == 0 || buffer[i - 1] != '\r');
  };

  // First pass: how long the expanded text gets, and how much of the source fits.
  std::size_t expanded = 0;
  std::size_t sourceEnd = 0;
  while (sourceEnd < length) {
    const std::size_t need = isBareLineFeed(sourceEnd) ? 2 : 1;
    if (expanded + need > limit) {
      break;
    }
    expanded += need;
    ++sourceEnd;
  }

  // Second pass, from the end: every character moves once, and the gap in
  // front of it always covers the CRs still to be inserted before it.
  buffer[expanded] = '\0';
  std::size_t write = expanded;
  for (std::size_t i = sourceEnd; i-- > 0;) {
    const bool bare = isBareLineFeed(i);
    buffer[--write] = buffer[i];
    if (bare) {
      buffer[--write] = '\r';
    }
  }
  return expanded;
}

int LogPrint(const char* format, ...) {
  std::lock_guard lock(LogLock());
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kLogBufferSize]);
  if (!buffer) {
    return 0;
  }

  va_list arguments;
  va_start(arguments, format);
  const int produced = std::vsnprintf(buffer.get(), kLogBufferSize, format, arguments);
  va_end(arguments);

  // A message longer than the buffer is cut at its end; the count is what
  // the buffer holds.
  std::size_t length = 0;
  if (produced < 0) {
    buffer[0] = '\0';
  } else {
    length = std::min(static_cast<std::size_t>(produced), kLogBufferSize - 1);
  }
  const int count = static_cast<int>(length);

  length = ExpandLineEnds(buffer.get(), length, kLogBufferSize);

  const std::string& path = LogPath();
  if (!path.empty()) {
    AppendRecord(path, FormatLogPrefix(LocalTimeNow(), CurrentThreadId()), buffer.get(), length);
  }
  return count;
}

bool SetLogFile(const std::string& path) {
  std::lock_guard lock(LogLock());
  LogPath() = path;
  if (path.empty()) {
    return false;
  }
  std::error_code error;
  return std::filesystem::remove(path, error);
}

std::string GetLogFile() {
  std::lock_guard lock(LogLock());
  return LogPath();
}

std::string GetFileVersionText(const std::string& filePath) {
  const std::filesystem::path program = platform::directories::ProgramPath();
  if (program.empty() || filePath.empty()) {
    return {};
  }
  std::error_code error;
  if (std::filesystem::equivalent(filePath, program, error) && !error) {
    return platform::ProgramVersionText();
  }
  return {};
}

int EnableLogFromSettings() {
  const int writeLog = platform::SettingsStore::Instance().GetInt("General", "WRITELOG", 0);
  if (writeLog != 0) {
    SetLogFile(platform::directories::TemporaryDirectory() + "LumoTool.log");
  }
  return writeLog;
}
