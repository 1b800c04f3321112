/*
 * Writes a file under a unique temporary name beside the target, through a 1 MiB stream buffer,
 * and renames it over the target on Commit. Positioned reads and writes go to the descriptor after
 * a flush. The destructor removes the temporary name unless Commit succeeded.
 */
#include "scanner/PendingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

}  // namespace

PendingFile::PendingFile(const std::filesystem::path& target) : target_(target) {
  std::string pattern = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    return;
  }
  // The name is kept before fdopen so the destructor removes the file even if fdopen fails.
  // mkstemp creates it as 0600, and it is widened to 0644 here.
  temporary_ = pattern;
  ::fchmod(fd, 0644);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    return;
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
}

PendingFile::~PendingFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
  }
}

void PendingFile::Write(const void* bytes, std::size_t size) {
  if (Good() && size > 0 && std::fwrite(bytes, 1, size, file_) != size) {
    ok_ = false;
  }
}

bool PendingFile::Flush() {
  if (Good() && std::fflush(file_) != 0) {
    ok_ = false;
  }
  return Good();
}

void PendingFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t size) {
  if (!Flush()) {
    return;
  }
  // pwrite leaves the stream's position alone, so later Write calls still go on where they left
  // off. A partial write continues with the rest, EINTR retries, and zero bytes written counts as
  // failure.
  const int fd = ::fileno(file_);
  const auto* next = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, next, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      ok_ = false;
      return;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
}

bool PendingFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t size) {
  if (!Flush()) {
    return false;
  }
  const int fd = ::fileno(file_);
  auto* next = static_cast<std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t read = ::pread(fd, next, size, static_cast<off_t>(offset));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    // Zero bytes read means end of file, so the range is short.
    if (read <= 0) {
      ok_ = false;
      return false;
    }
    next += read;
    size -= static_cast<std::size_t>(read);
    offset += static_cast<std::uint64_t>(read);
  }
  return true;
}

void PendingFile::Truncate(std::uint64_t size) {
  if (Flush() && ::ftruncate(::fileno(file_), static_cast<off_t>(size)) != 0) {
    ok_ = false;
  }
}

bool PendingFile::Commit() {
  if (file_ == nullptr) {
    return false;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  // On failure temporary_ is kept so the destructor deletes it. file_ is already cleared so it is
  // never closed twice, and a second Commit returns false.
  if (!ok_ || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return false;
  }
  temporary_.clear();
  return true;
}
