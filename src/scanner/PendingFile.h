#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A file written under a temporary name in the target's folder and renamed
// to the target by Commit(); removed when it goes without Commit(), so a
// failed or abandoned write never leaves a half-written file behind.
//
// Write() appends through the stream's buffer; the positioned calls
// (WriteAt, ReadAt, Truncate) flush it first and work on the file itself.
// The first failure is kept: later writes do nothing and Commit() fails.
class PendingFile {
 public:
  explicit PendingFile(const std::filesystem::path& target);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  bool IsOpen() const { return file_ != nullptr; }
  // Whether every write so far succeeded.
  bool Good() const { return file_ != nullptr && ok_; }

  void Write(const void* bytes, std::size_t size);
  void Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

  void WriteAt(std::uint64_t offset, const void* bytes, std::size_t size);
  // Reads `size` bytes at `offset`; false (and the file marked failed) when
  // they are not all there.
  bool ReadAt(std::uint64_t offset, void* bytes, std::size_t size);
  void Truncate(std::uint64_t size);

  // Closes the file and renames it to the target.
  bool Commit();

 private:
  bool Flush();

  std::filesystem::path target_;
  std::string temporary_;
  // The stream's buffer: large, so that a file written row by row goes out
  // in few writes.
  std::unique_ptr<char[]> buffer_;
  std::FILE* file_ = nullptr;
  bool ok_ = true;
};
