/*
 * Runs the production line's window. Six indicator pictures show bits of a sensor status word,
 * numbered buttons run the adjustment and motor steps, and another button hands the scanner to an
 * external program. Three timers drive it: the monitor timer copies fresh status words to the
 * indicators, the reconnect timer retries opening the scanner after a removal or after the program
 * ends, and the application timer polls for the program's end. connection_, stepRunning_ and
 * lastChangeInStep_ are shared by all these paths. Device changes that arrive during a step are
 * only recorded, and are acted on once WithMonitorStopped finishes.
 */
#include "factory/CFactoryLMToolDlg.h"

#include <unistd.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/Localisation.h"
#include "base/Log.h"
#include "factory/FactoryPictures.h"
#include "kit/Fonts.h"
#include "kit/Picture.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"
#include "scanner/ServiceCounters.h"
#include "ui/CConfig.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/CWaitDialog.h"
#include "ui/ServiceFunctions.h"
#include "ui/ShowError.h"

namespace {

using Dlg = CFactoryLMToolDlg;

// The window is drawn larger than the other windows: 14 points where they
// have 8. A localisation that changes the dialog font changes this one in
// proportion, and gives it its face.
constexpr int kTemplatePointSize = 14;
constexpr int kDialogPointSize = 8;

QFont FactoryFont() {
  const LocFont localised = GetLocDialogFont();
  // Scaled and rounded to the nearest point: a localised size of 8 gives (112+4)/8 = 14 and a size
  // of 9 gives 130/8 = 16. A size of 0 would give 0, so the result is kept at 1 or more.
  const int points = (kTemplatePointSize * localised.pointSize + kDialogPointSize / 2) / kDialogPointSize;
  return kit::MakeFont(localised.face, std::max(1, points));
}

// In dialog units of the larger font.
constexpr kit::Dlu kIndicatorRects[] = {
    {82, 62, 40, 30},  // step I, right
    {38, 62, 40, 30},  // step I, left
    {38, 26, 40, 30},  // top, left
    {82, 26, 40, 30},  // top, right
    {38, 98, 40, 30},  // step II, left
    {82, 98, 40, 30},  // step II, right
};
constexpr int kButtonLeft = 130;
constexpr int kButtonWidth = 84;
constexpr int kMarkLeft = kButtonLeft + kButtonWidth + 6;
constexpr int kButtonHeight = 18;

// The line's program: anything the operator may run. Linux programs carry
// no extension, so executables cannot be told apart by name; the choice is
// checked instead.
constexpr const char* kProgramFilter = "Programs(*)|*|All Files(*.*)|*.*||";

bool IsStartableProgram(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The order matches kIndicatorRects entry for entry. bit is the position tested in the status
// word, so a status of 0x80000000 lights only START.
const std::array<Dlg::Indicator, 6>& Dlg::Indicators() {
  static const std::array<Indicator, 6> indicators = {{
      {kStepIRight, 31, "START", true},
      {kStepILeft, 30, "STOP", true},
      {kTopLeft, 29, "UP", true},
      {kTopRight, 28, "DOWN", true},
      {kStepIILeft, 26, "COVER", false},
      {kStepIIRight, 24, "PAPER", false},
  }};
  return indicators;
}

CFactoryLMToolDlg::CFactoryLMToolDlg(CScanner& scanner, FactoryFunctions functions, QWidget* owner)
    : Dialog("LumoTool", {250, 226}, owner, kit::kMinimizeBox),
      scanner_(scanner),
      functions_(std::move(functions)),
      monitor_([this] { return functions_.readSensorStatus ? functions_.readSensorStatus(scanner_) : 0u; }) {
  SetDialogFont(FactoryFont());
  DeclareControls();
  OnClicked(kAllAdjustment, [this] { AllAdjustment(); });
  OnClicked(kMotor, [this] { Motor(); });
  OnClicked(kGoToApplication, [this] { GoToApplication(); });
  OnClicked(kSelectApp, [this] { SelectApp(); });
  OnClicked(kClose, [this] { Close(); });
}

CFactoryLMToolDlg::~CFactoryLMToolDlg() {
  // The watch and the monitor are stopped even when OnDestroy never ran.
  watch_.Stop();
  monitor_.Stop();
}

void CFactoryLMToolDlg::DeclareControls() {
  AddEdit(kDeviceLine, {7, 7, 236, 13}, kit::kReadOnly);
  for (std::size_t i = 0; i < Indicators().size(); ++i) {
    AddPicture(Indicators()[i].id, kIndicatorRects[i]);
  }
  AddStatic(kStepLabelI, "I", {12, 73, 20, 10});
  AddStatic(kStepLabelII, "II", {12, 109, 20, 10});
  AddStatic(kStepLabelIII, "III", {12, 141, 20, 10});
  AddStatic(kStepLabelIV, "IV", {12, 165, 20, 10});
  struct Button {
    int id;
    const char* caption;
    int top;
  };
  // The number in each caption is the keypad key that OnInitDialog maps to that button.
  constexpr Button kButtons[] = {
      {kAllAdjustment, "1: All Adjustment", 68},
      {kMotor, "2: Motor", 104},
      {kGoToApplication, "3: Go toApplication", 137},
      {kSelectApp, "7: Select App", 161},
      {kClose, "9: Close", 190},
  };
  for (const Button& button : kButtons) {
    QPushButton* push = AddButton(button.id, button.caption, {kButtonLeft, button.top, kButtonWidth, kButtonHeight});
    // Enter starts nothing: no button becomes the default one.
    push->setAutoDefault(false);
    push->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px; padding-right: 8px;"));
    push->setMinimumHeight(0);
  }
  // Both marks sit at x = 130+84+6 = 220, beside the first two buttons, and stay hidden until
  // their step succeeds.
  AddPicture(kDoneMark1, {kMarkLeft, 66, 22, 22}, kit::kHidden);
  AddPicture(kDoneMark2, {kMarkLeft, 102, 22, 22}, kit::kHidden);
  AddStatic(kStatusLine, "", {7, 212, 236, 10}, kit::kNoPrefix);
}

void CFactoryLMToolDlg::OnInitDialog() {
  const QRect mark = ControlRect(kDoneMark1);
  // One image serves both marks, so both must keep kDoneMark1's size.
  const QImage done = factory::DoneMark(mark.size());
  SetPicture(kDoneMark1, done);
  SetPicture(kDoneMark2, done);
  Show(kDoneMark1, false);
  Show(kDoneMark2, false);

  // The window starts on the assumption that the scanner was opened before it was shown.
  connection_ = Connection::Connected;
  LoadString(selectedApplication_, kSettingsSection, kSelectedApplicationEntry, "");

  // The pictures must exist before ShowIndicators, which only copies from pictures_.
  LoadPictures();
  ShowIndicators(0);
  // The device line reads the scanner: before the monitor starts, so that
  // the two never talk to it at once.
  ShowDeviceLine();
  StartMonitor();

  AddAccelerator(Qt::KeypadModifier, Qt::Key_1, kAllAdjustment);
  AddAccelerator(Qt::KeypadModifier, Qt::Key_2, kMotor);
  AddAccelerator(Qt::KeypadModifier, Qt::Key_3, kGoToApplication);
  AddAccelerator(Qt::KeypadModifier, Qt::Key_7, kSelectApp);
  AddAccelerator(Qt::KeypadModifier, Qt::Key_9, kClose);
  watch_.Start(*this, kDeviceChangeMessage);
}

void CFactoryLMToolDlg::OnDestroy() {
  watch_.Stop();
  StopMonitor();
  StopReconnect();
}

void CFactoryLMToolDlg::keyPressEvent(QKeyEvent* event) {
  // Escape cannot close the window, and Return or Enter cannot press a button; closing always goes
  // through Close.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      Dialog::keyPressEvent(event);
  }
}

void CFactoryLMToolDlg::OnCancel() {
  Close();
}

void CFactoryLMToolDlg::Close() {
  if (IsBusy()) {
    return;  // the line's program runs; the window waits for it
  }
  StopMonitor();
  StopReconnect();
  EndDialog(kit::IDCANCEL);
}

// ---- Pictures and lines ----------------------------------------------------

void CFactoryLMToolDlg::LoadPictures() {
  for (std::size_t i = 0; i < Indicators().size(); ++i) {
    const Indicator& indicator = Indicators()[i];
    const QSize size = ControlRect(indicator.id).size();
    // The others are drawn as they are: on the window's own colour.
    const QColor background = indicator.transparent ? factory::kTransparentColour : palette().color(QPalette::Window);
    for (const bool on : {false, true}) {
      // Both states are drawn once here, so changing an indicator later only picks pictures_[i][0]
      // or pictures_[i][1].
      pictures_[i][on ? 1 : 0] = factory::IndicatorPicture(LocText(indicator.name), on, size, background);
    }
  }
}

QImage CFactoryLMToolDlg::IndicatorImage(int id, bool on) const {
  for (std::size_t i = 0; i < Indicators().size(); ++i) {
    if (Indicators()[i].id == id) {
      const QImage& picture = pictures_[i][on ? 1 : 0];
      return Indicators()[i].transparent ? kit::MakeTransparent(picture, factory::kTransparentColour) : picture;
    }
  }
  // An id that belongs to no indicator throws rather than returning an empty image.
  throw kit::ControlError("no indicator " + std::to_string(id));
}

void CFactoryLMToolDlg::ShowIndicators(std::uint32_t status) {
  for (std::size_t i = 0; i < Indicators().size(); ++i) {
    const Indicator& indicator = Indicators()[i];
    const bool on = ((status >> indicator.bit) & 1u) != 0;
    SetPicture(indicator.id, pictures_[i][on ? 1 : 0],
               indicator.transparent ? std::optional<QColor>(factory::kTransparentColour) : std::nullopt);
  }
  // shownStatus_ keeps the last word shown, which is 0 after a lost connection.
  shownStatus_ = status;
}

void CFactoryLMToolDlg::ShowDeviceLine() {
  std::string line;
  switch (connection_) {
    case Connection::Connected: {
      // Reading the counters talks to the scanner. Every caller reaches this case with the monitor
      // stopped.
      const servicecounters::Summary summary = servicecounters::Read(scanner_);
      line = scanner_.GetOpenedDeviceName();
      if (scanner_.IsBootMode()) {
        line += "        " + LocText("Boot program");
      }
      // The serial number is appended only when the counters supplied one.
      if (!summary.serialNumber.empty()) {
        line += "        Serial No : " + summary.serialNumber;
      }
      break;
    }
    case Connection::Opening:
      line = LocText("reconnecting ...");
      break;
    case Connection::NotConnected:
      line = LocText("not connected");
      break;
  }
  SetText(kDeviceLine, line);
}

void CFactoryLMToolDlg::ShowStatusLine(const std::string& text) {
  SetText(kStatusLine, text);
}

// ---- Monitor and connection --------------------------------------------------

void CFactoryLMToolDlg::StartMonitor() {
  monitor_.Start();
  SetTimer(kMonitorTimer, kMonitorMs);
}

void CFactoryLMToolDlg::StopMonitor() {
  monitor_.Stop();
  KillTimer(kMonitorTimer);
}

void CFactoryLMToolDlg::StartReconnect() {
  reconnectSwitch_ = true;
  // A call while a reconnect is already running keeps the current deadline instead of pushing it
  // back.
  if (!IsTimerActive(kReconnectTimer)) {
    reconnectDeadline_.Start(kReconnectPeriod);
    SetTimer(kReconnectTimer, kReconnectPollMs);
  }
}

void CFactoryLMToolDlg::StopReconnect() {
  KillTimer(kReconnectTimer);
  reconnectDeadline_.Stop();
  reconnectSwitch_ = false;
}

void CFactoryLMToolDlg::ReconnectTick() {
  // A zero result is a failed open: the line shows not connected, and the timer stays armed for
  // the next period.
  if (scanner_.Connect(0) == 0) {
    connection_ = Connection::NotConnected;
    ShowDeviceLine();
    return;
  }
  connection_ = Connection::Opening;
  // The first open may catch a scanner that is still starting; only a
  // second one in a row counts.
  if (reconnectSwitch_ && scanner_.Connect(0) != 0) {
    StopReconnect();
    connection_ = Connection::Connected;
    LogPrint("Connected : %s\n", scanner_.GetOpenedDeviceName().c_str());
    ShowDeviceLine();
    StartMonitor();
  }
}

void CFactoryLMToolDlg::LoseConnection() {
  StopMonitor();
  // The scanner is closed so that the next Connect starts afresh. The indicators drop to 0 because
  // no status can be read.
  scanner_.Close();
  connection_ = Connection::NotConnected;
  ShowIndicators(0);
  ShowDeviceLine();
  StartReconnect();
}

void CFactoryLMToolDlg::DeviceArrived() {
  StopMonitor();
  // Each name once, however many devices arrive during a shift.
  std::vector<std::string> names;
  for (const char* name : {"STI\\VEXOR MX-5270A USB", "STI\\VEXOR   MX-5270A        ", "STI\\VEXOR Lu-Mo   "}) {
    const auto& known = scanner_.DeviceNames();
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      names.emplace_back(name);
    }
  }
  // While the "Config" window may be up, the reconnect timer waits and
  // further device changes only count, as during a step.
  stepRunning_ = true;
  lastChangeInStep_ = Change::None;
  int connected = 0;
  // On any exception the flag is reset before rethrowing, so the reconnect timer and device
  // messages are not left blocked.
  try {
    connected = ConnectWithRescan(scanner_, names, this);
  } catch (...) {
    stepRunning_ = false;
    throw;
  }
  stepRunning_ = false;
  // A removal during the rescan outweighs a successful connect, because the device it found may
  // already be gone.
  if (connected != 0 && lastChangeInStep_ != Change::Removal) {
    StopReconnect();
    connection_ = Connection::Connected;
    ShowDeviceLine();
    StartMonitor();
  } else {
    LoseConnection();
  }
}

void CFactoryLMToolDlg::OnTimer(int timerId) {
  switch (timerId) {
    case kMonitorTimer:
      if (const auto status = monitor_.TakeFresh()) {
        ShowIndicators(*status);
      }
      break;
    case kReconnectTimer:
      // A tick runs only when no step is running and the deadline has passed. The deadline is
      // rearmed only if the tick left the timer running, that is, did not connect.
      if (!stepRunning_ && reconnectDeadline_.Poll()) {
        ReconnectTick();
        if (IsTimerActive(kReconnectTimer)) {
          reconnectDeadline_.Start(kReconnectPeriod);
        }
      }
      break;
    case kApplicationTimer:
      // The application timer polls at the monitor's period.
      if (application_.PollEnded()) {
        KillTimer(kApplicationTimer);
        ShowStatusLine({});
        ApplicationEnded();
      }
      break;
    default:
      break;
  }
}

void CFactoryLMToolDlg::OnUserMessage(int message, std::int64_t wParam, std::int64_t /*lParam*/) {
  if (message != kDeviceChangeMessage) {
    return;
  }
  // The order matters. A running step only records the change, a running program ignores it
  // entirely, and only after both checks does a removal or an arrival act.
  if (stepRunning_) {
    // The step's own windows deal with restarts; what the last change was
    // decides what happens once the step is over.
    lastChangeInStep_ = wParam == ui::DeviceChangeWatch::kRemoval ? Change::Removal : Change::Arrival;
    return;
  }
  if (application_.IsRunning()) {
    return;  // the program has the scanner; the window reconnects when it ends
  }
  if (wParam == ui::DeviceChangeWatch::kRemoval) {
    LoseConnection();
  } else {
    DeviceArrived();
  }
}

// ---- Steps -----------------------------------------------------------------

template <class Step>
void CFactoryLMToolDlg::WithMonitorStopped(Step step) {
  StopMonitor();
  stepRunning_ = true;
  lastChangeInStep_ = Change::None;
  // Restore clears stepRunning_ when step throws anything other than CCmdError. Such an exception
  // leaves this method without restarting the monitor.
  struct Restore {
    CFactoryLMToolDlg& window;
    ~Restore() { window.stepRunning_ = false; }
  } restore{*this};
  try {
    step();
  } catch (const CCmdError& error) {
    ShowError(error, this);
  }
  // A removal seen during the step drops the connection. Otherwise the monitor resumes only if the
  // scanner is still marked connected.
  stepRunning_ = false;
  if (lastChangeInStep_ == Change::Removal) {
    LoseConnection();
  } else if (connection_ == Connection::Connected) {
    StartMonitor();
  }
}

bool CFactoryLMToolDlg::RunStep(const ServiceFunctions::RunnerStep& step) {
  // An empty step counts as failed, which ends AllAdjustment's chain.
  if (!step) {
    return false;
  }
  // runNumber_ is raised before each step. Because AllAdjustment resets it, registration gets 1,
  // light adjustment 2, document sensor 3 and counter clearing 4.
  ++runNumber_;
  return step(*this, scanner_, runNumber_, sequenceRunning_ > 0);
}

bool CFactoryLMToolDlg::LightAdjustment() {
  if (!functions_.buildCorrectionData) {
    return false;
  }
  ++runNumber_;
  return RunLightAdjustment(functions_.buildCorrectionData, scanner_, 0, runNumber_, sequenceRunning_ > 0, *this);
}

void CFactoryLMToolDlg::AllAdjustment() {
  if (IsBusy()) {
    return;
  }
  ++sequenceRunning_;
  // Lower undoes the increment on every exit, so steps see sequenceRunning_ > 0 only inside this
  // call.
  struct Lower {
    int& counter;
    ~Lower() { --counter; }
  } lower{sequenceRunning_};
  // The window is drawn now, before the blocking steps begin.
  repaint();
  WithMonitorStopped([this] {
    Show(kDoneMark1, false);
    runNumber_ = 0;
    // The first step that returns false stops the rest, and the done mark stays hidden.
    if (!RunStep(functions_.registration) || !LightAdjustment() || !RunStep(functions_.documentSensor) ||
        !RunStep(functions_.counterClearing)) {
      return;
    }
    ShowDeviceLine();
    Show(kDoneMark1, true);
  });
}

void CFactoryLMToolDlg::Motor() {
  if (IsBusy()) {
    return;
  }
  repaint();
  WithMonitorStopped([this] {
    Show(kDoneMark2, false);
    // runNumber_ is not reset here, so this step's number continues from earlier runs.
    if (RunStep(functions_.motorCheck)) {
      Show(kDoneMark2, true);
    }
  });
}

// ---- The line's program ----------------------------------------------------

void CFactoryLMToolDlg::SelectApp() {
  if (IsBusy()) {
    return;
  }
  repaint();
  // The file dialog opens at the current choice.
  const auto chosen = kit::GetOpenFileName(kProgramFilter, "", selectedApplication_.Get(), this);
  if (!chosen) {
    return;
  }
  // A rejected choice is neither stored nor started.
  if (!IsStartableProgram(*chosen)) {
    ShowStatusLine(LocText("This file is not a program that can be started:") + " " + *chosen);
    return;
  }
  // The choice is kept only in memory here. ApplicationEnded writes it to the settings, even after
  // a failed start.
  selectedApplication_.Set(*chosen);
  GoToApplication();
}

void CFactoryLMToolDlg::GoToApplication() {
  if (IsBusy()) {
    return;
  }
  repaint();
  if (selectedApplication_.Get().empty()) {
    ShowStatusLine(LocText("No application selected: choose one with 7: Select App."));
    return;
  }
  const std::string path = factory::ApplicationStartPath(selectedApplication_.Get());
  StopMonitor();
  StopReconnect();
  // The monitor and reconnect timers are stopped and the scanner closed before the program starts,
  // so the program can open the device itself.
  scanner_.Close();
  connection_ = Connection::NotConnected;
  ShowIndicators(0);
  ShowDeviceLine();
  platform::Clock::Sleep(kBeforeApplication);
  if (const auto error = application_.Start(path)) {
    LogPrint("Application not started : %s : %s\n", path.c_str(), error->c_str());
    ShowStatusLine(LocText("The application could not be started:") + " " + path + " (" + *error + ")");
    // A failed start also goes through ApplicationEnded, so the window starts reconnecting at
    // once.
    ApplicationEnded();
    return;
  }
  LogPrint("Application started : %s\n", path.c_str());
  ShowStatusLine(LocText("Application running:") + " " + path);
  // The busy state set here is cleared only in ApplicationEnded.
  SetBusy(true);
  SetTimer(kApplicationTimer, kMonitorMs);
}

void CFactoryLMToolDlg::ApplicationEnded() {
  // SetBusy(false) is called only when the window is busy, because a failed start never set it.
  if (IsBusy()) {
    SetBusy(false);
  }
  SaveString(selectedApplication_);
  // The state is Opening rather than Connected, so the device line reads reconnecting until
  // ReconnectTick confirms the scanner.
  connection_ = Connection::Opening;
  ShowDeviceLine();
  StartReconnect();
}
