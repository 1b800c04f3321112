#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "kit/Dialog.h"
#include "monitoring/MonitorRows.h"

// The "USS" page of the analog monitor: the ultrasonic (double-feed)
// sensor's levels as bars with their hexadecimal values, and its detection
// flags as lamps. Fed with the sensor's 128-byte data block.
class CAnalogUSSExDlg : public kit::Dialog {
 public:
  static constexpr int kDialogId = 309;
  static constexpr std::size_t kDataSize = monitor_rows::UssValues::kPageSize;
  static constexpr int kDetectLamp = 1266;       // data byte 42 bit 7
  static constexpr int kByLevelLamp = 1267;      // bit 3
  static constexpr int kDetectPaperLamp = 1269;  // bit 2
  static constexpr int kByPhaseLamp = 1268;
  static constexpr int kFirstPhaseLamp = 1276;  // 1276..1283
  static constexpr int kPhaseLamps = 8;
  static constexpr int kSonicBar = 1274;  // byte 7
  static constexpr int kSonicField = 1270;
  static constexpr int kNoiseBar = 1273;  // byte 8
  static constexpr int kNoiseField = 1271;
  static constexpr int kPaperSonicBar = 1275;  // byte 10
  static constexpr int kPaperSonicField = 1272;
  static constexpr int kByLevel = 1293;
  static constexpr int kByLevelSonic = 1294;
  static constexpr int kByLevelNoise = 1295;
  static constexpr int kByPhase = 1296;
  static constexpr int kPhase = 1297;
  static constexpr std::size_t kSonicByte = monitor_rows::UssValues::kLevelByte;
  static constexpr std::size_t kNoiseByte = monitor_rows::UssValues::kNoiseByte;
  static constexpr std::size_t kPaperSonicByte = monitor_rows::UssValues::kPaperLevelByte;
  static constexpr std::size_t kFlagsByte = monitor_rows::UssValues::kFlagsByte;

  explicit CAnalogUSSExDlg(QWidget* owner = nullptr);
  ~CAnalogUSSExDlg() override;

  // One data block; a block shorter than 128 bytes is ignored.
  void OnAnalogData(std::span<const std::uint8_t> block);
  // The bitmap number a lamp shows (0 before the first one is set).
  int LampBitmap(int id) const;

 protected:
  void OnInitDialog() override;

 private:
  void SetLamp(int id, int bitmap);
  void SetLevel(int bar, int field, std::uint8_t value);

  std::map<int, int> lamps_;
};
