/*
 * Lays out and drives the ultrasonic check page. The constructor places two labelled bars with
 * hexadecimal fields and two lamps. OnInitDialog gives the bars a 0 to 255 range, shows both lamps
 * unlit and starts the display timer. Each tick of that timer calls RefreshReading, which copies
 * the level, noise and flag bytes of the check's last reading onto the controls.
 */
#include "checkwizard/CPspUssCheckDlg.h"

#include <cstdio>
#include <memory>

#include "checkwizard/CheckPictures.h"

CPspUssCheckDlg::CPspUssCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings)
    : CCheckTemplatePropertyPage(check::UssCheck::kName, std::make_unique<check::UssCheck>(scanner, results, settings),
                                 {}) {
  AddStatic(kit::kNoId, "Sonic :", {224, 9, 40, 8});
  AddStatic(kLevelField, "", {290, 9, 26, 8}, kit::kRight);
  AddProgress(kLevelBar, {224, 20, 92, 10});
  AddStatic(kit::kNoId, "Noise :", {224, 38, 40, 8});
  AddStatic(kNoiseField, "", {290, 38, 26, 8}, kit::kRight);
  AddProgress(kNoiseBar, {224, 49, 92, 10});
  AddPicture(kDetectPicture, {224, 70, 92, 12});
  AddPicture(kByLevelPicture, {224, 86, 92, 12});
}

void CPspUssCheckDlg::OnInitDialog() {
  CCheckTemplatePropertyPage::OnInitDialog();
  SetProgressRange(kLevelBar, 0, 255);
  SetProgressRange(kNoiseBar, 0, 255);
  SetFlag(kDetectPicture, "Detect", false);
  SetFlag(kByLevelPicture, "By Level", false);
  SetTimer(kDisplayTimer, kDisplayMs);
}

void CPspUssCheckDlg::OnTimer(int timerId) {
  if (timerId == kDisplayTimer) {
    RefreshReading();
  }
}

void CPspUssCheckDlg::SetField(int id, std::uint8_t value) {
  // Two hexadecimal digits and the terminator fill the four chars exactly; a byte of 0x0A shows as
  // "0A".
  char text[4];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  // The text is written only when it differs, so a steady reading leaves the field untouched.
  if (GetText(id) != text) {
    SetText(id, text);
  }
}

void CPspUssCheckDlg::SetFlag(int id, const char* label, bool on) {
  SetPicture(id, checkwizard::InputPicture(label, on, 130, 16));
}

void CPspUssCheckDlg::RefreshReading() {
  const auto reading = Uss().LastReading();
  // Until the check has a reading, the bars, fields and lamps keep what they last showed.
  if (!reading) {
    return;
  }
  const std::uint8_t level = (*reading)[check::UssCheck::kLevelByte];
  const std::uint8_t noise = (*reading)[check::UssCheck::kNoiseByte];
  const std::uint8_t flags = (*reading)[check::UssCheck::kFlagsByte];
  SetProgressPos(kLevelBar, level);
  SetField(kLevelField, level);
  SetProgressPos(kNoiseBar, noise);
  SetField(kNoiseField, noise);
  SetFlag(kByLevelPicture, "By Level", (flags & check::UssCheck::kFlagByLevel) != 0);
  SetFlag(kDetectPicture, "Detect", (flags & check::UssCheck::kFlagDetect) != 0);
}
