// Image capture and whole-page scans: a short capture of averaged lines
// (the adjustments' measurement), one page through the page pipeline saved
// as BMP or TIFF, and the 16-bit test scan. Page scans print their progress
// on stderr.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/CMessageImage.h"
#include "base/CSumBuf.h"
#include "base/Localisation.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "cli/CommandSet.h"
#include "cli/CommandsShadingScan.h"
#include "scanner/BmpStreamWriter.h"
#include "scanner/Capture.h"
#include "scanner/PixelFormat.h"
#include "scanner/ScanPage.h"
#include "scanner/TestScan.h"
#include "scanner/TiffStreamWriter.h"

namespace {

// Written into rgbValue by every command here before any read; the adjustment commands write the
// same 16.
constexpr std::uint8_t kLineOrder = 16;

// Options shared by the three commands; zero / empty means "as the scan
// settings are".
struct CaptureOptions {
  // Zero keeps the scanner's current resolution. Otherwise it is 300 or 600, or also 100 and 200
  // for test-scan, as each command's parser checks.
  int dpi = 0;
  // gray and colour form one pair the parser makes exclusive, and simplex and duplex another. When
  // neither flag of a pair is set, that setting is left as it is.
  bool gray = false;
  bool colour = false;
  bool simplex = false;
  bool duplex = false;
  // Used by capture only, which rejects values outside 1 to kMaxCaptureLines.
  int lines = kAdjustReadLines;
  // The read-mode number that capture writes into scanOption.
  int readMode = kReadModeWhite;
  std::string out;
  std::string shading;  // test-scan: the 8-bit scan with this shading option
  // Passed on to the shading test scan only; the 16-bit test scan rejects it.
  bool yes = false;
};

// Each char goes through unsigned char, since std::tolower is undefined for negative values other
// than EOF.
std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Resolution, colour mode and sides from the options, in line order.
void ApplyImageOptions(CScanner& scanner, const CaptureOptions& options) {
  // Always set. Resolution, colour and sides change only when their options were given, so a
  // command otherwise keeps what an earlier command left on the same scanner object.
  scanner.rgbValue = kLineOrder;
  if (options.dpi != 0) {
    scanner.xResolution = static_cast<std::uint16_t>(options.dpi);
    scanner.yResolution = static_cast<std::uint16_t>(options.dpi);
  }
  if (options.gray || options.colour) {
    scanner.samplesPerPixel = options.colour ? 3 : 1;
    scanner.composition = options.colour ? 5 : 2;
  }
  if (options.simplex || options.duplex) {
    // Duplex is 1 and simplex is 0.
    scanner.scanningSide = options.duplex ? 1 : 0;
  }
}

// The virtual scanner feeds what is in its feeder; a page scan on a fresh
// one gets one plain sheet.
void FeedVirtualSheet(CliContext& context) {
  // A real scanner is left alone. On the virtual one a sheet is loaded only when the feeder is
  // empty and none is in the path, so sheets a script loaded are scanned as they are.
  if (!context.HasVirtualDevice()) {
    return;
  }
  sim::VirtualScanner& device = context.VirtualDevice();
  const sim::VirtualScanner::Status status = device.GetStatus();
  if (status.sheetsInFeeder == 0 && !status.sheetInPath) {
    device.LoadPaper(1);
    std::cerr << "virtual scanner: one sheet put into the feeder\n";
  }
}

// ---- capture -------------------------------------------------------------------

const char* PlaneName(int planes, int plane) {
  // plane must be below planes; with one plane the name is "gray" whatever the index.
  static const char* const kColours[] = {"red", "green", "blue"};
  return planes == 1 ? "gray" : kColours[plane];
}

int Capture(CliContext& context, const CaptureOptions& options) {
  // Checked before the scanner is touched.
  if (options.lines < 1 || options.lines > kMaxCaptureLines) {
    throw CliUsageError("--lines: 1 to " + std::to_string(kMaxCaptureLines));
  }
  CScannerLumo& scanner = context.Scanner();
  ApplyImageOptions(scanner, options);
  // The adjustment read decides the sides from the line order (duplex);
  // --simplex and --duplex then choose.
  const std::int32_t sideChoice = scanner.scanningSide;
  // SetupAdjustRead sets the sides itself, so the value ApplyImageOptions chose is saved first and
  // put back only when --simplex or --duplex was given.
  SetupAdjustRead(scanner, options.lines);
  if (options.simplex || options.duplex) {
    scanner.scanningSide = sideChoice;
  }
  scanner.scanOption = options.readMode;
  std::fill_n(scanner.imageSwitches.begin(), 5, std::uint8_t{0});

  CSumBuf sums;
  // Only the moving-paper read mode passes the adjust-read flag to CaptureLines.
  CaptureLines(scanner, sums, 1, options.readMode == kReadModeAdjust ? kCaptureAdjustReadMode : 0);

  // std::max guards against a samplesPerPixel of 0, which would otherwise divide by zero below.
  const int planes = std::max<int>(scanner.samplesPerPixel, 1);
  const int sides = scanner.scanningSide != 0 ? 2 : 1;
  std::cerr << "capture: " << scanner.xResolution << " dpi, " << (planes == 3 ? "colour" : "gray") << ", "
            << (sides == 2 ? "duplex" : "simplex") << ", " << options.lines << " lines, read mode " << options.readMode
            << '\n';
  // With --out every sum goes to the file and no per-plane summary is printed.
  if (!options.out.empty()) {
    if (!sums.SaveText(options.out)) {
      throw CliFailure(LocText("Cannot write the file.") + " " + options.out);
    }
    std::cout << "capture: " << sums.GetSize() << " values to " << options.out << '\n';
    return kExitOk;
  }
  // The sums hold planes × sides equal parts, plane by plane and front before back within a plane.
  // Colour duplex gives six parts, and green back is part 1 × 2 + 1 = 3. Any remainder of the
  // division is not shown.
  const std::size_t part = sums.GetSize() / static_cast<std::size_t>(planes * sides);
  for (int plane = 0; plane < planes; ++plane) {
    for (int side = 0; side < sides; ++side) {
      CSumBuf values;
      values.SetSize(part);
      const std::size_t first = static_cast<std::size_t>(plane * sides + side) * part;
      std::copy_n(sums.GetData() + first, part, values.GetData());
      values.SetCount(1);
      std::cout << PlaneName(planes, plane) << ' ' << (side == 0 ? "front" : "back") << ": min " << values.GetMin()
                << " max " << values.GetMax() << " mean " << values.GetMean() << '\n';
    }
  }
  return kExitOk;
}

// ---- scan-page -------------------------------------------------------------------

enum class ImageFile { Bmp, Tiff };

// The extension is compared in lower case, so .TIF counts. .tif and .tiff always mean TIFF and
// .bmp only when tiffOnly is false; anything else is a usage error.
ImageFile ImageFileOf(const std::string& path, bool tiffOnly) {
  const std::string extension = Lowercase(std::filesystem::path(path).extension().string());
  if (extension == ".tif" || extension == ".tiff") {
    return ImageFile::Tiff;
  }
  if (extension == ".bmp" && !tiffOnly) {
    return ImageFile::Bmp;
  }
  throw CliUsageError(tiffOnly ? "--out: a .tif file" : "--out: a .bmp or .tif file");
}

// The page file, written stretch by stretch as the page pipeline hands the
// stretches on. Each line holds the image pixels of the front side, then of
// the back side; the bytes after them are the sensor's dummy positions.
class PageFile {
 public:
  // expectedLines goes only to the BMP writer.
  PageFile(std::string path, ImageFile kind, int sides, int expectedLines)
      : path_(std::move(path)), kind_(kind), sides_(sides), expectedLines_(expectedLines) {}

  // The file opens on the first stretch, since its resolution and width come from the image.
  void Add(const CMessageImage& stretch) {
    if (!bmp_ && !tiff_) {
      Open(stretch);
    }
    const int lines = static_cast<int>(stretch.GetLines());
    // The full line length is passed as the row stride, while the writer's width is pixelsPerLine.
    const int stride = static_cast<int>(stretch.GetLineBytes());
    // The TIFF of an 8-bit page holds its bytes as they are (the writer's
    // 12-bit samples would be the bytes shifted up by four).
    if (bmp_) {
      bmp_->AddRows(stretch.GetData(), lines, stride);
    } else {
      tiff_->AddRows8(stretch.GetData(), lines, stride);
    }
    lines_ += static_cast<std::size_t>(lines);
  }

  // Requires Started(); ScanPageCommand checks that before calling it.
  void Finish() {
    if (bmp_ ? !bmp_->Finish() : !tiff_->Finish()) {
      throw CliFailure(LocText("Cannot write the file.") + " " + path_);
    }
  }

  bool Started() const { return bmp_ || tiff_; }
  int PixelsPerLine() const { return pixelsPerLine_; }
  std::size_t Lines() const { return lines_; }
  int Dpi() const { return dpi_; }

 private:
  void Open(const CMessageImage& first) {
    dpi_ = static_cast<int>(first.GetXResolution());
    // A known side length for this resolution, times the number of sides, gives the width; duplex
    // doubles it. A length of 0 falls back to the first stretch's own width.
    const std::size_t imageSide = ImageSideLength(dpi_);
    pixelsPerLine_ = imageSide != 0 ? static_cast<int>(imageSide) * sides_ : static_cast<int>(first.GetWidth());
    if (kind_ == ImageFile::Bmp) {
      bmp_ = std::make_unique<BmpStreamWriter>(path_, pixelsPerLine_, dpi_, 8, expectedLines_);
    } else {
      tiff_ = std::make_unique<TiffStreamWriter>(path_, pixelsPerLine_, dpi_, 8);
    }
  }

  std::string path_;
  ImageFile kind_;
  int sides_;
  int expectedLines_;
  int pixelsPerLine_ = 0;
  int dpi_ = 0;
  std::size_t lines_ = 0;
  std::unique_ptr<BmpStreamWriter> bmp_;
  std::unique_ptr<TiffStreamWriter> tiff_;
};

// The file name is checked before the scanner is set up, so a wrong extension fails without a
// scan.
int ScanPageCommand(CliContext& context, const CaptureOptions& options) {
  const ImageFile kind = ImageFileOf(options.out, false);
  CScannerLumo& scanner = context.Scanner();
  ApplyImageOptions(scanner, options);
  FeedVirtualSheet(context);
  scanner.firstModeSwitch = 1;  // the page ends at the sheet's trailing edge

  // Sides are read after ApplyImageOptions, so they follow --simplex or --duplex, or else the
  // earlier setting.
  const int sides = scanner.scanningSide != 0 ? 2 : 1;
  PageFile file(options.out, kind, sides, scanner.GetMaxLength());
  // Each stretch is written as it arrives, so the page is never held whole; notices and line
  // counts go out as progress.
  const bool scanned = ScanPageStretches(
      scanner, [&file](std::unique_ptr<CMessageImage> stretch) { file.Add(*stretch); },
      [](const std::string& notice) { cli::Progress("scan-page: " + notice); },
      [](std::size_t lines) { cli::Progress("scan-page: " + std::to_string(lines) + " lines"); });
  // A scan that reports success but delivers no stretch also fails, since the file was never
  // opened.
  if (!scanned || !file.Started()) {
    throw CliFailure("scan-page: the scanner sent no image data");
  }
  file.Finish();
  std::cout << "scan-page: " << file.PixelsPerLine() << " x " << file.Lines() << " pixels, " << file.Dpi()
            << " dpi, to " << options.out << '\n';
  return kExitOk;
}

// ---- test-scan -------------------------------------------------------------------

int TestScanCommand(CliContext& context, const CaptureOptions& options) {
  // With --shading everything goes to the shading test scan, at 300 dpi unless --dpi was given.
  // --gray and --simplex are not passed on, so a false colour means gray there.
  if (!options.shading.empty()) {
    ShadingScanOptions shading;
    shading.shading = options.shading;
    shading.dpi = options.dpi != 0 ? options.dpi : 300;
    shading.colour = options.colour;
    shading.duplex = options.duplex;
    shading.yes = options.yes;
    shading.out = options.out;
    return ShadingTestScanCommand(context, shading);
  }
  // The parser lets 100 and 200 through for --shading; without it only 300 and 600 remain.
  if (options.dpi != 0 && options.dpi != 300 && options.dpi != 600) {
    throw CliUsageError("--dpi: 300 or 600 without --shading");
  }
  if (options.duplex || options.yes) {
    throw CliUsageError("--duplex and --yes go with --shading; the 16-bit test scan is one-sided");
  }
  if (options.out.empty()) {
    throw CliUsageError("--out FILE.tif is required");
  }
  // Called only to reject a name that is not .tif or .tiff; the returned kind is not needed.
  ImageFileOf(options.out, true);
  CScannerLumo& scanner = context.Scanner();
  ApplyImageOptions(scanner, options);
  scanner.scanningSide = 0;  // the test scan is one-sided
  // Without an adjustment in this run the adjusted records are empty: the
  // values the scanner reported at identification stand in for them, the
  // gray gains and offsets of its light adjustment data (what a flash save
  // keeps) or, when it had none, the defaults that took their place.
  const tagANALOGRECORD empty{};
  // The fallback applies only when both adjusted records and the stored LED groups still equal
  // their value-initialised state.
  if (scanner.gain[kRecordAdjusted] == empty && scanner.offset[kRecordAdjusted] == empty &&
      scanner.storedLeds == tagLEDGROUPS{}) {
    // The gray record is used when either its gains or its offsets are non-zero; otherwise the
    // active record is copied. The LEDs always come from the active groups.
    const bool reported = scanner.gain[kRecordGray] != empty || scanner.offset[kRecordGray] != empty;
    const std::size_t source = reported ? kRecordGray : kRecordActive;
    scanner.gain[kRecordAdjusted] = scanner.gain[source];
    scanner.offset[kRecordAdjusted] = scanner.offset[source];
    scanner.storedLeds = scanner.activeLeds;
  }
  // The sheet is fed after the settings are in place, just before the scan.
  FeedVirtualSheet(context);

  std::size_t reportedMiB = 0;
  const bool scanned = TestScanToTiff(
      scanner, options.out, [](const std::string& text) { cli::Progress("test-scan: " + text); },
      [&reportedMiB](std::size_t bytes) {
        // Progress is printed once per whole MiB passed: 3,500,000 bytes gives 3, and later calls
        // print again only when that count grows.
        const std::size_t mib = bytes >> 20;
        if (mib > reportedMiB) {
          reportedMiB = mib;
          cli::Progress("test-scan: " + std::to_string(mib) + " MiB read");
        }
      });
  // A failed test scan returns the failure code without a message of its own here.
  if (!scanned) {
    return kExitFailure;
  }
  std::cout << "test-scan: " << options.out << '\n';
  return kExitOk;
}

// ---- registration ------------------------------------------------------------------

void AddImageOptions(CLI::App* command, CaptureOptions& options, bool sides) {
  // Used by capture only. --gray and --colour exclude each other, as do --simplex and --duplex
  // when sides is true, so giving both of a pair is a parse error.
  command->add_option("--dpi", options.dpi, "Resolution: 300 or 600 (default: the current setting, 600)")
      ->check(CLI::IsMember({300, 600}));
  auto* gray = command->add_flag("--gray", options.gray, "Gray (one plane; the default)");
  auto* colour = command->add_flag("--color,--colour", options.colour, "Colour (three planes)");
  gray->excludes(colour);
  if (sides) {
    auto* simplex = command->add_flag("--simplex", options.simplex, "Front side only");
    auto* duplex = command->add_flag("--duplex", options.duplex, "Both sides (the default)");
    simplex->excludes(duplex);
  }
}

void RegisterCaptureCommands(CommandSet& commands) {
  CliContext& context = commands.Context();

  // Each command has an options object of its own, so their defaults and flags do not mix; each
  // handler reads it through its shared pointer after parsing.
  auto capture = std::make_shared<CaptureOptions>();
  auto* captureCommand =
      commands.Add("capture", "Capture a few lines and average them per pixel, without the dummy pixels",
                   [&context, capture] { return Capture(context, *capture); });
  AddImageOptions(captureCommand, *capture, true);
  captureCommand->add_option("--lines", capture->lines, "Lines to average (default 8)");
  captureCommand
      ->add_option("--read-mode", capture->readMode,
                   "253 white (default), 254 white, 255 dark (lights off), 509 with the paper moving")
      ->check(CLI::IsMember({kReadModeWhite, kReadModeNearWhite, kReadModeDark, kReadModeAdjust}));
  captureCommand->add_option("--out", capture->out, "Write the averages to this file, one value per line")
      ->type_name("FILE.txt");

  auto page = std::make_shared<CaptureOptions>();
  // scan-page has no colour flags, so gray and colour stay false and ApplyImageOptions leaves
  // samplesPerPixel as it was.
  auto* pageCommand = commands.Add("scan-page", "Scan one sheet through the page pipeline (8-bit gray)",
                                   [&context, page] { return ScanPageCommand(context, *page); });
  pageCommand->add_option("--dpi", page->dpi, "Resolution: 300 or 600 (default: the current setting, 600)")
      ->check(CLI::IsMember({300, 600}));
  auto* simplex = pageCommand->add_flag("--simplex", page->simplex, "Front side only");
  auto* duplex = pageCommand->add_flag("--duplex", page->duplex, "Both sides side by side (the default)");
  simplex->excludes(duplex);
  pageCommand->add_option("--out", page->out, "Image file: .bmp or .tif")->type_name("FILE")->required();

  auto test = std::make_shared<CaptureOptions>();
  // test-scan registers its own flags because its defaults differ: one side without --shading, and
  // --dpi also accepts 100 and 200 for the shading scan.
  auto* testCommand = commands.Add("test-scan",
                                   "The 16-bit test scan of one sheet's front side to a TIFF file (the profile's "
                                   "\"Scan Length\" lines, default the whole sheet); an 8-bit shading.bmp goes to "
                                   "the current folder. With --shading, the 8-bit test scan to a BMP file with a "
                                   "shading-sheet option, its reference files in the current folder",
                                   [&context, test] { return TestScanCommand(context, *test); });
  testCommand
      ->add_option("--dpi", test->dpi,
                   "Resolution: 300 or 600 (default: the current setting); 100 and 200 too with --shading "
                   "(default 300 there)")
      ->check(CLI::IsMember({100, 200, 300, 600}));
  auto* gray = testCommand->add_flag("--gray", test->gray, "Gray (one plane; the default)");
  auto* colour = testCommand->add_flag("--color,--colour", test->colour, "Colour (three planes)");
  gray->excludes(colour);
  auto* oneSide = testCommand->add_flag("--simplex", test->simplex, "Front side only (the default)");
  auto* bothSides = testCommand->add_flag("--duplex", test->duplex, "Both sides side by side (with --shading)");
  oneSide->excludes(bothSides);
  testCommand
      ->add_option("--shading", test->shading,
                   "The 8-bit scan with a shading-sheet option: none, shading (take references, then scan), "
                   "shading-data (near and far references only, no image), hsot (far white corrected to the "
                   "near one), tencho (fixed sensor values, then references and scan)")
      ->check(CLI::IsMember({"none", "shading", "shading-data", "hsot", "tencho"}));
  // The parser accepts --yes and --duplex without --shading, but TestScanCommand rejects them
  // there.
  testCommand->add_flag("--yes", test->yes, "Go on at every operator prompt without waiting for Enter");
  testCommand->add_option("--out", test->out, "TIFF file; a BMP file with --shading")->type_name("FILE");
}

// Order 60 lists these commands after the adjustment group's 50 and before the batch's 95.
const CommandGroup kCaptureCommands(60, RegisterCaptureCommands);

}  // namespace
