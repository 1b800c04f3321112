#include "adjust/ShadingTestScan.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "adjust/TestScanLine8.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"
#include "scanner/CapturePages.h"
#include "scanner/ImageFiles.h"
#include "scanner/PixelFormat.h"

namespace {

constexpr std::uint8_t kFilterModeReadout = 3;
constexpr std::uint8_t kFixedSegmentOffsets[] = {157, 132, 85};
constexpr std::uint16_t kFixedRed = 290;
constexpr std::uint16_t kFixedGreen = 407;
constexpr std::uint16_t kFixedBlue = 232;

// Which pixels of a side survive when the sensor's dummy pixels are taken
// out: all of them unless the window is the whole sensor at a resolution
// with a dummy-pixel table.
std::vector<std::size_t> KeptPixels(std::size_t width, int resolution) {
  std::vector<std::size_t> kept;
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
  const CSumBuf* white = nullptr;
  const CSumBuf* black = nullptr;
  std::size_t sides = 0;  // 0: the pair does not fit the scan

  bool Fits() const { return sides != 0; }
};

ReferencePair FitReferences(const CSumBuf& white, const CSumBuf& black, int planes, int sides, std::size_t width) {
  ReferencePair pair{&white, &black, 0};
  const std::size_t planeWidth = static_cast<std::size_t>(planes) * width;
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
  scanner.samplesPerPixel = params.colourFlag != 0 ? 1 : 3;
  scanner.composition = params.colourFlag != 0 ? 2 : 5;
}

}  // namespace

ShadingTestScan::ShadingTestScan(CScanner& scanner, OperatorPrompt prompt, Report report)
    : scanner_(scanner), prompt_(std::move(prompt)), report_(std::move(report)) {}

void ShadingTestScan::Ask(const char* text, const char* title) const {
  if (prompt_) {
    prompt_(LocText(text), LocText(title));
  }
}

bool ShadingTestScan::RunShadingOption() {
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
  scanner_.StartScan(scanner_.scanningSide != 0, scanner_.scanOption);
  ReadTestScan();
  ProcessTestScan();
  return true;
}

CSumBuf ShadingTestScan::CaptureAverage(int readMode) {
  CSumBuf sum;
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
  std::filesystem::create_directories(params_.shadingFolder, ignored);
  const std::filesystem::path path = params_.shadingFolder / name;
  if (!values.SaveText(path)) {
    throw CCmdError("Cannot write the file " + path.string());
  }
}

void ShadingTestScan::CaptureShading() {
  SelectReferenceMode(scanner_, params_);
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
  scanner_.bytesPerLine = CSetting::BytesPerLine(scanner_.width, scanner_.scanningSide != 0, scanner_.bitsPerSample,
                                                 scanner_.samplesPerPixel);
  scanner_.vendorFlagSwitch = 0;
  scanner_.readerOnly = 1;
  return true;
}

void ShadingTestScan::ReadTestScan() {
  scanner_.ReadImageData([this](std::unique_ptr<CMsgBuffer> block) { data_.Post(std::move(block)); });
  try {
    scanner_.ReadPageInformation();
  } catch (const CCmdError& error) {
    LogPrint("page information: %s\n", error.what());
  }
}

void ShadingTestScan::ProcessTestScan() {
  const bool simplex = params_.simplex != 0;
  const bool gray = params_.colourFlag != 0;
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  const int planes = scanner_.samplesPerPixel;
  if (planes != (gray ? 1 : 3) || (scanner_.scanningSide == 0) != simplex) {
    throw CCmdError(std::string(kInvalidText));
  }
  std::vector<std::uint8_t> data;
  data_.CollectData(data);

  const int sides = simplex ? 1 : 2;
  const auto width = static_cast<std::size_t>(std::max<std::int32_t>(scanner_.width, 0));
  const std::size_t lineBytes = RawLineLength(planes, sides, 8, static_cast<int>(width));
  const std::size_t lines = lineBytes == 0 ? 0 : data.size() / lineBytes;
  if (scanner_.firstModeSwitch == 0 && lines < static_cast<std::size_t>(std::max<std::int32_t>(scanner_.length, 0))) {
    throw CCmdError(std::string(kShortImageText));
  }
  if (lineBytes == 0 || data.size() % lineBytes != 0) {
    throw CCmdError(std::string(kNoMemoryText));
  }

  std::optional<CSumBuf> fileWhite;
  std::optional<CSumBuf> fileBlack;
  const CSumBuf* white = &white_;
  const CSumBuf* black = &black_;
  if (simplex && gray) {
    fileWhite = LoadReferenceText(params_.shadingFolder / "white.txt");
    fileBlack = LoadReferenceText(params_.shadingFolder / "black.txt");
    static const CSumBuf kNone;
    white = fileWhite ? &*fileWhite : &kNone;
    black = fileBlack ? &*fileBlack : &kNone;
  } else if (!simplex && params_.stepCode == kHsotCorrection) {
    white = &farWhite_;
    black = &farBlack_;
  }

  const std::vector<std::size_t> kept = KeptPixels(width, scanner_.xResolution);
  const std::size_t imageWidth = kept.size();
  const ReferencePair references = FitReferences(*white, *black, planes, sides, imageWidth);
  if (!references.Fits() && report_) {
    report_(LocText("no shading correction"));
  }

  const std::size_t rowPixels = static_cast<std::size_t>(sides) * imageWidth;
  const std::size_t rowBytes = rowPixels * static_cast<std::size_t>(planes);
  const std::size_t planeBytes = lineBytes / static_cast<std::size_t>(planes);
  std::vector<std::uint8_t> image(rowBytes * lines);
  std::vector<std::uint8_t> ordered(static_cast<std::size_t>(sides) * width);
  for (std::size_t line = 0; line < lines; ++line) {
    std::uint8_t* row = image.data() + line * rowBytes;
    for (int plane = 0; plane < planes; ++plane) {
      const std::uint8_t* source = data.data() + line * lineBytes + static_cast<std::size_t>(plane) * planeBytes;
      ReadoutToPixelOrder({source, planeBytes}, ordered, width, sides);
      // Colour pixels are (plane 3, plane 2, plane 1) triplets.
      const std::size_t byteInPixel = static_cast<std::size_t>(planes - 1 - plane);
      for (int side = 0; side < sides; ++side) {
        for (std::size_t x = 0; x < imageWidth; ++x) {
          std::uint8_t value = ordered[static_cast<std::size_t>(side) * width + kept[x]];
          if (references.Fits()) {
            const std::size_t index =
                (static_cast<std::size_t>(plane) * references.sides + static_cast<std::size_t>(side)) * imageWidth + x;
            value = CorrectPixel(value, (*references.white)[index], (*references.black)[index]);
          }
          row[(static_cast<std::size_t>(side) * imageWidth + x) * static_cast<std::size_t>(planes) + byteInPixel] =
              value;
        }
      }
    }
  }
  if (WriteBmpFile(params_.savePath, image.data(), static_cast<int>(rowPixels), static_cast<int>(lines),
                   scanner_.xResolution, 8 * planes, static_cast<int>(rowBytes)) != 0) {
    throw CCmdError("Cannot write the file " + params_.savePath.string());
  }
}
