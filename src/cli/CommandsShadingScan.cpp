// The 8-bit test scan with the shading-sheet options. The references it
// takes are saved in the current directory under the names other tools
// read ("white.txt", "black.txt", "temaeshiro.txt", ...); the corrected
// image goes to the BMP file. It runs on a worker thread while the main
// thread prints the scanner's progress and the scan's texts on stderr.
#include "cli/CommandsShadingScan.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "adjust/ShadingTestScan.h"
#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "base/WorkerJob.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliOperator.h"

namespace {

constexpr std::uint8_t kLineOrder = 16;
constexpr std::uint32_t kScanTextId = 0x5C11;

// What the operator does on the virtual scanner at each prompt: lays the
// shading sheet across the scan line, and on taking it out puts a sheet of
// the same white into the feeder for the scan.
void ActOnVirtualScanner(sim::VirtualScanner& device, const std::string& text) {
  if (text == LocText("set front shade sheet")) {
    device.PlaceSheetInPath(sim::Media::ShadingSheet);
    std::cerr << "virtual scanner: the shading sheet laid across the scan line" << std::endl;
  } else if (text == LocText("remove shading sheet") || text == LocText("remove shading Sheet")) {
    device.RemovePaper();
    device.LoadPaper(1, sim::Media::ShadingSheet);
    std::cerr << "virtual scanner: the shading sheet taken out, one sheet of its white put into the feeder"
              << std::endl;
  }
}

// Steps 11 and 44 measure the sheet before they ask anything: on the
// virtual scanner it is laid in first. Step 0 scans whatever is in the
// feeder, one plain sheet on an empty one.
void PrepareVirtualScanner(sim::VirtualScanner& device, int stepCode) {
  const sim::VirtualScanner::Status status = device.GetStatus();
  if ((stepCode == ShadingTestScan::kScanWithShading || stepCode == ShadingTestScan::kTencho) && !status.sheetInPath) {
    device.PlaceSheetInPath(sim::Media::ShadingSheet);
    std::cerr << "virtual scanner: the shading sheet laid across the scan line" << std::endl;
  }
  if (stepCode == ShadingTestScan::kTencho && status.sheetsInFeeder == 0) {
    device.LoadPaper(1, sim::Media::ShadingSheet);
    std::cerr << "virtual scanner: one sheet of the shading sheet's white put into the feeder" << std::endl;
  }
  if (stepCode == ShadingTestScan::kNoOption && status.sheetsInFeeder == 0 && !status.sheetInPath) {
    device.LoadPaper(1);
    std::cerr << "virtual scanner: one sheet put into the feeder" << std::endl;
  }
}

// "W x H pixels, B bits" from the header of the BMP just written.
std::string DescribeBmp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 30> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size()) || header[0] != 'B' || header[1] != 'M') {
    throw CliFailure("test-scan: " + path.string() + " is not a BMP file");
  }
  const auto u32 = [&header](std::size_t at) {
    return header[at] | header[at + 1] << 8 | header[at + 2] << 16 | static_cast<std::uint32_t>(header[at + 3]) << 24;
  };
  return std::to_string(u32(18)) + " x " + std::to_string(u32(22)) + " pixels, " + std::to_string(header[28]) + " bits";
}

}  // namespace

int ShadingStepCode(const std::string& option) {
  static const std::map<std::string, int> kCodes = {
      {"none", ShadingTestScan::kNoOption},
      {"shading", ShadingTestScan::kScanWithShading},
      {"shading-data", ShadingTestScan::kOnlyShadingData},
      {"hsot", ShadingTestScan::kHsotCorrection},
      {"tencho", ShadingTestScan::kTencho},
  };
  const auto found = kCodes.find(option);
  if (found == kCodes.end()) {
    throw CliUsageError("--shading: none, shading, shading-data, hsot or tencho");
  }
  return found->second;
}

int ShadingTestScanCommand(CliContext& context, const ShadingScanOptions& options) {
  const int stepCode = ShadingStepCode(options.shading);
  const bool writesImage = stepCode != ShadingTestScan::kOnlyShadingData;
  if (writesImage && options.out.empty()) {
    throw CliUsageError("--out FILE.bmp is required");
  }
  if (writesImage && std::filesystem::path(options.out).extension() != ".bmp") {
    throw CliUsageError("--out: a .bmp file with --shading");
  }
  CScannerLumo& scanner = context.Scanner();
  scanner.rgbValue = kLineOrder;
  scanner.firstModeSwitch = 1;  // the page ends at the sheet's trailing edge
  scanner.xResolution = static_cast<std::uint16_t>(options.dpi);
  scanner.yResolution = static_cast<std::uint16_t>(options.dpi);
  scanner.samplesPerPixel = options.colour ? 3 : 1;
  scanner.composition = options.colour ? 5 : 2;
  scanner.scanningSide = options.duplex ? 1 : 0;
  if (context.HasVirtualDevice()) {
    PrepareVirtualScanner(context.VirtualDevice(), stepCode);
  }

  CliOperator person(context, options.yes,
                     [&context](const std::string& text) { ActOnVirtualScanner(context.VirtualDevice(), text); });
  scanner.ProgressQueue().Clear();
  CMessageQueue& progress = scanner.ProgressQueue();
  ShadingTestScan scan(scanner, person.Prompt(), [&progress](const std::string& text) {
    progress.Post(std::make_unique<CMessageString>(kScanTextId, text));
  });
  // The references go where the engineer runs the tool.
  scan.Params().shadingFolder = std::filesystem::current_path();
  scan.Params().savePath = writesImage ? std::filesystem::path(options.out) : std::filesystem::path();
  scan.Params().resolution = options.dpi;
  scan.Params().simplex = options.duplex ? 0 : 1;
  scan.Params().colourFlag = options.colour ? 0 : 1;
  scan.Params().stepCode = stepCode;
  std::cerr << "test-scan: reference files in " << scan.Params().shadingFolder.string() << std::endl;

  bool wrote = false;
  WorkerJob job(progress);
  job.Start([&scan, &wrote] { wrote = scan.RunShadingOption(); });
  DrainJob(job, [](const CMessage& message) {
    if (const auto* text = dynamic_cast<const CMessageString*>(&message)) {
      std::cerr << "test-scan: " << text->GetText() << std::endl;
    }
  });
  if (!writesImage) {
    std::cout << "test-scan: shading data written to " << scan.Params().shadingFolder.string() << '\n';
    return kExitOk;
  }
  if (!wrote) {
    // PrepareTestScan refused the settings and said why on stderr.
    return kExitFailure;
  }
  std::cout << "test-scan: " << options.out << ", " << DescribeBmp(options.out) << '\n';
  return kExitOk;
}
