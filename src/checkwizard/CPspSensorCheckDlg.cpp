/*
 * The sensor page adds a live picture and a passed mark for each input. A display timer polls the
 * check's atomic raw word and passed bits, and redraws only the pictures whose bit changed.
 */
#include "checkwizard/CPspSensorCheckDlg.h"

#include <memory>

#include "checkwizard/CheckPictures.h"

namespace {

// Pixel size of the drawn live picture, apart from its control's dialog-unit rectangle.
constexpr int kInputWidth = 110;  // pixels of a live picture
constexpr int kInputHeight = 16;

}  // namespace

CPspSensorCheckDlg::CPspSensorCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings)
    : CCheckTemplatePropertyPage(check::SensorCheck::kName,
                                 std::make_unique<check::SensorCheck>(scanner, results, settings),
                                 {.retryButton = false, .firstSummary = kSensorPageFirstSummary}) {
  for (std::size_t i = 0; i < kInputs.size(); ++i) {
    // Rows 16 units apart from y 7. The 14-high mark sits one unit above the 12-high live picture.
    const int y = 7 + 16 * static_cast<int>(i);
    AddPicture(kInputs[i].livePicture, {224, y, 76, 12});
    AddPicture(kInputs[i].passedPicture, {302, y - 1, 16, 14});
  }
}

void CPspSensorCheckDlg::OnInitDialog() {
  CCheckTemplatePropertyPage::OnInitDialog();
  // Reset so the first refresh after initialisation draws every picture.
  shownOnce_ = false;
  RefreshInputs();
  SetTimer(kDisplayTimer, kDisplayMs);
}

void CPspSensorCheckDlg::OnTimer(int timerId) {
  if (timerId == kDisplayTimer) {
    RefreshInputs();
  }
}

void CPspSensorCheckDlg::RefreshInputs() {
  const std::uint32_t raw = Sensor().RawWord();
  const std::uint32_t passed = Sensor().PassedBits();
  if (shownOnce_ && raw == shownRaw_ && passed == shownPassed_) {
    return;
  }
  for (const Input& input : kInputs) {
    const std::uint32_t bit = std::uint32_t{1} << input.bit;
    // XOR with the shown word picks the changed bits; for example, shown 0x80000000 and raw
    // 0xC0000000 redraw only bit 30's picture.
    if (!shownOnce_ || ((raw ^ shownRaw_) & bit) != 0) {
      SetPicture(input.livePicture,
                 checkwizard::InputPicture(input.label, (raw & bit) != 0, kInputWidth, kInputHeight));
    }
    if (!shownOnce_ || ((passed ^ shownPassed_) & bit) != 0) {
      SetMark(input.passedPicture, (passed & bit) != 0);
    }
  }
  shownRaw_ = raw;
  shownPassed_ = passed;
  shownOnce_ = true;
}

// A check stopped half-way leaves the panel blinking: put its digit back.
void CPspSensorCheckDlg::OnDestroy() {
  // The base joins the check thread first, so the panel is restored only after the check has
  // stopped.
  CCheckTemplatePropertyPage::OnDestroy();
  Sensor().RestorePanel();
}
