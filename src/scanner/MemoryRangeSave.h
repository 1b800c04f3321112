#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

class CMsgBuffer;
class CScanner;
class WorkerJob;

// Copying a range of the scanner's memory into a binary file, as the
// Restore window and `lumoctl save-memory` do it.
//
// The range is [start, end); a start above the end is swapped with it. It
// is read in chunks: 256 bytes while more than 256 remain, then the rest
// rounded up to a multiple of 32 (the scanner reads in 32-byte units), of
// which only the bytes still needed are written.
struct MemoryRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // not included

  static MemoryRange Ordered(std::uint32_t first, std::uint32_t second);
  std::uint64_t ByteCount() const { return std::uint64_t{end} - start; }
};

struct MemoryChunk {
  std::uint32_t address = 0;
  std::size_t readSize = 0;
  std::size_t keep = 0;  // bytes of the read that belong to the range
};

inline constexpr std::size_t kSaveChunkSize = 256;
inline constexpr std::size_t kSaveReadUnit = 32;

// The chunk read at `address` when `remaining` bytes are still needed
// (remaining > 0). The rounding never reads past the top of the address space.
MemoryChunk NextSaveChunk(std::uint32_t address, std::uint64_t remaining);

// "%08X_%08X.dat": the name the Restore window proposes for a range.
std::string ProposedSaveFileName(const MemoryRange& range);

// A file that could not be created, written or put in place.
class MemorySaveFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads `length` bytes at `address` into the buffer (sized by the caller);
// throws CCmdError when the scanner fails.
using MemoryReader = std::function<void(std::uint32_t address, CMsgBuffer& buffer)>;
// Called after every chunk with the bytes written so far and the total.
using MemorySaveProgress = std::function<void(std::uint64_t written, std::uint64_t total)>;

// Saves the range to `path`. The bytes go to a temporary file beside it that
// replaces `path` only when every byte was read: a failed read (CCmdError,
// rethrown) or a file error (MemorySaveFileError) leaves no file behind and
// an existing file at `path` untouched. An empty range creates no file.
void SaveMemoryRange(const MemoryReader& read, const MemoryRange& range, const std::filesystem::path& path,
                     const MemorySaveProgress& progress = {});
void SaveMemoryRange(CScanner& scanner, const MemoryRange& range, const std::filesystem::path& path,
                     const MemorySaveProgress& progress = {});

// The save as a worker job, shared by the Restore window and lumoctl: the
// job's queue receives a CMessageLong with id kMemorySaveProgress and the
// percentage written each time it grows; the job keeps a CCmdError or a
// MemorySaveFileError as its failure.
inline constexpr std::int32_t kMemorySaveProgress = 0x3B00;
void StartMemorySave(WorkerJob& job, CScanner& scanner, const MemoryRange& range, const std::filesystem::path& path);
