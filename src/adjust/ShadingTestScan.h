#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "adjust/OperatorPrompt.h"
#include "base/CMessageQueue.h"
#include "base/CSumBuf.h"

class CScanner;

// The 8-bit test scan of the test bench with its shading-sheet options.
// Before the scan the engineer can take white and black references with a
// shading sheet; the scan then corrects its 8-bit image with them and
// writes it as a BMP file. The references live as long as this object, so
// a later scan reuses them. Everything runs on the calling worker thread;
// the operator is asked through `prompt`, and texts for the engineer go to
// `report`.
//
// Reference files ("white.txt", "black.txt", "temaeshiro.txt",
// "temaekuro.txt", "okushiro,txt", "okukuro.txt", "afterokushiro.txt") go
// to the shading folder; the simplex gray scan reads its references back
// from "white.txt" and "black.txt" there.
class ShadingTestScan {
 public:
  // Option step codes.
  static constexpr int kNoOption = 0;
  static constexpr int kScanWithShading = 11;
  static constexpr int kOnlyShadingData = 22;
  static constexpr int kHsotCorrection = 33;
  static constexpr int kTencho = 44;

  static constexpr int kReferenceCaptures = 40;

  // Texts of the scan's command errors.
  static constexpr const char* kInvalidText = "invalid";
  static constexpr const char* kNoMemoryText = "no memory";
  static constexpr const char* kShortImageText = "スキャナからきた画像データの長さがおかしいよ";
  static constexpr const char* kInvalidColorModeText = "invalid color mode";

  struct Parameters {
    std::filesystem::path savePath;
    std::filesystem::path shadingFolder;
    int resolution = 100;
    int simplex = 0;     // non-zero: one side
    int colourFlag = 0;  // 0 colour, 1 gray, anything else refused
    int stepCode = kNoOption;
  };

  using Report = std::function<void(const std::string& text)>;

  ShadingTestScan(CScanner& scanner, OperatorPrompt prompt, Report report);

  Parameters& Params() { return params_; }
  const Parameters& Params() const { return params_; }

  // Runs the step of the step code and then, except for "only get shading
  // data", the test scan. Returns whether a BMP file was written.
  bool RunShadingOption();

  // White (read mode 254) and black (255) references, 40 captures each,
  // saved as "white.txt" and "black.txt".
  void CaptureShading();
  // Near white and black with the sheet laid in front, far white and black
  // after it is taken out; with files each is saved, and the far white is
  // scaled to the near one and saved as "afterokushiro.txt".
  void CaptureNearFar(bool withFiles);
  // Far white scaled to the near white.
  void CorrectFarWhite();
  // The fixed segment offsets, gains and LED values of the sensor setting
  // page, sent to the scanner.
  void LoadFixedSensorValues();
  // The settings of the 8-bit scan; false (after reporting "invalid color
  // mode") when the colour flag is neither 0 nor 1.
  bool PrepareTestScan();
  // Reads the scan started with the prepared settings into the data queue.
  void ReadTestScan();
  // Puts the queued data into pixel order, corrects and writes the BMP.
  void ProcessTestScan();
  // Both at once, as the scan's blocks come in: neither the data nor the
  // image are held whole. What RunShadingOption does.
  void ReadAndProcessTestScan();

  // The data of the scan as it arrives (tests put data of their own here).
  CMessageQueue& DataQueue() { return data_; }

  const CSumBuf& White() const { return white_; }
  const CSumBuf& Black() const { return black_; }
  const CSumBuf& NearWhite() const { return nearWhite_; }
  const CSumBuf& NearBlack() const { return nearBlack_; }
  const CSumBuf& FarWhite() const { return farWhite_; }
  const CSumBuf& FarBlack() const { return farBlack_; }
  void SetReferences(CSumBuf white, CSumBuf black) {
    white_ = std::move(white);
    black_ = std::move(black);
  }
  void SetFarReferences(CSumBuf white, CSumBuf black) {
    farWhite_ = std::move(white);
    farBlack_ = std::move(black);
  }

 private:
  CSumBuf CaptureAverage(int readMode);
  void ReadPageInformation();
  // Throws "invalid" when the settings do not fit the scan's variant.
  void CheckScanSettings() const;
  void SaveReference(const CSumBuf& values, const char* name) const;
  void Ask(const char* text, const char* title) const;

  CScanner& scanner_;
  OperatorPrompt prompt_;
  Report report_;
  Parameters params_;
  CMessageQueue data_;
  CSumBuf white_;
  CSumBuf black_;
  CSumBuf nearWhite_;
  CSumBuf nearBlack_;
  CSumBuf farWhite_;
  CSumBuf farBlack_;
};
