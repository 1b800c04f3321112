/*
 * Builds the AD converter monitor window, polls the scanner's AD data on a timer, feeds each
 * reading to an AdAverager and shows the channel averages in hexadecimal, and switches the
 * scanner's DFD adjustment mode from a push-like button. The averaging count comes from a stored
 * setting and is written back whenever the averager takes a new one.
 */
#include "monitors/CADConDlg.h"

#include <cstdio>
#include <string>

#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace {

constexpr const char* kCaption = "AD Converter Moniter";
constexpr int kRows = 8;

// e.g. 10 gives "0Ah"; eight bytes hold the three characters and the terminator.
std::string HexText(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

}  // namespace

CADConDlg::CADConDlg(CScanner& scanner, QWidget* owner) : kit::Dialog(kCaption, {202, 224}, owner), scanner_(scanner) {
  AddGroupBox(kit::kNoId, "", {7, 4, 188, 124});
  for (int channel = 0; channel < static_cast<int>(AdAverager::kChannels); ++channel) {
    // Channels 0 to 7 fill the left column and the rest the right, 14 units apart; channel 9 sits
    // at x 106, y 28.
    const int x = channel < kRows ? 16 : 106;
    const int y = 14 + (channel % kRows) * 14;
    AddStatic(kit::kNoId, "Channel" + std::to_string(channel) + " :", {x, y, 44, 8});
    AddStatic(kFirstChannel + channel, "", {x + 46, y, 26, 8}, kit::kRight);
  }
  AddStatic(kit::kNoId, "&Average :", {16, 142, 40, 8});
  AddEdit(kCount, {60, 140, 40, 12}, kit::kNumber);
  AddUpDown(kCountSpin, kCount);
  AddCheckBox(kDfdAdjust, "DFD Adj", {120, 139, 60, 14}, kit::kPushLike);
  AddButton(kClose, "&Close", {145, 203, 50, 14}, kit::kDefault);
  BindSetting(count_, "Chata Count", 1);
}

CADConDlg::~CADConDlg() = default;

void CADConDlg::OnInitDialog() {
  // A stored count the averager refuses is replaced in the setting by the count the averager
  // keeps.
  if (!averager_.SetCount(count_.Get())) {
    count_.Set(averager_.Count());
  }
  SetSpinRange(kCountSpin, AdAverager::kMinimumCount, AdAverager::kMaximumCount);
  SetInt(kCount, averager_.Count());
  SetTimer(kReadTimer, kReadMs);
}

void CADConDlg::OnCommand(int id, kit::Notify code) {
  if (id == kCount && (code == kit::Notify::EditChange || code == kit::Notify::SpinChange)) {
    CountChanged();
    return;
  }
  if (code != kit::Notify::Clicked) {
    return;
  }
  if (id == kDfdAdjust) {
    ToggleDfdAdjust();
  } else if (id == kClose) {
    EndDialog(kClose);
  } else {
    kit::Dialog::OnCommand(id, code);
  }
}

// A count outside 1..30 (an empty field counts as 0) puts the count in
// force back into the field.
void CADConDlg::CountChanged() {
  const auto typed = GetInt(kCount);
  if (typed && *typed >= AdAverager::kMinimumCount && *typed <= AdAverager::kMaximumCount) {
    averager_.SetCount(static_cast<int>(*typed));
    count_.Set(averager_.Count());
    return;
  }
  SetInt(kCount, averager_.Count());
}

void CADConDlg::OnTimer(int timerId) {
  if (timerId != kReadTimer) {
    return;
  }
  CMsgBuffer reading;
  try {
    reading = scanner_.ReadAdData();
  } catch (const CCmdError&) {
    return;
  }
  // A reading the averager does not take, or no averages yet, leaves the shown values as they are.
  if (!averager_.Add(reading.Bytes())) {
    return;
  }
  const auto averages = averager_.Averages();
  if (!averages) {
    return;
  }
  for (std::size_t channel = 0; channel < AdAverager::kChannels; ++channel) {
    const int id = kFirstChannel + static_cast<int>(channel);
    const std::string text = HexText((*averages)[channel]);
    // Fields are written only when their text changes, so an unchanged value is not set again on
    // every tick.
    if (GetText(id) != text) {
      SetText(id, text);
    }
  }
}

void CADConDlg::ToggleDfdAdjust() {
  try {
    scanner_.SetDfdAdjustMode(!dfdAdjustMode_);
    // The flag flips only after the scanner command returns without throwing.
    dfdAdjustMode_ = !dfdAdjustMode_;
  } catch (const CCmdError&) {
    // The mode stays as it was; the button shows it again below.
  }
  SetCheck(kDfdAdjust, dfdAdjustMode_ ? 1 : 0);
}

void CADConDlg::OnDestroy() {
  // The timer is killed first so no reading is issued while the mode is switched off; the flag is
  // cleared even if the command failed.
  KillTimer(kReadTimer);
  if (dfdAdjustMode_) {
    try {
      scanner_.SetDfdAdjustMode(false);
    } catch (const CCmdError&) {
      // Closing goes on; the scanner leaves the mode at its next restart.
    }
    dfdAdjustMode_ = false;
  }
}
