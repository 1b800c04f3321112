/*
 * Drives the DCON check window: a timer redraws the sensor pictures from the newest sensor word,
 * read on a PeriodicReading worker, while lists and buttons set the feed and separation motors and
 * the LEDs and open the USS, DFD and feed sensor windows modally. Each motor's controls are
 * bundled in a MotorControls entry, so FillLists, ApplyList and ToggleMotor serve both motors.
 * Closing kills the timer, joins the worker, stops running motors, sends a default LED state and
 * drains panel data.
 */
#include "monitors/CDCONCheckDlg.h"

#include <chrono>
#include <string>

#include "app/AccessCodeLevel.h"
#include "base/Localisation.h"
#include "link/CCmdError.h"
#include "maintenance/CFeedSensorAdjustmentDlg.h"
#include "maintenance/CInfraredDFDDlg.h"
#include "monitors/CAnalogDlg.h"
#include "monitors/DconPictures.h"
#include "monitors/WaitCursor.h"
#include "scanner/CScanner.h"

namespace {

constexpr const char* kCaption = "Dcon Check";
// The speed list shows these in this order, so list index 3 selects 400.
constexpr int kSpeeds[] = {100, 200, 300, 400, 600};

constexpr kit::ControlSpec kControls[] = {
    {kit::kNoId, kit::Kind::GroupBox, "Sensor", {7, 4, 286, 44}},
    {kit::kNoId, kit::Kind::GroupBox, "Feed Motor", {7, 52, 140, 70}},
    {CDCONCheckDlg::kFeedStart, kit::Kind::Button, "&Start", {14, 64, 60, 14}},
    {CDCONCheckDlg::kFeedSpeed, kit::Kind::ComboBox, "", {80, 64, 60, 60}},
    {CDCONCheckDlg::kFeedMode, kit::Kind::ComboBox, "", {14, 84, 60, 60}},
    {CDCONCheckDlg::kFeedDirection, kit::Kind::ComboBox, "", {80, 84, 60, 60}},
    {CDCONCheckDlg::kFeedColourToggle, kit::Kind::Button, "Gray(&Z)", {14, 102, 60, 14}, kit::kHidden},
    {CDCONCheckDlg::kFeedReverseToggle, kit::Kind::Button, "Reverse(&V)", {80, 102, 60, 14}, kit::kHidden},
    {kit::kNoId, kit::Kind::GroupBox, "Separation Motor", {153, 52, 140, 70}},
    {CDCONCheckDlg::kPickStart, kit::Kind::Button, "S&tart", {160, 64, 60, 14}},
    {CDCONCheckDlg::kPickSpeed, kit::Kind::ComboBox, "", {226, 64, 60, 60}},
    {CDCONCheckDlg::kPickMode, kit::Kind::ComboBox, "", {160, 84, 60, 60}},
    {CDCONCheckDlg::kPickDirection, kit::Kind::ComboBox, "", {226, 84, 60, 60}},
    {CDCONCheckDlg::kPickColourToggle, kit::Kind::Button, "Gr&ay", {160, 102, 60, 14}, kit::kHidden},
    {CDCONCheckDlg::kPickReverseToggle, kit::Kind::Button, "Reverse(&Y)", {226, 102, 60, 14}, kit::kHidden},
    {kit::kNoId, kit::Kind::GroupBox, "&LED", {7, 126, 180, 34}},
    {CDCONCheckDlg::kRed, kit::Kind::CheckBox, "&R", {14, 139, 24, 14}, kit::kPushLike},
    {CDCONCheckDlg::kGreen, kit::Kind::CheckBox, "&G", {40, 139, 24, 14}, kit::kPushLike},
    {CDCONCheckDlg::kBlue, kit::Kind::CheckBox, "&B", {66, 139, 24, 14}, kit::kPushLike},
    {CDCONCheckDlg::kFront, kit::Kind::CheckBox, "Fr&ont", {100, 139, 38, 14}, kit::kPushLike},
    {CDCONCheckDlg::kBack, kit::Kind::CheckBox, "Bac&k", {142, 139, 38, 14}, kit::kPushLike},
    {CDCONCheckDlg::kUss, kit::Kind::Button, "&USS...", {195, 131, 48, 14}},
    {CDCONCheckDlg::kDfdSetting, kit::Kind::Button, "&DFD Setting", {245, 131, 48, 14}, kit::kHidden},
    {CDCONCheckDlg::kFeedSensor, kit::Kind::Button, "&Feed Sensor", {195, 148, 48, 14}, kit::kHidden},
    {CDCONCheckDlg::kFeedSensorEdit, kit::Kind::Edit, "", {245, 149, 48, 12}, kit::kHidden},
    {CDCONCheckDlg::kClose, kit::Kind::Button, "&Close", {243, 170, 50, 14}, kit::kDefault},
};

// e.g. word 0x5 gives true for bit 2 and false for bit 1.
bool BitOf(std::uint32_t word, int bit) {
  return ((word >> bit) & 1U) != 0;
}

}  // namespace

CDCONCheckDlg::CDCONCheckDlg(CScanner& scanner, int userLevel, QWidget* owner)
    : kit::Dialog(kCaption, {300, 190}, owner),
      scanner_(scanner),
      userLevel_(userLevel),
      feedMotor_(scanner),
      pickMotor_(scanner),
      leds_(scanner),
      feed_{&feedMotor_, kFeedStart, kFeedSpeed, kFeedMode, kFeedDirection, "&Start", "&Stop"},
      pick_{&pickMotor_, kPickStart, kPickSpeed, kPickMode, kPickDirection, "S&tart", "S&top"} {
  AddControls(kControls);
  for (std::size_t i = 0; i < kSensors.size(); ++i) {
    // Sensor pictures sit in one row 39 units apart, starting at x 14.
    AddPicture(kSensors[i].id, {14 + static_cast<int>(i) * 39, 16, 30, 26});
  }
  BindSetting(chataCount_, "Chata Count", 10);
}

CDCONCheckDlg::~CDCONCheckDlg() {
  StopPolling();
}

void CDCONCheckDlg::OnInitDialog() {
  // Until the first reading arrives, Newest(0) gives 0, so the timer shows every sensor off.
  SetTimer(kPictureTimer, kPollMs);
  // The feed sensor button stays hidden and disabled for any level other than kUserLevelAdmin.
  if (userLevel_ == kUserLevelAdmin) {
    Show(kFeedSensor);
    Enable(kFeedSensor);
  }
  leds_.SetFront(false);
  leds_.SetBack(false);
  FillLists(feed_);
  FillLists(pick_);
  for (const SensorPicture& sensor : kSensors) {
    ShowPicture(sensor, false);
  }
  // The sensor word every 100 ms; a failed read gives 0.
  sensorWord_.Start([this]() -> std::optional<std::uint32_t> {
    try {
      return scanner_.GetSensorStatus();
    } catch (const CCmdError&) {
      // A failed read still counts as a reading, so a scanner error turns every sensor picture off
      // rather than keeping the last ones.
      return 0;
    }
  });
}

void CDCONCheckDlg::FillLists(const MotorControls& controls) {
  for (const int speed : kSpeeds) {
    AddString(controls.speed, std::to_string(speed));
  }
  SetCurSel(controls.speed, 0);
  AddString(controls.mode, LocText("Gray"));
  AddString(controls.mode, LocText("Color"));
  SetCurSel(controls.mode, 0);
  AddString(controls.direction, LocText("Forward"));
  AddString(controls.direction, LocText("Reverse"));
  SetCurSel(controls.direction, 0);
  // The motor is set to speed 100, gray and forward so it matches the first entry selected in each
  // list.
  controls.motor->SetSpeed(static_cast<std::uint16_t>(kSpeeds[0]));
  controls.motor->SetGray();
  controls.motor->SetForward();
}

void CDCONCheckDlg::OnCommand(int id, kit::Notify code) {
  if (code == kit::Notify::SelChange) {
    // The list ids of the two motors are distinct, so at most one ApplyList runs per notification.
    for (const MotorControls* controls : {&feed_, &pick_}) {
      if (id == controls->speed || id == controls->mode || id == controls->direction) {
        ApplyList(*controls, id);
      }
    }
    return;
  }
  if (code != kit::Notify::Clicked) {
    return;
  }
  switch (id) {
    case kFeedStart:
      ToggleMotor(feed_);
      return;
    case kPickStart:
      ToggleMotor(pick_);
      return;
    case kFeedColourToggle:
      ToggleColourOrDirection(feedMotor_, id, true);
      return;
    case kFeedReverseToggle:
      ToggleColourOrDirection(feedMotor_, id, false);
      return;
    case kPickColourToggle:
      ToggleColourOrDirection(pickMotor_, id, true);
      return;
    case kPickReverseToggle:
      ToggleColourOrDirection(pickMotor_, id, false);
      return;
    case kRed:
    case kGreen:
    case kBlue:
    case kFront:
    case kBack:
      ToggleLed(id);
      return;
    case kUss: {
      // Each sub-window runs modally on a local object, destroyed when its case returns.
      CAnalogDlg monitor(scanner_, this);
      monitor.DoModal();
      return;
    }
    case kDfdSetting: {
      CInfraredDFDDlg window(scanner_, this);
      window.DoModal();
      return;
    }
    case kFeedSensor: {
      CFeedSensorAdjustmentDlg window(scanner_, this);
      window.DoModal();
      return;
    }
    case kClose:
      EndDialog(kClose);
      return;
    default:
      kit::Dialog::OnCommand(id, code);
  }
}

void CDCONCheckDlg::ToggleMotor(const MotorControls& controls) {
  if (controls.motor->IsRunning()) {
    controls.motor->Stop();
    // The caption names the next action: the stop caption while the motor runs, the start caption
    // once it is stopped.
    SetText(controls.start, LocText(controls.startCaption));
  } else {
    controls.motor->Start();
    SetText(controls.start, LocText(controls.stopCaption));
  }
}

// A running motor is stopped, set and started again; a stopped one only
// takes the setting.
void CDCONCheckDlg::ApplyList(const MotorControls& controls, int listId) {
  CMotor& motor = *controls.motor;
  const bool running = motor.IsRunning();
  if (running) {
    motor.Stop();
  }
  // Only the speed index is range-checked; for mode and direction any index other than 1,
  // including -1 for no selection, picks gray or forward.
  const int index = GetCurSel(listId);
  if (listId == controls.speed && index >= 0 && index < static_cast<int>(std::size(kSpeeds))) {
    motor.SetSpeed(static_cast<std::uint16_t>(kSpeeds[index]));
  } else if (listId == controls.mode) {
    if (index == 1) {
      motor.SetColor();
    } else {
      motor.SetGray();
    }
  } else if (listId == controls.direction) {
    if (index == 1) {
      motor.SetReverse();
    } else {
      motor.SetForward();
    }
  }
  if (running) {
    // Restarting puts the new setting into effect at once for a motor that was running.
    motor.Start();
  }
}

void CDCONCheckDlg::ToggleColourOrDirection(CMotor& motor, int id, bool colour) {
  if (colour) {
    if (motor.IsColour()) {
      motor.SetGray();
    } else {
      motor.SetColor();
    }
    // The caption is taken from the motor's state after the toggle, so it shows the state now set.
    SetText(id, LocText(motor.IsColour() ? "Color(&Y)" : "Gray(&Y)"));
  } else {
    if (motor.IsReverse()) {
      motor.SetForward();
    } else {
      motor.SetReverse();
    }
    SetText(id, LocText(motor.IsReverse() ? "Reverse(&Y)" : "Forward(&Y)"));
  }
}

// The LED object sends the whole state after each change; its command
// errors are swallowed there.
void CDCONCheckDlg::ToggleLed(int id) {
  switch (id) {
    case kRed:
      // The check is read back from the LED object after setting, so the button shows the state
      // the object holds.
      leds_.SetRed(!leds_.Red());
      SetCheck(id, leds_.Red() ? 1 : 0);
      break;
    case kGreen:
      leds_.SetGreen(!leds_.Green());
      SetCheck(id, leds_.Green() ? 1 : 0);
      break;
    case kBlue:
      leds_.SetBlue(!leds_.Blue());
      SetCheck(id, leds_.Blue() ? 1 : 0);
      break;
    case kFront:
      leds_.SetFront(!leds_.Front());
      SetCheck(id, leds_.Front() ? 1 : 0);
      break;
    case kBack:
      leds_.SetBack(!leds_.Back());
      SetCheck(id, leds_.Back() ? 1 : 0);
      break;
    default:
      break;
  }
}

void CDCONCheckDlg::OnTimer(int timerId) {
  if (timerId != kPictureTimer) {
    return;
  }
  // The word is the newest the worker read, even if an earlier tick already showed it.
  const std::uint32_t word = sensorWord_.Newest(0);
  for (const SensorPicture& sensor : kSensors) {
    ShowPicture(sensor, BitOf(word, sensor.bit));
  }
}

void CDCONCheckDlg::ShowPicture(const SensorPicture& sensor, bool on) {
  const int bitmap = on ? sensor.onBitmap : sensor.offBitmap;
  // operator[] adds an entry holding 0 for a picture not yet drawn, which PictureBitmap also
  // reports, and SetPicture is called only when the bitmap changes.
  int& shown = pictures_[sensor.id];
  if (shown == bitmap) {
    return;
  }
  shown = bitmap;
  SetPicture(sensor.id, dcon_pictures::SensorPicture(bitmap), QColor(Qt::white));
}

int CDCONCheckDlg::PictureBitmap(int id) const {
  const auto found = pictures_.find(id);
  return found == pictures_.end() ? 0 : found->second;
}

void CDCONCheckDlg::StopPolling() {
  // The wait cursor shows while Stop joins the worker, which may be inside a sensor read.
  const WaitCursor wait;
  sensorWord_.Stop();
}

// The motors and LEDs are left at rest when the window closes, not only when
// the objects go.
void CDCONCheckDlg::OnDestroy() {
  // The timer and the worker go first, so no picture update or sensor read runs while the closing
  // commands are sent.
  KillTimer(kPictureTimer);
  StopPolling();
  // Only motors still running are stopped.
  for (CMotor* motor : {static_cast<CMotor*>(&feedMotor_), static_cast<CMotor*>(&pickMotor_)}) {
    if (motor->IsRunning()) {
      motor->Stop();
    }
  }
  // A default-constructed LED state is sent.
  SendBestEffort([this] { scanner_.SetLedState(vendor::LedStateBits{}); });
  // The panel data read back is kept in panelReads_.
  panelReads_ = scanner_.DrainPanelData(kPanelDrainReads);
}
