/*
 * Lays out the USS page with its lamps, level bars and hexadecimal fields, and updates them from
 * each data block decoded by monitor_rows::DecodeUss. Lamp changes go through a per-id cache, so a
 * picture is set only when its bitmap changes.
 */
#include "monitors/CAnalogUSSExDlg.h"

#include <cstdio>
#include <string>

#include "kit/Bitmaps.h"

namespace {

// The By Level labels, bars and fields start disabled and are enabled in OnInitDialog; the By
// Phase row starts hidden.
constexpr kit::ControlSpec kControls[] = {
    {CAnalogUSSExDlg::kDetectLamp, kit::Kind::Picture, "", {10, 8, 10, 10}},
    {kit::kNoId, kit::Kind::Static, "Detect", {24, 9, 60, 8}},
    {CAnalogUSSExDlg::kByLevelLamp, kit::Kind::Picture, "", {10, 24, 10, 10}},
    {CAnalogUSSExDlg::kByLevel, kit::Kind::Static, "By Level", {24, 25, 60, 8}, kit::kDisabled},
    {CAnalogUSSExDlg::kByLevelSonic, kit::Kind::Static, "Sonic :", {24, 41, 34, 8}, kit::kDisabled},
    {CAnalogUSSExDlg::kSonicBar, kit::Kind::Progress, "", {60, 40, 140, 10}, kit::kDisabled},
    {CAnalogUSSExDlg::kSonicField, kit::Kind::Edit, "", {206, 39, 24, 12}, kit::kReadOnly | kit::kDisabled},
    {CAnalogUSSExDlg::kByLevelNoise, kit::Kind::Static, "Noise :", {24, 57, 34, 8}, kit::kDisabled},
    {CAnalogUSSExDlg::kNoiseBar, kit::Kind::Progress, "", {60, 56, 140, 10}, kit::kDisabled},
    {CAnalogUSSExDlg::kNoiseField, kit::Kind::Edit, "", {206, 55, 24, 12}, kit::kReadOnly | kit::kDisabled},
    {CAnalogUSSExDlg::kDetectPaperLamp, kit::Kind::Picture, "", {10, 78, 10, 10}},
    {kit::kNoId, kit::Kind::Static, "Detect Paper", {24, 79, 80, 8}},
    {kit::kNoId, kit::Kind::Static, "Sonic :", {24, 95, 34, 8}},
    {CAnalogUSSExDlg::kPaperSonicBar, kit::Kind::Progress, "", {60, 94, 140, 10}},
    {CAnalogUSSExDlg::kPaperSonicField, kit::Kind::Edit, "", {206, 93, 24, 12}, kit::kReadOnly},
    {CAnalogUSSExDlg::kByPhaseLamp, kit::Kind::Picture, "", {10, 116, 10, 10}, kit::kHidden},
    {CAnalogUSSExDlg::kByPhase, kit::Kind::Static, "By Phase", {24, 117, 50, 8}, kit::kHidden},
    {CAnalogUSSExDlg::kPhase, kit::Kind::Static, "Phase :", {80, 117, 30, 8}, kit::kHidden},
};

// e.g. 200 gives "C8"; four bytes hold two digits and the terminator.
std::string TwoHexDigits(std::uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

CAnalogUSSExDlg::CAnalogUSSExDlg(QWidget* owner) : kit::Dialog("", {255, 142}, owner, kit::kChild) {
  AddControls(kControls);
  // Eight phase lamps in one row 14 units apart, from x 112 to 210, all hidden.
  for (int i = 0; i < kPhaseLamps; ++i) {
    AddPicture(kFirstPhaseLamp + i, {112 + i * 14, 116, 10, 10}, kit::kHidden);
  }
}

CAnalogUSSExDlg::~CAnalogUSSExDlg() = default;

void CAnalogUSSExDlg::OnInitDialog() {
  for (const int id : {kByLevel, kByLevelSonic, kByLevelNoise, kSonicBar, kSonicField, kNoiseBar, kNoiseField}) {
    Enable(id);
  }
  for (const int bar : {kSonicBar, kNoiseBar, kPaperSonicBar}) {
    // 0 to 255 covers every value a level byte can take.
    SetProgressRange(bar, 0, 255);
  }
  for (const int lamp : {kDetectLamp, kByLevelLamp, kDetectPaperLamp, kByPhaseLamp}) {
    SetLamp(lamp, kit::kBitmapLampOff);
  }
  for (int i = 0; i < kPhaseLamps; ++i) {
    SetLamp(kFirstPhaseLamp + i, kit::kBitmapLampUnused);
  }
}

void CAnalogUSSExDlg::OnAnalogData(std::span<const std::uint8_t> block) {
  const auto values = monitor_rows::DecodeUss(block);
  // A block DecodeUss cannot decode leaves every control as it was.
  if (!values) {
    return;
  }
  SetLevel(kSonicBar, kSonicField, values->level);
  SetLevel(kNoiseBar, kNoiseField, values->noise);
  SetLevel(kPaperSonicBar, kPaperSonicField, values->paperLevel);
  const auto lamp = [](bool on) { return on ? kit::kBitmapLampOn : kit::kBitmapLampOff; };
  SetLamp(kDetectPaperLamp, lamp(values->detectPaper));
  SetLamp(kByLevelLamp, lamp(values->byLevel));
  SetLamp(kDetectLamp, lamp(values->detect));
  // The phase lamps are not driven by the data: each block sets By Phase off and all eight phase
  // lamps to the unused bitmap.
  SetLamp(kByPhaseLamp, kit::kBitmapLampOff);
  for (int i = 0; i < kPhaseLamps; ++i) {
    SetLamp(kFirstPhaseLamp + i, kit::kBitmapLampUnused);
  }
}

int CAnalogUSSExDlg::LampBitmap(int id) const {
  const auto found = lamps_.find(id);
  return found == lamps_.end() ? 0 : found->second;
}

void CAnalogUSSExDlg::SetLamp(int id, int bitmap) {
  // operator[] adds an entry holding 0 for a lamp not yet set, which LampBitmap also reports for
  // unknown ids.
  int& shown = lamps_[id];
  if (shown == bitmap) {
    return;
  }
  shown = bitmap;
  SetPicture(id, kit::BitmapResource(bitmap), QColor(Qt::white));
}

void CAnalogUSSExDlg::SetLevel(int bar, int field, std::uint8_t value) {
  // The bar is always moved; the field is written only when its text changes.
  SetProgressPos(bar, value);
  const std::string text = TwoHexDigits(value);
  if (GetText(field) != text) {
    SetText(field, text);
  }
}
