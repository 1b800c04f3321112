#include "scanner/ImageFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A file written under a temporary name in the target's folder and renamed
// to the target by Commit(); removed when it goes without Commit().
class PendingFile {
 public:
  explicit PendingFile(const std::filesystem::path& target) : target_(target) {
    std::string pattern = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      return;
    }
    temporary_ = pattern;
    ::fchmod(fd, 0644);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      ::close(fd);
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
    if (!temporary_.empty()) {
      ::unlink(temporary_.c_str());
    }
  }

  bool IsOpen() const { return file_ != nullptr; }

  void Write(const void* bytes, std::size_t size) {
    if (ok_ && size > 0 && std::fwrite(bytes, 1, size, file_) != size) {
      ok_ = false;
    }
  }
  void Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

  bool Commit() {
    if (file_ == nullptr) {
      return false;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok_ || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
      return false;
    }
    temporary_.clear();
    return true;
  }

 private:
  std::filesystem::path target_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool ok_ = true;
};

void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

std::uint16_t Sample(const std::uint8_t* row, std::size_t index) {
  std::uint16_t sample;
  std::memcpy(&sample, row + index * sizeof sample, sizeof sample);
  return sample;
}

// --- BMP ---

constexpr std::size_t kBmpHeaderSize = 54;

std::size_t BmpRowSize(int width, int bitsPerPixel) {
  const auto w = static_cast<std::size_t>(width);
  switch (bitsPerPixel) {
    case 1:
      return ((w + 7) / 8 + 3) / 4 * 4;
    case 8:
      return (w + 3) / 4 * 4;
    default:
      return (3 * w + 3) / 4 * 4;
  }
}

std::vector<std::uint8_t> BmpHeader(int width, int height, int dpi, int bitsPerPixel, std::size_t rowSize) {
  const std::size_t paletteEntries = bitsPerPixel == 1 ? 2 : bitsPerPixel == 8 ? 256 : 0;
  const std::size_t paletteSize = 4 * paletteEntries;
  std::vector<std::uint8_t> header(kBmpHeaderSize + paletteSize, 0);
  std::uint8_t* h = header.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(kBmpHeaderSize + paletteSize + static_cast<std::size_t>(height) * rowSize));
  Put32(h + 10, static_cast<std::uint32_t>(kBmpHeaderSize + paletteSize));
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(width));
  Put32(h + 22, static_cast<std::uint32_t>(height));
  Put16(h + 26, 1);
  Put16(h + 28, static_cast<std::uint32_t>(bitsPerPixel));
  const auto pixelsPerMetre = static_cast<std::uint32_t>(dpi * 10000 / 254);
  Put32(h + 38, pixelsPerMetre);
  Put32(h + 42, pixelsPerMetre);
  Put32(h + 46, static_cast<std::uint32_t>(paletteEntries));
  std::uint8_t* palette = h + kBmpHeaderSize;
  if (bitsPerPixel == 1) {
    std::memset(palette + 4, 255, 3);  // entry 0 black, entry 1 white
  } else if (bitsPerPixel == 8) {
    for (std::size_t i = 0; i < 256; ++i) {
      std::memset(palette + 4 * i, static_cast<int>(i), 3);
    }
  }
  return header;
}

// --- TIFF ---

constexpr std::size_t kTiffHeaderSize = 256;
constexpr std::uint32_t kXResolutionOffset = 160;
constexpr std::uint32_t kYResolutionOffset = 168;
constexpr std::uint32_t kBitsPerSampleOffset = 224;

enum TiffType : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

std::vector<std::uint8_t> TiffHeader(int width, int height, int dpi, int bitsPerPixel, std::size_t rowBytes) {
  const bool colour = bitsPerPixel == 24 || bitsPerPixel == 48;
  const std::uint32_t bitsPerSample = bitsPerPixel == 8 || bitsPerPixel == 24 ? 8 : 16;
  std::vector<std::uint8_t> header(kTiffHeaderSize, 0);
  std::uint8_t* h = header.data();
  h[0] = 'I';
  h[1] = 'I';
  Put16(h + 2, 42);
  Put32(h + 4, 8);
  Put16(h + 8, 12);
  std::uint8_t* entry = h + 10;
  auto add = [&entry](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    Put16(entry, tag);
    Put16(entry + 2, type);
    Put32(entry + 4, count);
    if (type == kShort && count == 1) {
      Put16(entry + 8, value);
    } else {
      Put32(entry + 8, value);
    }
    entry += 12;
  };
  add(254, kLong, 1, 0);
  add(256, kLong, 1, static_cast<std::uint32_t>(width));
  add(257, kLong, 1, static_cast<std::uint32_t>(height));
  if (colour) {
    add(258, kShort, 3, kBitsPerSampleOffset);
  } else {
    add(258, kShort, 1, bitsPerSample);
  }
  add(259, kShort, 1, 1);
  add(262, kShort, 1, colour ? 2 : 1);
  add(273, kLong, 1, kTiffHeaderSize);
  add(277, kShort, 1, colour ? 3 : 1);
  add(279, kLong, 1, static_cast<std::uint32_t>(static_cast<std::size_t>(height) * rowBytes));
  add(282, kRational, 1, kXResolutionOffset);
  add(283, kRational, 1, kYResolutionOffset);
  add(296, kShort, 1, 2);
  // The next-directory offset after the twelve entries stays 0.
  Put32(h + kXResolutionOffset, static_cast<std::uint32_t>(dpi));
  Put32(h + kXResolutionOffset + 4, 1);
  Put32(h + kYResolutionOffset, static_cast<std::uint32_t>(dpi));
  Put32(h + kYResolutionOffset + 4, 1);
  if (colour) {
    for (int i = 0; i < 3; ++i) {
      Put16(h + kBitsPerSampleOffset + 2 * i, bitsPerSample);
    }
  }
  return header;
}

}  // namespace

int WriteBmpFile(const std::filesystem::path& path, const std::uint8_t* data, int width, int height, int dpi,
                 int bitsPerPixel, int stride) {
  if (width < 0 || height < 0 || dpi < 0 || (data == nullptr && width > 0 && height > 0)) {
    return -1;
  }
  PendingFile file(path);
  if (!file.IsOpen()) {
    return -1;
  }
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) {
    return file.Commit() ? 0 : -1;
  }
  const std::size_t rowSize = BmpRowSize(width, bitsPerPixel);
  file.Write(BmpHeader(width, height, dpi, bitsPerPixel, rowSize));

  const auto w = static_cast<std::size_t>(width);
  const std::size_t sourceBytes = bitsPerPixel == 1 ? (w + 7) / 8 : bitsPerPixel == 8 ? w : 3 * w;
  std::vector<std::uint8_t> row(rowSize, 0);
  for (int y = height - 1; y >= 0; --y) {
    const std::uint8_t* source = data + static_cast<std::ptrdiff_t>(y) * stride;
    if (bitsPerPixel == 1) {
      for (std::size_t i = 0; i < sourceBytes; ++i) {
        row[i] = static_cast<std::uint8_t>(~source[i]);
      }
    } else {
      std::memcpy(row.data(), source, sourceBytes);
    }
    file.Write(row);
  }
  return file.Commit() ? 0 : -1;
}

int WriteTiffFile(const std::filesystem::path& path, const std::uint16_t* data, int width, int height, int stride,
                  int dpi, int bitsPerPixel) {
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 48) {
    return -1;
  }
  if (width < 0 || height < 0 || dpi < 0 || (data == nullptr && width > 0 && height > 0)) {
    return -1;
  }
  const auto w = static_cast<std::size_t>(width);
  const std::size_t samples = bitsPerPixel == 24 || bitsPerPixel == 48 ? 3 * w : w;
  const bool wide = bitsPerPixel == 16 || bitsPerPixel == 48;
  const std::size_t rowBytes = wide ? 2 * samples : samples;

  PendingFile file(path);
  if (!file.IsOpen()) {
    return -1;
  }
  file.Write(TiffHeader(width, height, dpi, bitsPerPixel, rowBytes));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  std::vector<std::uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = bytes + static_cast<std::ptrdiff_t>(y) * stride;
    if (wide) {
      for (std::size_t i = 0; i < samples; ++i) {
        Put16(row.data() + 2 * i, Sample(source, i));
      }
    } else {
      for (std::size_t i = 0; i < samples; ++i) {
        row[i] = static_cast<std::uint8_t>(std::min(Sample(source, i) >> 4, 255));
      }
    }
    file.Write(row);
  }
  return file.Commit() ? 0 : -1;
}
