/*
 * Builds the "Double Feed Detection" window. On opening it loads the calculator's three numbers
 * from the settings, reads the stored detector values and light value, shows everything in
 * hexadecimal, creates the feed motor and starts a reading job. The job runs ReadLoop on its own
 * thread and holds lock_ except while it waits for the timer-driven TakeReading to take the last
 * reading. "&Set", the motor button and the job all use the scanner only under that lock. On
 * destroy the job is stopped, the motor halted and the calculator numbers saved.
 */
#include "maintenance/CInfraredDFDDlg.h"

#include <limits>

#include "base/Localisation.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CMotors.h"
#include "scanner/CScanner.h"
#include "scanner/NumberText.h"

namespace {

constexpr const char* kCaption = "Double Feed Detection";
// Positions within a detector reading of the two channels shown.
constexpr std::size_t kChannel2Byte = 2;
constexpr std::size_t kChannel3Byte = 3;

}  // namespace

CInfraredDFDDlg::CInfraredDFDDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {236, 178}, owner), scanner_(scanner) {
  struct Field {
    int id;
    const char* label;
    unsigned style;
  };
  const Field fields[] = {
      {kThickness, "Document Thickness (um)", kit::kNone},
      {kCoefficient, "Document Coefficient", kit::kNone},
      {kDaInit, "DA Init Convertor", kit::kNone},
      {kLight, "Light ", kit::kNone},
      {kChannel2, "2ch", kit::kReadOnly},
      {kChannel3, "3ch", kit::kReadOnly},
  };
  // Six fields spaced 15 units from y = 7, so the last one starts at 82.
  int y = 7;
  for (const Field& field : fields) {
    AddStatic(kit::kNoId, field.label, {7, y + 2, 90, 8});
    AddEdit(field.id, {100, y, 60, 12}, kit::kRight | field.style);
    y += 15;
  }
  AddRadio(kDec, "Dec", {170, 9, 40, 10}, kit::kGroup);
  AddRadio(kHex, "HEX", {170, 22, 40, 10});
  AddButton(kSet, "&Set", {170, 52, 58, 14});
  AddCheckBox(kMotor, "&Motor", {170, 70, 58, 14}, kit::kPushLike);

  y = 104;
  AddStatic(kit::kNoId, "Kamisama", {7, y + 2, 90, 8});
  AddEdit(kCalThickness, {100, y, 60, 12}, kit::kRight);
  AddStatic(kit::kNoId, "Kamisama no AD value", {7, y + 17, 90, 8});
  AddEdit(kCalAd, {100, y + 15, 60, 12}, kit::kRight);
  AddStatic(kit::kNoId, "", {7, y + 32, 90, 8});
  AddEdit(kCalGauge, {100, y + 30, 60, 12}, kit::kRight);
  AddButton(kCal, "Cal", {170, y + 30, 58, 14});
  AddStatic(kCalResult, "", {7, y + 48, 160, 8}, kit::kNoPrefix);
  AddButton(kClose, "&Close", {170, 157, 58, 14});
}

CInfraredDFDDlg::~CInfraredDFDDlg() {
  StopReading();
}

void CInfraredDFDDlg::OnInitDialog() {
  // The three calculator numbers are kept under the settings section TemplateCaption returns and
  // default to 0.
  const std::string section = TemplateCaption();
  LoadLong(calThickness_, section, "DFD Cal Thickness", 0);
  LoadLong(calAd_, section, "DFD Cal AD", 0);
  LoadLong(calGauge_, section, "DFD Cal GAUGE", 0);
  // If the read fails, stored_ and light_ keep their defaults and are still shown, but "&Set"
  // stays disabled.
  try {
    stored_ = calibration::ReadDfdValues(scanner_);
    light_ = calibration::ReadLight(scanner_);
    haveParameters_ = true;
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
  Enable(kSet, haveParameters_);
  // hexShown_ is set to match the checked button, so the first SwitchBase call sees a real change.
  CheckRadioButton(kDec, kHex, kHex);
  hexShown_ = true;
  ShowParameters();
  ShowCalFields();
  // The motor is created and given its speed here but runs only when "&Motor" is checked.
  motor_ = std::make_unique<CMainMotor>(scanner_);
  motor_->SetSpeed(kMotorSpeed);
  StartReading();
  SetText(kCalResult, calibration::CalLine(calThickness_.Get(), calAd_.Get(), calGauge_.Get()));
}

void CInfraredDFDDlg::OnCommand(int id, kit::Notify code) {
  if (code != kit::Notify::Clicked) {
    kit::Dialog::OnCommand(id, code);
    return;
  }
  switch (id) {
    case kDec:
    case kHex:
      SwitchBase();
      return;
    case kSet:
      SetParameters();
      return;
    case kCal:
      Calculate();
      return;
    case kMotor:
      ToggleMotor();
      return;
    default:
      kit::Dialog::OnCommand(id, code);
  }
}

// ---- numbers in the shown base ---------------------------------------------

std::string CInfraredDFDDlg::NumberText(std::int64_t value) const {
  // Hexadecimal shows the low 32 bits, so negative calculator values appear as their
  // two's-complement bits.
  return hexShown_ ? numbertext::Hex(static_cast<std::uint32_t>(value)) : std::to_string(value);
}

std::optional<std::uint64_t> CInfraredDFDDlg::ParseUnsignedField(int id, std::uint64_t maximum) const {
  const std::string text = GetText(id);
  if (hexShown_) {
    return numbertext::ParseHex(text, maximum);
  }
  // In decimal the accepted range is 0 to `maximum`.
  const auto value = numbertext::ParseSigned(text, 0, static_cast<std::int64_t>(maximum));
  if (!value) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*value);
}

// The calculator's fields are signed 32-bit; in hexadecimal up to eight
// digits, read as the bits of the signed value.
std::optional<std::int32_t> CInfraredDFDDlg::ParseSignedField(int id) const {
  const std::string text = GetText(id);
  if (hexShown_) {
    const auto bits = numbertext::ParseHex(text, std::numeric_limits<std::uint32_t>::max());
    if (!bits) {
      return std::nullopt;
    }
    // The bits are taken as signed, so hex FFFFFFFF reads as 4294967295 and becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
  }
  const auto value =
      numbertext::ParseSigned(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (!value) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<CInfraredDFDDlg::Fields> CInfraredDFDDlg::ParseFields(bool withParameters) const {
  Fields fields;
  if (withParameters) {
    const auto daInit = ParseUnsignedField(kDaInit, 0xFFFF);
    const auto coefficient = ParseUnsignedField(kCoefficient, 0xFFFF);
    const auto thickness = ParseUnsignedField(kThickness, 0xFFFF);
    const auto light = ParseUnsignedField(kLight, 0xFF);
    // A coefficient and thickness pair for which DivisorFor gives no divisor refuses the whole
    // entry. SetParameters' later call with the same pair therefore always has a value to
    // dereference.
    if (!daInit || !coefficient || !thickness || !light ||
        !calibration::DivisorFor(static_cast<std::uint16_t>(*coefficient), static_cast<std::uint32_t>(*thickness))) {
      return std::nullopt;
    }
    fields.daInit = static_cast<std::uint16_t>(*daInit);
    fields.coefficient = static_cast<std::uint16_t>(*coefficient);
    fields.thickness = static_cast<std::uint32_t>(*thickness);
    fields.light = static_cast<std::uint8_t>(*light);
  }
  // The calculator fields are parsed in both modes; `withParameters` only adds the four parameter
  // fields.
  const auto calThickness = ParseSignedField(kCalThickness);
  const auto calAd = ParseSignedField(kCalAd);
  const auto calGauge = ParseSignedField(kCalGauge);
  if (!calThickness || !calAd || !calGauge) {
    return std::nullopt;
  }
  fields.calThickness = *calThickness;
  fields.calAd = *calAd;
  fields.calGauge = *calGauge;
  return fields;
}

void CInfraredDFDDlg::ShowParameters() {
  const auto thickness = calibration::Thickness(stored_);
  // When the stored values give no thickness, the field shows kNoThickness instead of a number.
  SetText(kThickness, thickness ? NumberText(*thickness) : kNoThickness);
  SetText(kCoefficient, NumberText(stored_.coefficient));
  SetText(kDaInit, NumberText(stored_.daInit));
  SetText(kLight, NumberText(light_));
}

void CInfraredDFDDlg::ShowCalFields() {
  SetText(kCalThickness, NumberText(calThickness_.Get()));
  SetText(kCalAd, NumberText(calAd_.Get()));
  SetText(kCalGauge, NumberText(calGauge_.Get()));
}

// Entries that read as numbers in the old base carry over; the stored
// parameters are shown again.
void CInfraredDFDDlg::SwitchBase() {
  // hexShown_ still names the old base here, so ParseFields reads the entries as they were typed
  // before the switch.
  const bool hex = IsHex();
  if (hex == hexShown_) {
    return;
  }
  // If any calculator entry fails, the last saved numbers are shown instead. Edits in the
  // parameter fields are always replaced by the stored values.
  if (const auto fields = ParseFields(false)) {
    calThickness_.Set(fields->calThickness);
    calAd_.Set(fields->calAd);
    calGauge_.Set(fields->calGauge);
  }
  hexShown_ = hex;
  ShowParameters();
  ShowCalFields();
  ShowReading();
}

void CInfraredDFDDlg::RefuseEntry() {
  kit::ShowMessage(LocText("Illegal Value"), kit::Icon::None, this);
}

void CInfraredDFDDlg::SetParameters() {
  if (!haveParameters_) {
    return;
  }
  const auto fields = ParseFields(true);
  if (!fields) {
    RefuseEntry();
    return;
  }
  // The calculator numbers are kept even if the write below fails.
  calThickness_.Set(fields->calThickness);
  calAd_.Set(fields->calAd);
  calGauge_.Set(fields->calGauge);
  calibration::DfdValues values;
  values.daInit = fields->daInit;
  values.coefficient = fields->coefficient;
  values.divisor = *calibration::DivisorFor(fields->coefficient, fields->thickness);
  try {
    // The lock keeps the reading job from using the scanner during the writes. Light is written
    // only when it differs from the value last read or written.
    std::lock_guard guard(lock_);
    stored_ = calibration::WriteDfdValues(scanner_, values);
    if (fields->light != light_) {
      light_ = calibration::WriteLight(scanner_, fields->light);
    }
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
    return;
  }
  ShowParameters();
}

void CInfraredDFDDlg::Calculate() {
  const auto fields = ParseFields(false);
  if (!fields) {
    RefuseEntry();
    return;
  }
  calThickness_.Set(fields->calThickness);
  calAd_.Set(fields->calAd);
  calGauge_.Set(fields->calGauge);
  SetText(kCalResult, calibration::CalLine(fields->calThickness, fields->calAd, fields->calGauge));
}

void CInfraredDFDDlg::ToggleMotor() {
  std::lock_guard guard(lock_);
  // A check state of 1 means the push-like button is down.
  if (GetCheck(kMotor) == 1) {
    motor_->Start();
  } else {
    motor_->Stop();
  }
}

// ---- live detector levels ---------------------------------------------------

void CInfraredDFDDlg::StartReading() {
  // The flag is cleared before the job starts, so no lock is needed yet.
  readingWaits_ = false;
  reader_.Start([this](std::stop_token stop) { ReadLoop(stop); });
  PumpJob(
      kReadingTimer, reader_, [this](const CMessage& message) { TakeReading(message); }, {}, kReadingMs);
}

void CInfraredDFDDlg::StopReading() {
  // A stop request wakes the job's wait on readingTaken_, because condition_variable_any's wait
  // with a stop token returns once stop is requested. Join then waits for the thread to end.
  reader_.RequestStop();
  reader_.Join();
}

// A failed reading shows zeros.
void CInfraredDFDDlg::ReadLoop(const std::stop_token& stop) {
  // The job keeps the lock for its whole loop. Only the wait on readingTaken_ releases it, which
  // is when window commands can run.
  std::unique_lock guard(lock_);
  while (!stop.stop_requested()) {
    // The buffer matches shownReading_. Bytes the answer does not cover, or all bytes when the
    // read fails, stay zero.
    auto reading = std::make_unique<CMsgBuffer>(shownReading_.size());
    try {
      const CMsgBuffer answer = scanner_.ReadAdData();
      const auto bytes = answer.Bytes();
      for (std::size_t i = 0; i < reading->Size() && i < bytes.size(); ++i) {
        reading->SetByte(i, bytes[i]);
      }
    } catch (const CCmdError&) {
    }
    // The flag is set under the lock before posting, so TakeReading's clearing of it cannot happen
    // first and be lost.
    readingWaits_ = true;
    reader_.Queue().Post(std::move(reading));
    readingTaken_.wait(guard, stop, [this] { return !readingWaits_; });
  }
}

void CInfraredDFDDlg::TakeReading(const CMessage& message) {
  {
    std::lock_guard guard(lock_);
    readingWaits_ = false;
  }
  readingTaken_.notify_all();
  if (const auto* reading = dynamic_cast<const CMsgBuffer*>(&message)) {
    const auto bytes = reading->Bytes();
    for (std::size_t i = 0; i < shownReading_.size() && i < bytes.size(); ++i) {
      shownReading_[i] = bytes[i];
    }
    ++readingsShown_;
    ShowReading();
  }
}

void CInfraredDFDDlg::ShowReading() {
  // Called after base switches too, so the last reading is redrawn in the new base.
  SetText(kChannel3, NumberText(shownReading_[kChannel3Byte]));
  SetText(kChannel2, NumberText(shownReading_[kChannel2Byte]));
}

void CInfraredDFDDlg::OnDestroy() {
  StopReading();
  // The motor is stopped only after the job has ended, then under the lock like every other motor
  // command.
  if (motor_ && motor_->IsRunning()) {
    std::lock_guard guard(lock_);
    motor_->Stop();
  }
  // Entries that still parse are saved. If any is malformed, the last accepted numbers are saved
  // instead.
  if (const auto fields = ParseFields(false)) {
    calThickness_.Set(fields->calThickness);
    calAd_.Set(fields->calAd);
    calGauge_.Set(fields->calGauge);
  }
  SaveLong(calThickness_);
  SaveLong(calAd_);
  SaveLong(calGauge_);
}
