/*
 * Writes an uncompressed TIFF in three stages. The constructor writes a header for zero rows,
 * AddRows and AddRows8 append rows and count them, and Finish rewrites the header at offset 0 with
 * the final row count before committing the pending file. Once file_ is reset, by Finish or by a
 * failed open, the writer stays closed.
 */
#include "scanner/TiffStreamWriter.h"

#include <cstring>
#include <limits>

#include "scanner/ImageFileLayout.h"
#include "scanner/PendingFile.h"

TiffStreamWriter::TiffStreamWriter(const std::filesystem::path& path, int width, int dpi, int bitsPerPixel)
    : width_(width), dpi_(dpi), bitsPerPixel_(bitsPerPixel) {
  // Invalid arguments leave file_ null, so IsOpen is false and every later call does nothing or
  // fails.
  if (!imagefile::TiffBitsValid(bitsPerPixel) || width < 0 || dpi < 0) {
    return;
  }
  samples_ = imagefile::TiffRowSamples(width, bitsPerPixel);
  // A 16 or 48-bit file takes two bytes per sample; row_ is the conversion buffer reused for every
  // row.
  rowBytes_ = imagefile::TiffWide(bitsPerPixel) ? 2 * samples_ : samples_;
  row_.resize(rowBytes_);
  file_ = std::make_unique<PendingFile>(path);
  // The header of an empty image holds the place of the final one.
  file_->Write(imagefile::TiffHeader(width, 0, dpi, bitsPerPixel, rowBytes_));
}

TiffStreamWriter::~TiffStreamWriter() = default;

bool TiffStreamWriter::IsOpen() const {
  return file_ != nullptr && file_->IsOpen();
}

void TiffStreamWriter::AddRows(const std::uint16_t* data, int rows, int stride) {
  if (!IsOpen() || rows <= 0 || data == nullptr) {
    return;
  }
  const bool wide = imagefile::TiffWide(bitsPerPixel_);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  for (int y = 0; y < rows; ++y) {
    // stride counts bytes, so each row is addressed through a byte pointer and converted into row_
    // before it is written.
    imagefile::TiffRow(row_.data(), bytes + static_cast<std::ptrdiff_t>(y) * stride, samples_, wide);
    file_->Write(row_);
  }
  rows_ += rows;
}

void TiffStreamWriter::AddRows8(const std::uint8_t* data, int rows, int stride) {
  if (!IsOpen() || rows <= 0 || data == nullptr || imagefile::TiffWide(bitsPerPixel_)) {
    return;
  }
  for (int y = 0; y < rows; ++y) {
    file_->Write(data + static_cast<std::ptrdiff_t>(y) * stride, rowBytes_);
  }
  rows_ += rows;
}

bool TiffStreamWriter::Finish() {
  if (!IsOpen()) {
    return false;
  }
  // The strip size is a 32-bit field.
  if (static_cast<std::uint64_t>(rows_) * rowBytes_ > std::numeric_limits<std::uint32_t>::max()) {
    file_.reset();
    return false;
  }
  const std::vector<std::uint8_t> header = imagefile::TiffHeader(width_, rows_, dpi_, bitsPerPixel_, rowBytes_);
  file_->WriteAt(0, header.data(), header.size());
  const bool committed = file_->Commit();
  file_.reset();
  return committed;
}
