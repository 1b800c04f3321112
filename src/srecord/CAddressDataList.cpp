/*
 * Reads an S-record file into the list, one record per line. Load opens the file without blocking,
 * refuses anything but a regular file, reads it in chunks and feeds each chunk to a line splitter
 * whose callback parses every finished line into a new record. The records gather in a local list
 * and join the list only once the whole file has been read, so a throw leaves the list as it was.
 * Checking the lines is a separate step that DecodeAll runs over the records in order.
 */
#include "srecord/CAddressDataList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "srecord/SRecordLineSplitter.h"

namespace {

// Closes the descriptor when Load leaves, whether it returns or throws; the negative value of a
// failed open is never closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

// File errors carry line number 0, and the detail ends with the system's text for `error`.
[[noreturn]] void ThrowFileError(SRecordProblem problem, const char* what, const std::filesystem::path& path,
                                 int error) {
  throw SRecordError(
      problem, 0, std::string(what) + " \"" + path.string() + "\": " + std::generic_category().message(error), error);
}

}  // namespace

std::size_t CAddressDataList::Load(const std::filesystem::path& path) {
  // Not blocking: a FIFO without a writer must not hang the open.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    ThrowFileError(SRecordProblem::kCannotOpen, "cannot open", path, errno);
  }
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) {
    ThrowFileError(SRecordProblem::kCannotOpen, "cannot open", path, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    ThrowFileError(SRecordProblem::kCannotOpen, "cannot open", path, EISDIR);
  }
  if (!S_ISREG(status.st_mode)) {
    // A FIFO or a device such as /dev/zero would never end.
    throw SRecordError(SRecordProblem::kCannotOpen, 0, "not a regular file \"" + path.string() + "\"", EINVAL);
  }

  Records loaded;
  std::size_t total = 0;
  // Counts every line, including header, count and blank ones, so error texts name the file's own
  // 1-based line numbers.
  int lineNumber = 0;
  auto addLine = [&](std::string_view line) {
    auto record = std::make_unique<CAddressData>(false);
    record->ParseLine(line, ++lineNumber);
    total += static_cast<std::size_t>(record->GetTextByteCount());
    loaded.push_back(std::move(record));
  };

  SRecordLineSplitter splitter(CAddressData::kMaxLineLength);
  // Whole small files in one read; large ones in pieces of 1 MiB.
  constexpr std::size_t kMaxChunk = std::size_t{1} << 20;
  const auto fileSize = static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0);
  // A 5000-byte file gets a buffer of 5001 bytes, which normally reads the file in one call, with
  // the next call returning 0; a 100-byte file still gets 4096 bytes, and a 10 MiB file gets 1
  // MiB.
  std::vector<char> buffer(std::clamp<std::size_t>(fileSize + 1, 4096, kMaxChunk));
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
    if (got < 0) {
      // A read interrupted by a signal is retried rather than reported as an error.
      if (errno == EINTR) {
        continue;
      }
      ThrowFileError(SRecordProblem::kCannotRead, "cannot read", path, errno);
    }
    if (got == 0) {
      break;
    }
    splitter.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), addLine);
  }
  // Passes on a last line that has no line end.
  splitter.Finish(addLine);

  // Splicing moves the list nodes without copying the records; if anything above threw, `loaded`
  // and its records are deleted instead.
  records_.splice(records_.end(), loaded);
  return total;
}

void CAddressDataList::DecodeAll() {
  for (auto& record : records_) {
    record->DecodeData();
  }
}

void CAddressDataList::AddTail(std::unique_ptr<CAddressData> record) {
  records_.push_back(std::move(record));
}

CAddressDataList::iterator CAddressDataList::RemoveAt(iterator position) {
  return records_.erase(position);
}
