/*
 * Runs the shading test scan: reference captures chosen by the step code, then an 8-bit scan whose
 * image is corrected and written to a BMP as its data arrive. RunShadingOption captures averaged
 * white and black lines, or near and far pairs, and saves them as text files in the shading
 * folder. It then prepares the scan settings, sends the mode pages and windows, starts the scan
 * and reads it. ScanImageWriter reorders each line, drops dummy pixels and applies the references
 * only when their size fits the scan. Settings and reference-file errors are held until the page
 * data have been read to their end.
 */
#include "adjust/ShadingTestScan.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "adjust/TestScanLine8.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "scanner/BmpStreamWriter.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"
#include "scanner/CapturePages.h"
#include "scanner/PixelFormat.h"

namespace {

constexpr std::uint8_t kFilterModeReadout = 3;
// Values the kTencho step writes into the active offsets, gains and LEDs in place of adjusted
// ones.
constexpr std::uint8_t kFixedSegmentOffsets[] = {157, 132, 85};
constexpr std::uint16_t kFixedRed = 290;
constexpr std::uint16_t kFixedGreen = 407;
constexpr std::uint16_t kFixedBlue = 232;

// Which pixels of a side survive when the sensor's dummy pixels are taken
// out: all of them unless the window is the whole sensor at a resolution
// with a dummy-pixel table.
std::vector<std::size_t> KeptPixels(std::size_t width, int resolution) {
  std::vector<std::size_t> kept;
  // Only a window exactly as wide as a sensor side uses the dummy-pixel runs; runs {skip 2, keep
  // 3} give kept indexes 2, 3 and 4. Any other width keeps 0 to width-1, and width 0 keeps
  // nothing.
  if (width != 0 && width == SensorSideLength(resolution)) {
    std::size_t at = 0;
    for (const PixelRun& run : DummyPixelRuns(resolution)) {
      for (std::uint32_t i = 0; i < run.count; ++i, ++at) {
        if (run.keep) {
          kept.push_back(at);
        }
      }
    }
    return kept;
  }
  kept.resize(width);
  for (std::size_t i = 0; i < width; ++i) {
    kept[i] = i;
  }
  return kept;
}

// A white and black reference laid out as the captures leave them: planes
// x reference sides x image width.
struct ReferencePair {
  // Pointers into the buffers passed in, so those buffers must outlive the pair.
  const CSumBuf* white = nullptr;
  const CSumBuf* black = nullptr;
  std::size_t sides = 0;  // 0: the pair does not fit the scan

  bool Fits() const { return sides != 0; }
};

ReferencePair FitReferences(const CSumBuf& white, const CSumBuf& black, int planes, int sides, std::size_t width) {
  ReferencePair pair{&white, &black, 0};
  const std::size_t planeWidth = static_cast<std::size_t>(planes) * width;
  // The reference size must be a whole multiple of planes * width: 3 planes of 2400 pixels give
  // 7200, so 14400 values mean 2 sides. A simplex scan accepts 1 or 2 reference sides, a duplex
  // scan only 2.
  if (planeWidth == 0 || white.GetSize() != black.GetSize() || white.GetSize() % planeWidth != 0) {
    return pair;
  }
  const std::size_t referenceSides = white.GetSize() / planeWidth;
  if (referenceSides >= static_cast<std::size_t>(sides) && referenceSides <= 2) {
    pair.sides = referenceSides;
  }
  return pair;
}

// The references are taken at the scan's resolution and colour mode, so
// that they line up with the columns of the scan that uses them.
void SelectReferenceMode(CScanner& scanner, const ShadingTestScan::Parameters& params) {
  scanner.xResolution = static_cast<std::uint16_t>(params.resolution);
  // colourFlag non-zero selects 1 sample (gray, composition 2) and zero selects 3 (colour,
  // composition 5), the same mapping PrepareTestScan uses for the scan.
  scanner.samplesPerPixel = params.colourFlag != 0 ? 1 : 3;
  scanner.composition = params.colourFlag != 0 ? 2 : 5;
}

// The image of the 8-bit test scan, made and written as its data come in:
// each whole line is put in pixel order, stripped of the dummy pixels,
// corrected with the references when they fit and appended to the BMP, so
// neither the data nor the image are held whole. The checks that need the
// whole page (its length, a partial last line) come in Finish, which
// throws instead of putting the file in place when they fail.
class ScanImageWriter {
 public:
  // The references come from `scan` (which must outlive the writer): its
  // white and black, its far ones for the hsot step, or the files of the
  // shading folder for a simplex gray scan.
  ScanImageWriter(const CScanner& scanner, const ShadingTestScan& scan)
      : planes_(scanner.samplesPerPixel),
        sides_(scan.Params().simplex != 0 ? 1 : 2),
        width_(static_cast<std::size_t>(std::max<std::int32_t>(scanner.width, 0))),
        lineBytes_(RawLineLength(planes_, sides_, 8, static_cast<int>(width_))),
        kept_(KeptPixels(width_, scanner.xResolution)),
        rowPixels_(static_cast<std::size_t>(sides_) * kept_.size()),
        rowBytes_(rowPixels_ * static_cast<std::size_t>(planes_)),
        planeBytes_(lineBytes_ / static_cast<std::size_t>(planes_)),
        shortPage_(scanner.firstModeSwitch == 0),
        expectedLines_(static_cast<std::size_t>(std::max<std::int32_t>(scanner.length, 0))),
        ordered_(static_cast<std::size_t>(sides_) * width_),
        bmp_(scan.Params().savePath, static_cast<int>(rowPixels_), scanner.xResolution, 8 * planes_,
             static_cast<int>(std::min<std::size_t>(expectedLines_, INT32_MAX))),
        savePath_(scan.Params().savePath) {
    // Simplex gray scans use the shading folder's files, duplex scans of the hsot step use the far
    // pair, and every other case uses the object's white and black.
    const ShadingTestScan::Parameters& parameters = scan.Params();
    const CSumBuf* whiteReference = &scan.White();
    const CSumBuf* blackReference = &scan.Black();
    if (parameters.simplex != 0 && parameters.colourFlag != 0) {
      // A reference file that cannot be read fails the scan, but only once
      // the page has passed its own checks.
      try {
        fileWhite_ = LoadReferenceText(parameters.shadingFolder / "white.txt");
        fileBlack_ = LoadReferenceText(parameters.shadingFolder / "black.txt");
      } catch (...) {
        referenceError_ = std::current_exception();
      }
      // A file that failed to load leaves an empty reference. FitReferences rejects it, because 0
      // reference sides is below any scan's side count, so no correction happens and the saved
      // error is rethrown in Finish.
      static const CSumBuf kNone;
      whiteReference = fileWhite_ ? &*fileWhite_ : &kNone;
      blackReference = fileBlack_ ? &*fileBlack_ : &kNone;
    } else if (parameters.simplex == 0 && parameters.stepCode == ShadingTestScan::kHsotCorrection) {
      whiteReference = &scan.FarWhite();
      blackReference = &scan.FarBlack();
    }
    references_ = FitReferences(*whiteReference, *blackReference, planes_, sides_, kept_.size());
  }
  ScanImageWriter(const ScanImageWriter&) = delete;
  ScanImageWriter& operator=(const ScanImageWriter&) = delete;

  void Add(std::span<const std::uint8_t> data) {
    // With no line size, any data at all mark the page as failed in Finish.
    if (lineBytes_ == 0) {
      dataLeft_ = dataLeft_ || !data.empty();
      return;
    }
    // A line split across blocks is completed first. With 7200-byte lines, 5000 held and a
    // 10000-byte block, 2200 bytes finish it, one whole line follows, and 600 bytes wait for the
    // next block.
    if (!partial_.empty()) {
      const std::size_t missing = std::min(lineBytes_ - partial_.size(), data.size());
      partial_.insert(partial_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(missing));
      data = data.subspan(missing);
      if (partial_.size() == lineBytes_) {
        AddLines(partial_);
        partial_.clear();
      }
    }
    const std::size_t whole = data.size() / lineBytes_ * lineBytes_;
    AddLines(data.first(whole));
    partial_.insert(partial_.end(), data.begin() + static_cast<std::ptrdiff_t>(whole), data.end());
  }

  void Finish(const ShadingTestScan::Report& report) {
    // Checks run in this order: short page, broken line or no line size, reference-file error,
    // then the report of no correction, which is not an error. The BMP is finished only when none
    // of the errors occurred.
    if (shortPage_ && lines_ < expectedLines_) {
      throw CCmdError(std::string(ShadingTestScan::kShortImageText));
    }
    if (lineBytes_ == 0 || !partial_.empty() || dataLeft_) {
      throw CCmdError(std::string(ShadingTestScan::kNoMemoryText));
    }
    if (referenceError_) {
      std::rethrow_exception(referenceError_);
    }
    if (!references_.Fits() && report) {
      report(LocText("no shading correction"));
    }
    if (!bmp_.Finish()) {
      throw CCmdError("Cannot write the file " + savePath_.string());
    }
  }

 private:
  void AddLines(std::span<const std::uint8_t> data) {
    const std::size_t lines = data.size() / lineBytes_;
    if (lines == 0) {
      return;
    }
    // rows_ is reused between batches and sized to the current batch only.
    rows_.resize(lines * rowBytes_);
    for (std::size_t line = 0; line < lines; ++line) {
      Line(data.data() + line * lineBytes_, rows_.data() + line * rowBytes_);
    }
    bmp_.AddRows(rows_.data(), static_cast<int>(lines), static_cast<int>(rowBytes_));
    lines_ += lines;
  }

  void Line(const std::uint8_t* line, std::uint8_t* row) {
    const std::size_t imageWidth = kept_.size();
    for (int plane = 0; plane < planes_; ++plane) {
      // Each plane fills planeBytes_ of the raw line; ReadoutToPixelOrder puts it into ordered_ as
      // side 0 then side 1, width_ pixels each.
      const std::uint8_t* source = line + static_cast<std::size_t>(plane) * planeBytes_;
      ReadoutToPixelOrder({source, planeBytes_}, ordered_, width_, sides_);
      // Colour pixels are (plane 3, plane 2, plane 1) triplets.
      const std::size_t byteInPixel = static_cast<std::size_t>(planes_ - 1 - plane);
      for (int side = 0; side < sides_; ++side) {
        for (std::size_t x = 0; x < imageWidth; ++x) {
          std::uint8_t value = ordered_[static_cast<std::size_t>(side) * width_ + kept_[x]];
          if (references_.Fits()) {
            // References are laid out as planes by reference sides by image width, so a two-sided
            // reference on a simplex scan supplies side 0 of each plane.
            const std::size_t index =
                (static_cast<std::size_t>(plane) * references_.sides + static_cast<std::size_t>(side)) * imageWidth + x;
            value = CorrectPixel(value, (*references_.white)[index], (*references_.black)[index]);
          }
          // Output rows hold side 0's pixels, then side 1's, each pixel planes_ bytes wide.
          row[(static_cast<std::size_t>(side) * imageWidth + x) * static_cast<std::size_t>(planes_) + byteInPixel] =
              value;
        }
      }
    }
  }

  // The constructor computes lineBytes_, kept_, rowPixels_, rowBytes_, planeBytes_ and bmp_ from
  // the fields declared above them, so these declarations must keep their order.
  int planes_;
  int sides_;
  std::size_t width_;
  std::size_t lineBytes_;
  std::vector<std::size_t> kept_;
  std::size_t rowPixels_;
  std::size_t rowBytes_;
  std::size_t planeBytes_;
  bool shortPage_;
  std::size_t expectedLines_;
  std::optional<CSumBuf> fileWhite_;
  std::optional<CSumBuf> fileBlack_;
  std::exception_ptr referenceError_;
  ReferencePair references_;
  std::vector<std::uint8_t> ordered_;
  std::vector<std::uint8_t> partial_;
  std::vector<std::uint8_t> rows_;
  std::size_t lines_ = 0;
  bool dataLeft_ = false;
  BmpStreamWriter bmp_;
  std::filesystem::path savePath_;
};

}  // namespace

ShadingTestScan::ShadingTestScan(CScanner& scanner, OperatorPrompt prompt, Report report)
    : scanner_(scanner), prompt_(std::move(prompt)), report_(std::move(report)) {}

// Without a prompt the run goes on without waiting for the operator.
void ShadingTestScan::Ask(const char* text, const char* title) const {
  if (prompt_) {
    prompt_(LocText(text), LocText(title));
  }
}

bool ShadingTestScan::RunShadingOption() {
  // kOnlyShadingData stops after saving its files; step codes not listed go straight to the scan
  // without capturing new references.
  switch (params_.stepCode) {
    case kScanWithShading:
      CaptureShading();
      Ask("remove shading sheet", "remove shading sheet");
      break;
    case kOnlyShadingData:
      CaptureNearFar(true);
      return false;
    case kHsotCorrection:
      CaptureNearFar(false);
      CorrectFarWhite();
      break;
    case kTencho:
      LoadFixedSensorValues();
      CaptureShading();
      break;
    default:
      break;
  }
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  if (!PrepareTestScan()) {
    return false;
  }
  tagSCANMODEEXTRA extra;
  extra.filterMode = kFilterModeReadout;
  SendScanModePages(scanner_, extra);
  SendScanWindows(scanner_);
  // scanOption was reset to 0 in PrepareTestScan, and the duplex flag follows the side chosen
  // there.
  scanner_.StartScan(scanner_.scanningSide != 0, scanner_.scanOption);
  ReadAndProcessTestScan();
  return true;
}

CSumBuf ShadingTestScan::CaptureAverage(int readMode) {
  CSumBuf sum;
  // The read mode is set before each capture; the sum of kReferenceCaptures captures is divided by
  // their number.
  for (int i = 0; i < kReferenceCaptures; ++i) {
    scanner_.scanOption = readMode;
    CSumBuf lines;
    CaptureRawLines(scanner_, lines);
    sum.Add(lines);
  }
  sum.Divide(kReferenceCaptures);
  sum.SetCount(1);
  return sum;
}

void ShadingTestScan::SaveReference(const CSumBuf& values, const char* name) const {
  std::error_code ignored;
  // A folder that cannot be created shows up as a failed write, which throws with the file's path.
  std::filesystem::create_directories(params_.shadingFolder, ignored);
  const std::filesystem::path path = params_.shadingFolder / name;
  if (!values.SaveText(path)) {
    throw CCmdError("Cannot write the file " + path.string());
  }
}

void ShadingTestScan::CaptureShading() {
  SelectReferenceMode(scanner_, params_);
  // Each reference is saved right after its capture, so a failed write stops the run before the
  // next capture.
  white_ = CaptureAverage(kReadModeNearWhite);
  SaveReference(white_, "white.txt");
  black_ = CaptureAverage(kReadModeDark);
  SaveReference(black_, "black.txt");
  if (report_) {
    report_(LocText("Shading files:") + " " + params_.shadingFolder.string());
  }
}

void ShadingTestScan::CaptureNearFar(bool withFiles) {
  SelectReferenceMode(scanner_, params_);
  Ask("set front shade sheet", "set front shade sheet");
  // The near pair needs the operator's sheet and the far pair its removal. Without files (the hsot
  // step) the far white is corrected later by RunShadingOption. With files, both the raw and the
  // corrected far white are saved.
  nearWhite_ = CaptureAverage(kReadModeNearWhite);
  if (withFiles) {
    SaveReference(nearWhite_, "temaeshiro.txt");
  }
  nearBlack_ = CaptureAverage(kReadModeDark);
  if (withFiles) {
    SaveReference(nearBlack_, "temaekuro.txt");
  }
  Ask("remove shading Sheet", "remove shading sheet");
  farWhite_ = CaptureAverage(kReadModeNearWhite);
  if (withFiles) {
    SaveReference(farWhite_, "okushiro,txt");
  }
  farBlack_ = CaptureAverage(kReadModeDark);
  if (withFiles) {
    SaveReference(farBlack_, "okukuro.txt");
    CorrectFarWhite();
    SaveReference(farWhite_, "afterokushiro.txt");
    if (report_) {
      report_(LocText("Shading files:") + " " + params_.shadingFolder.string());
    }
  }
}

void ShadingTestScan::CorrectFarWhite() {
  CorrectFarWhiteValues(farWhite_, nearWhite_);
}

void ShadingTestScan::LoadFixedSensorValues() {
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  // Both sides' three segments go to indexes 3 + 3 * side + segment: 3 to 5 for side 0 and 6 to 8
  // for side 1, with gain 0 for each.
  tagANALOGRECORD& offset = scanner_.offset[kRecordActive];
  tagANALOGRECORD& gain = scanner_.gain[kRecordActive];
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t segment = 0; segment < 3; ++segment) {
      offset[3 + 3 * side + segment] = kFixedSegmentOffsets[segment];
      gain[3 + 3 * side + segment] = 0;
    }
    scanner_.activeLeds[side][kLedRed] = kFixedRed;
    scanner_.activeLeds[side][kLedGreen] = kFixedGreen;
    scanner_.activeLeds[side][kLedBlue] = kFixedBlue;
  }
  SendSensorSettings(scanner_);
}

bool ShadingTestScan::PrepareTestScan() {
  // Only 0 (colour) and 1 (gray) are accepted; anything else is reported and nothing is scanned.
  if (params_.colourFlag != 0 && params_.colourFlag != 1) {
    if (report_) {
      report_(LocText(kInvalidColorModeText));
    }
    return false;
  }
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  scanner_.scanOption = 0;
  scanner_.scanningSide = params_.simplex != 0 ? 0 : 1;
  scanner_.xResolution = static_cast<std::uint16_t>(params_.resolution);
  scanner_.yResolution = static_cast<std::uint16_t>(params_.resolution);
  scanner_.bitsPerSample = 8;
  scanner_.samplesPerPixel = params_.colourFlag == 0 ? 3 : 1;
  scanner_.composition = params_.colourFlag == 0 ? 5 : 2;
  scanner_.width = scanner_.GetBaseMaxWidth();
  scanner_.length = scanner_.GetMaxLength();
  // Computed after width, side, bits and samples are set, since it is derived from all four.
  scanner_.bytesPerLine = CSetting::BytesPerLine(scanner_.width, scanner_.scanningSide != 0, scanner_.bitsPerSample,
                                                 scanner_.samplesPerPixel);
  scanner_.vendorFlagSwitch = 0;
  scanner_.readerOnly = 1;
  return true;
}

void ShadingTestScan::ReadTestScan() {
  // The blocks are only queued here; ProcessTestScan later builds the image from the queue.
  scanner_.ReadImageData([this](std::unique_ptr<CMsgBuffer> block) { data_.Post(std::move(block)); });
  ReadPageInformation();
}

void ShadingTestScan::ReadPageInformation() {
  // A failed page-information read is logged and does not fail the scan.
  try {
    scanner_.ReadPageInformation();
  } catch (const CCmdError& error) {
    LogPrint("page information: %s\n", error.what());
  }
}

void ShadingTestScan::CheckScanSettings() const {
  const bool simplex = params_.simplex != 0;
  const bool gray = params_.colourFlag != 0;
  // The scan must have 1 sample for gray and 3 for colour, and side 0 exactly when simplex.
  if (scanner_.samplesPerPixel != (gray ? 1 : 3) || (scanner_.scanningSide == 0) != simplex) {
    throw CCmdError(std::string(kInvalidText));
  }
}

void ShadingTestScan::ReadAndProcessTestScan() {
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  // Settings that do not fit the variant fail the scan once its data are
  // read, so that the scanner ends the page.
  std::exception_ptr invalid;
  try {
    CheckScanSettings();
  } catch (const CCmdError&) {
    invalid = std::current_exception();
  }
  // With invalid settings no writer is built and the lambda drops every block, so the page is
  // still read to its end; Finish is reached only with a writer in place.
  std::optional<ScanImageWriter> image;
  if (!invalid) {
    image.emplace(scanner_, *this);
  }
  scanner_.ReadImageData([&image](std::unique_ptr<CMsgBuffer> block) {
    if (image) {
      image->Add(block->Bytes());
    }
  });
  ReadPageInformation();
  if (invalid) {
    std::rethrow_exception(invalid);
  }
  image->Finish(report_);
}

void ShadingTestScan::ProcessTestScan() {
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  CheckScanSettings();
  ScanImageWriter image(scanner_, *this);
  // The data queued now, block by block (what else is queued goes).
  for (std::size_t left = data_.GetDataSize(); left > 0;) {
    const MessagePtr message = data_.Get(true);
    if (const auto* block = dynamic_cast<const CMsgBuffer*>(message.get())) {
      const std::size_t size = std::min(block->Size(), left);
      image.Add(block->Bytes().first(size));
      left -= size;
    }
  }
  image.Finish(report_);
}
