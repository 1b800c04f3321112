/*
 * Copies a scanner memory range into a file chunk by chunk: NextSaveChunk picks each read's
 * address, size and kept bytes, a MemoryReader fills a CMsgBuffer, and a PartFile collects the
 * kept bytes in a temporary file that Commit renames onto the target. If anything throws before
 * Commit, the PartFile destructor closes and deletes the temporary file. StartMemorySave runs the
 * same loop inside a WorkerJob and turns the progress callback into percentage messages on the
 * job's queue.
 */
#include "scanner/MemoryRangeSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/CMessageLong.h"
#include "base/CMsgBuffer.h"
#include "base/WorkerJob.h"
#include "scanner/CScanner.h"

namespace {

// 2^32, one past the highest 32-bit address; NextSaveChunk caps a rounded read so address plus
// read size never exceeds it.
constexpr std::uint64_t kAddressSpace = 0x100000000ULL;

// The temporary file beside the target; removed unless Commit() put it in place.
class PartFile {
 public:
  // Created with O_EXCL under a name of its own, with the usual permissions
  // of a new file.
  explicit PartFile(const std::filesystem::path& target) : target_(target) {
    // Shared by every PartFile in the process and atomic, so concurrent saves build distinct names
    // from the pid and the next counter value.
    static std::atomic<unsigned> counter{0};
    // Only EEXIST moves on to the next name, for at most 100 attempts; any other error stops at
    // once and is reported with its errno.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      path_ = target.string() + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) {
        break;
      }
    }
    if (fd_ < 0) {
      throw MemorySaveFileError("Cannot create the file " + target.string() + ": " + std::strerror(errno));
    }
  }
  ~PartFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!committed_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t done = ::write(fd_, data, size);
      // An interrupted write is retried, a partial write advances the pointer and loops, and a
      // write of zero or an error throws.
      if (done < 0 && errno == EINTR) {
        continue;
      }
      if (done <= 0) {
        throw MemorySaveFileError("Cannot write the file " + target_.string() + ": " + std::strerror(errno));
      }
      data += done;
      size -= static_cast<std::size_t>(done);
    }
  }

  void Commit() {
    // fd_ is cleared before the check, so the destructor never closes it twice; if Commit throws,
    // committed_ stays false and the temporary file is removed.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
      throw MemorySaveFileError("Cannot write the file " + target_.string() + ": " + std::strerror(errno));
    }
    std::error_code error;
    // A rename within one directory replaces an existing target in one step, so the target is
    // never seen half written.
    std::filesystem::rename(path_, target_, error);
    if (error) {
      throw MemorySaveFileError("Cannot write the file " + target_.string() + ": " + error.message());
    }
    committed_ = true;
  }

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

MemoryRange MemoryRange::Ordered(std::uint32_t first, std::uint32_t second) {
  return first <= second ? MemoryRange{first, second} : MemoryRange{second, first};
}

MemoryChunk NextSaveChunk(std::uint32_t address, std::uint64_t remaining) {
  if (remaining > kSaveChunkSize) {
    return {address, kSaveChunkSize, kSaveChunkSize};
  }
  // Example: 40 bytes remaining at 0x1000 round up to a read of 64 with keep 40.
  std::uint64_t read = (remaining + kSaveReadUnit - 1) / kSaveReadUnit * kSaveReadUnit;
  read = std::min(read, kAddressSpace - address);
  return {address, static_cast<std::size_t>(read), static_cast<std::size_t>(remaining)};
}

std::string ProposedSaveFileName(const MemoryRange& range) {
  char name[32];
  std::snprintf(name, sizeof name, "%08X_%08X.dat", static_cast<unsigned>(range.start),
                static_cast<unsigned>(range.end));
  return name;
}

void SaveMemoryRange(const MemoryReader& read, const MemoryRange& range, const std::filesystem::path& path,
                     const MemorySaveProgress& progress) {
  const std::uint64_t total = range.ByteCount();
  // Returns before PartFile exists, so an empty range creates nothing and leaves an existing file
  // alone.
  if (total == 0) {
    return;
  }
  PartFile file(path);
  std::uint64_t written = 0;
  std::uint32_t address = range.start;
  CMsgBuffer buffer;
  while (written < total) {
    const MemoryChunk chunk = NextSaveChunk(address, total - written);
    // The buffer takes the whole rounded read; only its first keep bytes go to the file.
    buffer.Resize(chunk.readSize);
    read(chunk.address, buffer);
    file.Write(buffer.Data(), chunk.keep);
    written += chunk.keep;
    // readSize differs from keep only on the last chunk, after which the loop ends, so later
    // addresses stay exact.
    address += static_cast<std::uint32_t>(chunk.readSize);
    if (progress) {
      progress(written, total);
    }
  }
  // Reached only after every chunk was read and written; any throw above skips it.
  file.Commit();
}

void SaveMemoryRange(CScanner& scanner, const MemoryRange& range, const std::filesystem::path& path,
                     const MemorySaveProgress& progress) {
  // The lambda holds the scanner by reference, so the scanner must outlive the call.
  SaveMemoryRange([&scanner](std::uint32_t address, CMsgBuffer& buffer) { scanner.ReadMemory(address, buffer); }, range,
                  path, progress);
}

void StartMemorySave(WorkerJob& job, CScanner& scanner, const MemoryRange& range, const std::filesystem::path& path) {
  // range and path are copied into the job; job and scanner are captured by reference and must
  // outlive the run.
  job.Start([&job, &scanner, range, path] {
    std::int32_t posted = -1;
    SaveMemoryRange(scanner, range, path, [&job, &posted](std::uint64_t written, std::uint64_t total) {
      // total is never 0 here because empty ranges return first. Starting from -1 makes the first
      // chunk always post. Example: 1000 bytes post 25, 51, 76 and 100.
      const auto percent = static_cast<std::int32_t>(written * 100 / total);
      if (percent != posted) {
        job.Queue().Post(std::make_unique<CMessageLong>(kMemorySaveProgress, percent));
        posted = percent;
      }
    });
  });
}
