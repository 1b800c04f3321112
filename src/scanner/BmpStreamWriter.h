#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class PendingFile;

// A BMP written as the lines of a page arrive, without the page in memory:
// the same bytes WriteBmpFile writes for the whole image. A BMP keeps its
// rows bottom-up, so the writer places each row counted back from a
// reserved height (the height the caller expects) and, when fewer rows
// came, moves the rows down to the header once at the end; more rows than
// expected widen the reserve as they come. Like WriteBmpFile the file
// appears under its name only when Finish() succeeds.
class BmpStreamWriter {
 public:
  // 1, 8 or 24 bits per pixel (any other value gives an empty file, as
  // WriteBmpFile does). `expectedHeight` is the number of rows the caller
  // expects, 0 when it cannot say. A negative width or dpi, or a file that
  // cannot be created make a writer that is not open (its rows are
  // ignored, Finish() fails).
  BmpStreamWriter(const std::filesystem::path& path, int width, int dpi, int bitsPerPixel, int expectedHeight = 0);
  BmpStreamWriter(const BmpStreamWriter&) = delete;
  BmpStreamWriter& operator=(const BmpStreamWriter&) = delete;
  ~BmpStreamWriter();

  bool IsOpen() const;

  // Appends `rows` rows, top row first, `stride` bytes apart, in the form
  // WriteBmpFile takes them (packed bits with a set bit black, gray bytes,
  // or byte triplets).
  void AddRows(const std::uint8_t* data, int rows, int stride);

  int Rows() const { return rows_; }

  // Writes the header for the rows that came and puts the file in place.
  // False when anything could not be written (no file then).
  bool Finish();

 private:
  std::uint64_t SlotOffset(std::uint64_t slot) const { return headerSize_ + slot * rowSize_; }
  // Moves `size` bytes from `from` to `to` within the file.
  void Move(std::uint64_t from, std::uint64_t to, std::uint64_t size);
  // Widens the reserve to at least `rows` rows.
  void Reserve(std::uint64_t rows);

  std::unique_ptr<PendingFile> file_;
  int width_;
  int dpi_;
  int bitsPerPixel_;
  bool pixels_ = false;  // a format with rows (otherwise an empty file)
  std::size_t headerSize_ = 0;
  std::size_t rowSize_ = 0;
  std::size_t sourceBytes_ = 0;
  std::uint64_t reserved_ = 0;
  int rows_ = 0;
  std::vector<std::uint8_t> buffer_;
};
