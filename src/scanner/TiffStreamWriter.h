#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class PendingFile;

// A TIFF written row by row as the lines of a page arrive, without the page
// in memory: the same bytes WriteTiffFile writes for the whole image (one
// uncompressed strip), the height and strip size put into the header when
// the last row is in. Like WriteTiffFile the file appears under its name
// only when Finish() succeeds; a writer dropped before that leaves nothing.
class TiffStreamWriter {
 public:
  // 8 or 16 bits per pixel for gray, 24 or 48 for colour; any other value,
  // a negative width or dpi, or a file that cannot be created make a
  // writer that is not open (its rows are ignored, Finish() fails).
  TiffStreamWriter(const std::filesystem::path& path, int width, int dpi, int bitsPerPixel);
  TiffStreamWriter(const TiffStreamWriter&) = delete;
  TiffStreamWriter& operator=(const TiffStreamWriter&) = delete;
  ~TiffStreamWriter();

  bool IsOpen() const;

  // Appends `rows` rows of 16-bit samples, `stride` bytes apart, as
  // WriteTiffFile takes them (12-bit samples shifted right by 4 for an 8 or
  // 24-bit file, unchanged for 16 and 48).
  void AddRows(const std::uint16_t* data, int rows, int stride);
  // Appends `rows` rows of 8-bit samples for an 8 or 24-bit file, written as
  // they are (the same file as their samples shifted left by 4 would give).
  // Ignored for a 16 or 48-bit file.
  void AddRows8(const std::uint8_t* data, int rows, int stride);

  int Rows() const { return rows_; }

  // Completes the header and puts the file in place. False when anything
  // could not be written (no file then).
  bool Finish();

 private:
  std::unique_ptr<PendingFile> file_;
  int width_;
  int dpi_;
  int bitsPerPixel_;
  std::size_t samples_ = 0;
  std::size_t rowBytes_ = 0;
  int rows_ = 0;
  std::vector<std::uint8_t> row_;
};
