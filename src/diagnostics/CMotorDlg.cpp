/*
 * Drives the scanner's mechanics by hand. Clicks toggle the feed motor and three switch objects,
 * and each release of the jog bar restarts the pick motor at the bar's position. jogRunning_
 * records whether the last pick motor command succeeded: StartJog and StopJog change it only when
 * the scanner call does not throw. Captions change before each command is sent, and OnDestroy
 * brings every part to rest.
 */
#include "diagnostics/CMotorDlg.h"

#include "base/Localisation.h"
#include "kit/ScrollBar.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"

namespace {

constexpr const char* kCaption = "Mecha";

}  // namespace

CMotorDlg::CMotorDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {227, 207}, owner),
      scanner_(scanner),
      mainMotor_(scanner),
      clutch_(scanner),
      shutter_(scanner),
      flapper_(scanner) {
  AddGroupBox(kit::kNoId, "Main Motor", {7, 7, 213, 36});
  AddButton(kMainMotor, "&Start", {81, 21, 64, 14});
  AddGroupBox(kit::kNoId, "&Jog Motor", {7, 49, 213, 62});
  AddScrollBar(kJogBar, {17, 65, 150, 11});
  AddStatic(kJogSpeed, "", {173, 67, 38, 8}, kit::kRight);
  AddButton(kJogStop, "S&top", {81, 87, 64, 14});
  AddButton(kFlapper, "&Flapper On", {7, 119, 66, 14});
  AddButton(kShutter, "Shu&tter On", {80, 119, 66, 14});
  AddButton(kClutch, "Cl&utch On", {154, 119, 66, 14});
  AddStatic(kStatusLine, "", {7, 143, 213, 32}, kit::kNoPrefix);
  AddButton(kit::IDCANCEL, "&Close", {170, 186, 50, 14});
}

// OnDestroy has left the mechanics at rest; the objects' own destructors
// cover a window that was never opened.
CMotorDlg::~CMotorDlg() = default;

void CMotorDlg::OnInitDialog() {
  SetScrollRange(kJogBar, kJogMinimum, kJogMaximum);
  SetInt(kJogSpeed, GetScrollPos(kJogBar));
}

void CMotorDlg::OnCommand(int id, kit::Notify code) {
  // Only clicks are handled; every other notification is dropped without reaching the base dialog.
  if (code != kit::Notify::Clicked) {
    return;
  }
  switch (id) {
    case kMainMotor:
      ToggleMainMotor();
      return;
    case kJogStop:
      // Stop is sent only for a jog this window started, so pressing it again sends nothing.
      if (jogRunning_) {
        StopJog();
      }
      return;
    case kFlapper:
      ToggleSwitch(flapper_, kFlapper, "&Flapper On", "&Flapper Off");
      return;
    case kShutter:
      ToggleSwitch(shutter_, kShutter, "Shu&tter On", "Shu&tter Off");
      return;
    case kClutch:
      ToggleSwitch(clutch_, kClutch, "Cl&utch On", "Cl&utch Off");
      return;
    default:
      kit::Dialog::OnCommand(id, code);
  }
}

void CMotorDlg::ToggleMainMotor() {
  if (mainMotor_.IsRunning()) {
    // The caption names the next action, so after a start it reads "&Stop". Whatever LastErrorText
    // returns replaces the status line after every toggle.
    SetText(kMainMotor, LocText("&Start"));
    mainMotor_.Stop();
  } else {
    SetText(kMainMotor, LocText("&Stop"));
    mainMotor_.Start();
  }
  ShowFailure(mainMotor_.LastErrorText());
}

void CMotorDlg::ToggleSwitch(CSwitch& part, int id, const char* onCaption, const char* offCaption) {
  // Results of part.Start and part.Stop are not checked, so the caption follows the request rather
  // than the part.
  if (part.IsRunning()) {
    SetText(id, LocText(onCaption));
    part.Stop();
  } else {
    SetText(id, LocText(offCaption));
    part.Start();
  }
}

void CMotorDlg::OnScroll(int id, kit::ScrollCode code, int trackPos) {
  if (id != kJogBar) {
    kit::Dialog::OnScroll(id, code, trackPos);
    return;
  }
  const int before = GetScrollPos(kJogBar);
  SetInt(kJogSpeed, before);
  // The bar moves on every event, but only EndScroll, the release, touches the motor; dragging
  // alone sends no command.
  SetScrollPos(kJogBar, kit::DefaultScrollPosition(code, before, kJogMinimum, kJogMaximum, trackPos));
  if (code != kit::ScrollCode::EndScroll) {
    return;
  }
  if (jogRunning_) {
    StopJog();
  }
  // The pause blocks this handler, so the window processes no events for those 300 ms.
  platform::Clock::Sleep(platform::Clock::Milliseconds{kJogRestartMs});
  StartJog(static_cast<std::uint16_t>(GetScrollPos(kJogBar)));
}

void CMotorDlg::StartJog(std::uint16_t speed) {
  try {
    scanner_.MovePickMotor(true, speed, 0, false);
    jogRunning_ = true;
    // A successful command clears any earlier failure text.
    ShowFailure({});
  } catch (const CCmdError& error) {
    ShowFailure(error.GetErrorText());
  }
}

// A stop that fails leaves the jog marked as running, so the next release
// of the bar or "S&top" tries again.
void CMotorDlg::StopJog() {
  try {
    scanner_.MovePickMotor(false, 0, 0, false);
    jogRunning_ = false;
    ShowFailure({});
  } catch (const CCmdError& error) {
    ShowFailure(error.GetErrorText());
  }
}

void CMotorDlg::ShowFailure(const std::string& text) {
  SetText(kStatusLine, text);
}

// Everything at rest when the window closes, not only when the object goes:
// the jog stopped, the feed motor stopped and every switch off.
void CMotorDlg::OnDestroy() {
  if (jogRunning_) {
    // A failure here is swallowed: the window is closing, and its status line can no longer show
    // it.
    try {
      scanner_.MovePickMotor(false, 0, 0, false);
      jogRunning_ = false;
    } catch (const CCmdError&) {
      // Nothing more to do for a scanner that does not answer.
    }
  }
  if (mainMotor_.IsRunning()) {
    mainMotor_.Stop();
  }
  for (CSwitch* part :
       {static_cast<CSwitch*>(&flapper_), static_cast<CSwitch*>(&shutter_), static_cast<CSwitch*>(&clutch_)}) {
    if (part->IsRunning()) {
      part->Stop();
    }
  }
}
