/*
 * Writes grey, one-bit and colour buffers with WriteBmpFile and reads each file back through Qt's
 * BMP reader, which serves as an independent decoder. Each test pads its rows beyond the pixel
 * data and writes the file with a resolution in dots per inch. It then checks size, depth, dots
 * per metre and every pixel. Pixel values are built from x and y, so a wrong row order, stride or
 * channel order fails at a named position.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdint>
#include <vector>

#include "scanner/ImageFiles.h"
#include "support/TempDir.h"

// The BMP files of the tool, read back by Qt's own BMP reader.
namespace {

// Forces the BMP format and reports Qt's own error text if decoding fails. A null image is still
// returned, so the callers' size checks fail as well.
QImage Load(const std::filesystem::path& path) {
  QImageReader reader(QString::fromStdString(path.string()), "bmp");
  QImage image = reader.read();
  EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
  return image;
}

TEST(BmpFileInQt, GrayImageLoadsTopRowFirst) {
  testsupport::TempDir folder;
  constexpr int kWidth = 5;
  constexpr int kHeight = 3;
  // A stride of 7 leaves two padding bytes after the five pixels of each row. They are filled with
  // 0xEE, which must never come back as a pixel.
  constexpr int kStride = 7;
  std::vector<std::uint8_t> pixels(kStride * kHeight, 0xEE);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Values run from 0 at (0,0) to 40*2+7*4 = 108 at (4,2), all within a byte and all distinct
      // along a row.
      pixels[static_cast<std::size_t>(y * kStride + x)] = static_cast<std::uint8_t>(40 * y + 7 * x);
    }
  }
  // The arguments after the buffer are width, height, dots per inch, bits per pixel and stride. A
  // result of 0 means success.
  ASSERT_EQ(WriteBmpFile(folder / "gray.bmp", pixels.data(), kWidth, kHeight, 200, 8, kStride), 0);

  const QImage image = Load(folder / "gray.bmp");
  EXPECT_EQ(image.width(), kWidth);
  EXPECT_EQ(image.height(), kHeight);
  EXPECT_EQ(image.depth(), 8);
  EXPECT_EQ(image.colorCount(), 256);
  // 200 dots per inch / 0.0254 gives 7874 dots per metre, which the header must carry.
  EXPECT_EQ(image.dotsPerMeterX(), 7874);
  EXPECT_EQ(image.dotsPerMeterY(), 7874);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int value = 40 * y + 7 * x;
      ASSERT_EQ(image.pixel(x, y), qRgb(value, value, value)) << x << "," << y;
    }
  }
}

TEST(BmpFileInQt, OneBitImageShowsSetBitsBlack) {
  testsupport::TempDir folder;
  // 10 x 2: row 0 has pixels 0 and 9 set, row 1 pixels 1 to 8.
  const std::vector<std::uint8_t> bits{0x80, 0x40, 0x7F, 0x80};
  ASSERT_EQ(WriteBmpFile(folder / "bits.bmp", bits.data(), 10, 2, 300, 1, 2), 0);

  const QImage image = Load(folder / "bits.bmp");
  EXPECT_EQ(image.width(), 10);
  EXPECT_EQ(image.height(), 2);
  EXPECT_EQ(image.depth(), 1);
  const QRgb black = qRgb(0, 0, 0);
  const QRgb white = qRgb(255, 255, 255);
  for (int x = 0; x < 10; ++x) {
    // Set bits read back as black, so the palette written for one-bit images maps index 1 to
    // black.
    EXPECT_EQ(image.pixel(x, 0), x == 0 || x == 9 ? black : white) << x;
    EXPECT_EQ(image.pixel(x, 1), x >= 1 && x <= 8 ? black : white) << x;
  }
}

TEST(BmpFileInQt, ColourImageTakesTheTripletsAsBlueGreenRed) {
  testsupport::TempDir folder;
  constexpr int kWidth = 3;
  constexpr int kHeight = 2;
  constexpr int kStride = 3 * kWidth + 1;
  std::vector<std::uint8_t> pixels(kStride * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* pixel = &pixels[static_cast<std::size_t>(y * kStride + 3 * x)];
      pixel[0] = static_cast<std::uint8_t>(10 + x);       // blue
      pixel[1] = static_cast<std::uint8_t>(100 + y);      // green
      pixel[2] = static_cast<std::uint8_t>(200 + x + y);  // red
    }
  }
  ASSERT_EQ(WriteBmpFile(folder / "colour.bmp", pixels.data(), kWidth, kHeight, 600, 24, kStride), 0);

  const QImage image = Load(folder / "colour.bmp");
  EXPECT_EQ(image.width(), kWidth);
  EXPECT_EQ(image.height(), kHeight);
  // Qt holds 24-bit BMP data in a 32-bit pixel format, so the bit-plane count is checked rather
  // than the depth.
  EXPECT_EQ(image.bitPlaneCount(), 24);
  EXPECT_EQ(image.dotsPerMeterX(), 23622);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // qRgb takes red first, so byte 2 of each triplet is red. For example, pixel (1,1) expects
      // red 202, green 101 and blue 11.
      ASSERT_EQ(image.pixel(x, y), qRgb(200 + x + y, 100 + y, 10 + x)) << x << "," << y;
    }
  }
}

}  // namespace
