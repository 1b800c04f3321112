/*
 * Replaces a file by writing a uniquely named temporary beside it, syncing it, closing it and
 * renaming it over the target. Any failure after the temporary exists unlinks it, and
 * FileDescriptor closes the descriptor on every early return.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform {
namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  int Get() const { return fd_; }
  bool Close() {
    if (fd_ < 0) {
      return true;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    // write may accept only part of the data, so the loop advances past what was written and
    // retries a call that was interrupted.
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  std::error_code error;
  if (path.has_parent_path()) {
    // A failure here is ignored; mkstemp then fails in the missing folder and the call returns
    // false.
    std::filesystem::create_directories(path.parent_path(), error);
  }
  // mkstemp replaces the six trailing X characters in place in the string's buffer, which then
  // names the temporary for rename and unlink.
  std::string temporary = path.string() + ".XXXXXX";
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (fd.Get() < 0) {
    return false;
  }
  const bool written = WriteAll(fd.Get(), contents) && ::fsync(fd.Get()) == 0;
  // Closing explicitly before the rename lets a close error count as a failure instead of being
  // lost in the destructor.
  const bool closed = fd.Close();
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    return std::nullopt;
  }
  std::ostringstream buffer;
  buffer << stream.rdbuf();
  if (stream.bad()) {
    return std::nullopt;
  }
  return buffer.str();
}

}  // namespace platform
