#include "scanner/BmpStreamWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "scanner/ImageFileLayout.h"
#include "scanner/PendingFile.h"

namespace {

// Rows go to the file, and move within it, in pieces of about this size.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

}  // namespace

BmpStreamWriter::BmpStreamWriter(const std::filesystem::path& path, int width, int dpi, int bitsPerPixel,
                                 int expectedHeight)
    : width_(width), dpi_(dpi), bitsPerPixel_(bitsPerPixel) {
  if (width < 0 || dpi < 0) {
    return;
  }
  file_ = std::make_unique<PendingFile>(path);
  pixels_ = bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 24;
  if (!pixels_) {
    return;
  }
  rowSize_ = imagefile::BmpRowSize(width, bitsPerPixel);
  sourceBytes_ = imagefile::BmpSourceRowBytes(width, bitsPerPixel);
  headerSize_ = imagefile::BmpHeader(width, 0, dpi, bitsPerPixel, rowSize_).size();
  reserved_ = static_cast<std::uint64_t>(std::max(expectedHeight, 0));
}

BmpStreamWriter::~BmpStreamWriter() = default;

bool BmpStreamWriter::IsOpen() const {
  return file_ != nullptr && file_->IsOpen();
}

void BmpStreamWriter::Move(std::uint64_t from, std::uint64_t to, std::uint64_t size) {
  if (from == to || size == 0) {
    return;
  }
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPieceBytes)));
  // Towards the end of the file the last piece goes first, towards the
  // start the first, so that no piece overwrites bytes still to be moved.
  const bool up = to > from;
  for (std::uint64_t done = 0; done < size && file_->Good();) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - done));
    const std::uint64_t at = up ? size - done - length : done;
    if (!file_->ReadAt(from + at, piece.data(), length)) {
      return;
    }
    file_->WriteAt(to + at, piece.data(), length);
    done += length;
  }
}

void BmpStreamWriter::Reserve(std::uint64_t rows) {
  if (rows <= reserved_) {
    return;
  }
  // Doubling keeps the moves of a page that keeps coming to about its size.
  const std::uint64_t wider = std::max(rows, 2 * reserved_);
  const auto kept = static_cast<std::uint64_t>(rows_);
  Move(SlotOffset(reserved_ - kept), SlotOffset(wider - kept), kept * rowSize_);
  reserved_ = wider;
}

void BmpStreamWriter::AddRows(const std::uint8_t* data, int rows, int stride) {
  if (!IsOpen() || !pixels_ || rows <= 0 || data == nullptr) {
    return;
  }
  const int piece = static_cast<int>(std::max<std::size_t>(1, kPieceBytes / std::max<std::size_t>(rowSize_, 1)));
  for (int first = 0; first < rows; first += piece) {
    const int count = std::min(piece, rows - first);
    Reserve(static_cast<std::uint64_t>(rows_) + static_cast<std::uint64_t>(count));
    // Row rows_ + i sits in slot reserved - 1 - (rows_ + i): the piece is
    // laid out last row first.
    buffer_.assign(static_cast<std::size_t>(count) * rowSize_, 0);
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* source = data + static_cast<std::ptrdiff_t>(first + i) * stride;
      std::uint8_t* target = buffer_.data() + static_cast<std::size_t>(count - 1 - i) * rowSize_;
      if (bitsPerPixel_ == 1) {
        for (std::size_t b = 0; b < sourceBytes_; ++b) {
          target[b] = static_cast<std::uint8_t>(~source[b]);
        }
      } else {
        std::memcpy(target, source, sourceBytes_);
      }
    }
    const std::uint64_t slot = reserved_ - static_cast<std::uint64_t>(rows_) - static_cast<std::uint64_t>(count);
    file_->WriteAt(SlotOffset(slot), buffer_.data(), buffer_.size());
    rows_ += count;
  }
}

bool BmpStreamWriter::Finish() {
  if (!IsOpen()) {
    return false;
  }
  if (pixels_) {
    const auto rows = static_cast<std::uint64_t>(rows_);
    // The file size is a 32-bit field.
    if (headerSize_ + rows * rowSize_ > std::numeric_limits<std::uint32_t>::max()) {
      file_.reset();
      return false;
    }
    Move(SlotOffset(reserved_ - rows), SlotOffset(0), rows * rowSize_);
    file_->Truncate(SlotOffset(rows));
    const std::vector<std::uint8_t> header = imagefile::BmpHeader(width_, rows_, dpi_, bitsPerPixel_, rowSize_);
    file_->WriteAt(0, header.data(), header.size());
  }
  const bool committed = file_->Commit();
  file_.reset();
  return committed;
}
