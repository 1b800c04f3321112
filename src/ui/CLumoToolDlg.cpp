/*
 * Builds the service main window from the kButtons table. The constructor creates every button,
 * OnInitDialog shows those of the user level, lays the visible ones out in columns and fills the
 * device line and total count. Each click or keypad accelerator goes through OnCommand, which
 * finds the id in the table and opens the window or runs the step that entry names in functions_,
 * or else calls the id's entry in ownActions_. Steps and LightAdjustment share runNumber_ and
 * sequenceRunning_ with AllAdjustment, which runs them in a row, and each success ends in
 * RefreshInfo, which also re-enables buttons for the scanner's mode.
 */
#include "ui/CLumoToolDlg.h"

#include <QPushButton>
#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>

#include "app/AccessCodeLevel.h"
#include "base/Localisation.h"
#include "base/Product.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"
#include "scanner/ServiceCounters.h"
#include "ui/AppIcon.h"
#include "ui/CAboutDlg.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/CWaitDialog.h"
#include "ui/FunctionButton.h"
#include "ui/ShowError.h"

namespace {

using Shown = FunctionButton::Shown;
using F = ServiceFunctions;

// The level is ignored here: both light buttons go through LightAdjustment, which does nothing
// without buildCorrectionData.
bool HasCorrectionData(const ServiceFunctions& f, int /*userLevel*/) {
  return static_cast<bool>(f.buildCorrectionData);
}

// Every step of the sequence; the factory level also clears the counters.
bool HasAllAdjustment(const ServiceFunctions& f, int userLevel) {
  // Mirrors the steps AllAdjustment runs, so a missing counterClearing disables the button only at
  // the factory level.
  return f.registration && f.buildCorrectionData && f.documentSensor &&
         (userLevel != kUserLevelFactory || f.counterClearing);
}

// In layout order: column 0 the adjustments, column 1 firmware, checks and
// counters, column 2 diagnostics and tests.
constexpr FunctionButton kButtons[] = {
    {CLumoToolDlg::kAllAdjustment, "&All Adjustment", 0, Shown::Always, {}, {}, false, HasAllAdjustment},
    {CLumoToolDlg::kRegistration, "&Registration Adjustment", 0, Shown::Always, {}, &F::registration},
    {CLumoToolDlg::kLight, "&Light Adjustment...", 0, Shown::Always, {}, {}, false, HasCorrectionData},
    {CLumoToolDlg::kDocumentSensor, "Docu&ment Sensor Adjustment", 0, Shown::Always, {}, &F::documentSensor},
    {CLumoToolDlg::kPlate, "&Light Adjustment by Plate...", 0, Shown::Admin, {}, {}, false, HasCorrectionData},
    {CLumoToolDlg::kAnapro, "Anapro Adjustment(&J) ...", 0, Shown::Never, {}, &F::anapro},
    {CLumoToolDlg::kDfd, "DFD Adj&ustment", 0, Shown::Never, {}, &F::dfd},
    {CLumoToolDlg::kFirmLoad, "&Firm Load...", 1, Shown::Always, &F::firmLoad, {}, true, nullptr, true},
    {CLumoToolDlg::kDcon, "&Dcon Check...", 1, Shown::Always, &F::dcon},
    {CLumoToolDlg::kCheckDevice, "Check De&vice...", 1, Shown::Always, &F::checkDevice},
    {CLumoToolDlg::kBoardCheck, "&Board Check...", 1, Shown::Admin, &F::boardCheck},
    {CLumoToolDlg::kCounter, "Co&unter", 1, Shown::Always, &F::counter, {}, true},
    {CLumoToolDlg::kSerial, "Serial No (&X)", 1, Shown::Never, &F::serial, {}, true},
    {CLumoToolDlg::kSleep, "Sleep &Mode", 1, Shown::Never, &F::sleep},
    {CLumoToolDlg::kImprint, "Imprint R&egistration", 1, Shown::Never, &F::imprint},
    {CLumoToolDlg::kClear, "C&lear", 1, Shown::Factory},
    {CLumoToolDlg::kInitialize, "&Initialize", 1, Shown::Factory},
    {CLumoToolDlg::kCmosMonitor, "CM&OS Monitor...", 2, Shown::Admin, &F::cmosMonitor},
    {CLumoToolDlg::kAdConverter, "ADCo&n...", 2, Shown::Admin, &F::adConverter},
    {CLumoToolDlg::kHardware, "&Hardware...", 2, Shown::Admin, &F::hardware},
    {CLumoToolDlg::kMecha, "&Mecha...", 2, Shown::Admin, &F::mecha},
    {CLumoToolDlg::kInfrared, "INFRARED LIGHT(&P) ...", 2, Shown::Admin, &F::infrared},
    {CLumoToolDlg::kTestScan, "&Test Scan ", 2, Shown::Admin, &F::testScan},
    {CLumoToolDlg::kTest, "Test(&y)", 2, Shown::Admin, &F::test},
};
// LayOut indexes its per-column arrays by each entry's column, so every column used in kButtons (0
// to 2) must be below this.
constexpr int kColumns = 3;

// Geometry in dialog units.
constexpr int kMargin = 7;
// Columns sit at a pitch of 128 units (width plus gap).
constexpr int kColumnWidth = 122;
constexpr int kColumnGap = 6;
constexpr int kButtonsTop = 27;
constexpr int kRowPitch = 18;
constexpr int kButtonHeight = 14;
constexpr int kSmallButtonWidth = 50;

// Tooltip texts, passed through LocText by EnableButtons.
constexpr const char* kNotInThisBuild = "This window is not part of this build yet.";
constexpr const char* kOnlyFirmLoad = "The scanner runs its boot program: only Firm Load works until it restarts.";

// Linear search over the table; nullptr for About, Close and the keypad 2, 3 and 7 commands.
const FunctionButton* FindButton(int id) {
  for (const FunctionButton& button : kButtons) {
    if (button.id == id) {
      return &button;
    }
  }
  return nullptr;
}

}  // namespace

// Every function button starts at the same placeholder rectangle and only Shown::Always ones start
// visible; ApplyUserLevel corrects visibility and LayOut moves all of them, and the bottom
// controls, into place.
CLumoToolDlg::CLumoToolDlg(CScanner& scanner, ServiceFunctions functions, QWidget* owner)
    : Dialog(product::kWindowCaption, {392, 170}, owner, kit::kMinimizeBox),
      scanner_(scanner),
      functions_(std::move(functions)) {
  AddEdit(kDeviceLine, {kMargin, kMargin, 378, 12}, kit::kReadOnly);
  for (const FunctionButton& button : kButtons) {
    // Enter starts nothing: no button becomes the default button (the
    // first one would be "&All Adjustment").
    AddButton(button.id, button.caption, {kMargin, kButtonsTop, kColumnWidth, kButtonHeight},
              button.shown == Shown::Always ? kit::kNone : kit::kHidden)
        ->setAutoDefault(false);
  }
  AddLine(kSeparator, {kMargin, 140, 378, 1});
  AddStatic(kTotalLabel, "Total Count :", {kMargin, 151, 48, 8});
  AddEdit(kTotal, {57, 149, 60, 12}, kit::kReadOnly | kit::kRight);
  AddButton(kAbout, "A&bout...", {280, 148, kSmallButtonWidth, kButtonHeight})->setAutoDefault(false);
  AddButton(kClose, "&Close", {335, 148, kSmallButtonWidth, kButtonHeight})->setAutoDefault(false);
  setWindowIcon(ui::ApplicationIcon());
  // OnCommand reaches these only for ids whose table entry gives neither a window nor a step;
  // Light and Plate share LightAdjustment with mode 0 and 1.
  ownActions_ = {
      {kAllAdjustment, [this] { AllAdjustment(); }},
      {kLight, [this] { LightAdjustment(0); }},
      {kPlate, [this] { LightAdjustment(1); }},
      {kInitialize, [this] { Initialize(); }},
      {kClear, [this] { Clear(); }},
      {kClose, [this] { Close(); }},
      {kAbout, [this] { CAboutDlg(this).DoModal(); }},
  };
}

CLumoToolDlg::~CLumoToolDlg() = default;

// Built once, on the first call, in table order, which is also the order LayOut fills each column.
const std::vector<int>& CLumoToolDlg::FunctionButtons() {
  static const std::vector<int> ids = [] {
    std::vector<int> list;
    for (const FunctionButton& button : kButtons) {
      list.push_back(button.id);
    }
    return list;
  }();
  return ids;
}

void CLumoToolDlg::OnInitDialog() {
  // Must run before LayOut, which only counts and places buttons that IsShown reports visible.
  ApplyUserLevel();
  LayOut();
  RefreshInfo();
  AddAccelerator(Qt::KeypadModifier, Qt::Key_1, kAllAdjustment);
  AddAccelerator(Qt::KeypadModifier, Qt::Key_2, kFactoryMotor);
  AddAccelerator(Qt::KeypadModifier, Qt::Key_3, kFactoryGoToApplication);
  AddAccelerator(Qt::KeypadModifier, Qt::Key_7, kFactorySelectApplication);
  AddAccelerator(Qt::KeypadModifier | Qt::ControlModifier, Qt::Key_9, kit::IDCANCEL);
  // From here each device change posts kDeviceChangeMessage to OnUserMessage until OnDestroy stops
  // the watch.
  watch_.Start(*this, kDeviceChangeMessage);
}

void CLumoToolDlg::OnDestroy() {
  watch_.Stop();
}

void CLumoToolDlg::ApplyUserLevel() {
  const int level = GetUserLevel();
  for (const FunctionButton& button : kButtons) {
    Show(button.id, button.IsShownAt(level));
  }
  EnableButtons();
}

void CLumoToolDlg::EnableButtons() {
  const int level = GetUserLevel();
  // Read on every pass; RefreshInfo calls this after each step, so enabling follows the scanner's
  // current mode.
  const bool bootProgram = scanner_.IsBootMode();
  for (const FunctionButton& button : kButtons) {
    const bool available = button.IsAvailable(functions_, level);
    const bool usable = button.IsUsable(functions_, level, bootProgram);
    Enable(button.id, usable);
    // A function absent from this build wins over boot mode in the tooltip; a usable button gets
    // an empty tooltip, which clears an earlier one.
    const char* why = !available ? kNotInThisBuild : !usable ? kOnlyFirmLoad : nullptr;
    Control(button.id)->setToolTip(why == nullptr ? QString() : QString::fromStdString(LocText(why)));
  }
}

void CLumoToolDlg::LayOut() {
  std::array<int, kColumns> rows{};
  for (const FunctionButton& button : kButtons) {
    if (IsShown(button.id)) {
      ++rows[static_cast<std::size_t>(button.column)];
    }
  }
  // Columns without a visible button take no room.
  std::array<int, kColumns> left{};
  int columns = 0;
  // An empty column gets the same left edge as the next one and does not advance the count.
  // Example: buttons in columns 0 and 2 only give left 7, 135, 135 and columns 2, so width is 2*7
  // + 2*122 + 6 = 264.
  for (int column = 0; column < kColumns; ++column) {
    left[static_cast<std::size_t>(column)] = kMargin + columns * (kColumnWidth + kColumnGap);
    if (rows[static_cast<std::size_t>(column)] > 0) {
      ++columns;
    }
  }
  // Keeps the width formula positive when no button is visible.
  columns = std::max(columns, 1);
  const int width = 2 * kMargin + columns * kColumnWidth + (columns - 1) * kColumnGap;
  const int rowCount = *std::max_element(rows.begin(), rows.end());

  std::array<int, kColumns> placed{};
  for (const FunctionButton& button : kButtons) {
    const auto column = static_cast<std::size_t>(button.column);
    // Hidden buttons are parked at row 0 without using a row; visible ones fill their column from
    // the top in table order.
    const int row = IsShown(button.id) ? placed[column]++ : 0;
    MoveControl(button.id, kit::Dlu{left[column], kButtonsTop + row * kRowPitch, kColumnWidth, kButtonHeight});
  }

  const int inner = width - 2 * kMargin;
  MoveControl(kDeviceLine, kit::Dlu{kMargin, kMargin + 1, inner, 12});
  // E.g. four rows put the separator at 27 + 4*18 = 99 and the bottom row at 107.
  const int separatorTop = kButtonsTop + rowCount * kRowPitch;
  MoveControl(kSeparator, kit::Dlu{kMargin, separatorTop, inner, 1});
  const int bottomRow = separatorTop + 8;
  MoveControl(kTotalLabel, kit::Dlu{kMargin, bottomRow + 3, 48, 8});
  MoveControl(kTotal, kit::Dlu{kMargin + 50, bottomRow + 1, 60, 12});
  MoveControl(kClose, kit::Dlu{width - kMargin - kSmallButtonWidth, bottomRow, kSmallButtonWidth, kButtonHeight});
  // About sits 5 units left of Close, both right-aligned to the computed width.
  MoveControl(kAbout,
              kit::Dlu{width - kMargin - 2 * kSmallButtonWidth - 5, bottomRow, kSmallButtonWidth, kButtonHeight});
  // A bottom row at 107 gives a height of 107 + 14 + 7 = 128 units, converted to pixels.
  setFixedSize(Units().ToPixels(kit::DluSize{width, bottomRow + kButtonHeight + kMargin}));
}

void CLumoToolDlg::RefreshInfo() {
  const servicecounters::Summary summary = servicecounters::Read(scanner_);
  SetText(kTotal, std::to_string(summary.totalCount));
  std::string line = scanner_.GetOpenedDeviceName();
  if (scanner_.IsBootMode()) {
    // Nothing but a firmware load works until the scanner restarts.
    line += "        " + LocText("Boot program");
  }
  // Done on every refresh so a scanner that entered or left its boot program since the last action
  // gets the right buttons.
  EnableButtons();
  if (!summary.serialNumber.empty()) {
    line += "        Serial No : " + summary.serialNumber;
  }
  SetText(kDeviceLine, line);
}

void CLumoToolDlg::OnCommand(int id, kit::Notify code) {
  // Only clicks and accelerators act; other notifications from the same controls are ignored.
  if (code != kit::Notify::Clicked && code != kit::Notify::Accelerator) {
    return;
  }
  if (id == kit::IDOK || id == kit::IDCANCEL) {
    Dialog::OnCommand(id, code);
    return;
  }
  const FunctionButton* button = FindButton(id);
  const auto own = ownActions_.find(id);
  // The enabled check also covers accelerators, so keypad 1 does nothing while All Adjustment is
  // disabled.
  if ((button == nullptr && own == ownActions_.end()) || !IsEnabled(id)) {
    return;  // keypad 2, 3 and 7 belong to the factory window; or a button that isn't available
  }
  try {
    // Window first, then step, then the own action; each table entry supplies one of the three.
    if (button != nullptr && button->window != nullptr) {
      OpenWindow(functions_.*(button->window), button->refresh);
    } else if (button != nullptr && button->step != nullptr) {
      RunStep(functions_.*(button->step));
    } else {
      own->second();
    }
  } catch (const CCmdError& error) {
    ShowError(error, this);
  }
}

void CLumoToolDlg::OnCancel() {
  Close();
}

void CLumoToolDlg::Close() {
  // Every way of closing clears pending commands and stores the scan defaults before ending with
  // IDCANCEL.
  scanner_.MessageQueue(CScanner::kCommandQueue).Clear();
  scanner_.StoreScanDefaults();
  EndDialog(kit::IDCANCEL);
}

void CLumoToolDlg::OpenWindow(const ServiceFunctions::Window& window, bool refresh) {
  // An empty window function does nothing, not even a refresh.
  if (!window) {
    return;
  }
  window(*this, scanner_);
  if (refresh) {
    RefreshInfo();
  }
}

bool CLumoToolDlg::RunStep(const ServiceFunctions::RunnerStep& step) {
  if (!step) {
    return false;
  }
  // Raised before the step runs, so within All Adjustment the steps see 1, 2, 3 and, at the
  // factory level, 4; the last argument tells the step it runs inside that sequence.
  ++runNumber_;
  if (!step(*this, scanner_, runNumber_, sequenceRunning_ > 0)) {
    return false;
  }
  // Refresh only after success; a failed step leaves the shown values as they were.
  RefreshInfo();
  return true;
}

bool CLumoToolDlg::LightAdjustment(int mode) {
  if (!functions_.buildCorrectionData) {
    return false;
  }
  ++runNumber_;
  if (!RunLightAdjustment(functions_.buildCorrectionData, scanner_, mode, runNumber_, sequenceRunning_ > 0, *this)) {
    return false;
  }
  RefreshInfo();
  return true;
}

void CLumoToolDlg::AllAdjustment() {
  // Lower drops the counter again on every exit, including a command error thrown by a step, so
  // IsAllAdjustmentRunning cannot stay true.
  ++sequenceRunning_;
  struct Lower {
    int& counter;
    ~Lower() { --counter; }
  } lower{sequenceRunning_};
  // Each sequence numbers its steps from 1.
  runNumber_ = 0;
  // Stops at the first step that is missing or fails, without refresh or message.
  if (!RunStep(functions_.registration) || !LightAdjustment(0) || !RunStep(functions_.documentSensor)) {
    return;
  }
  const int level = GetUserLevel();
  if (level == kUserLevelFactory) {
    // Its result is ignored; the sequence still refreshes and finishes.
    RunStep(functions_.counterClearing);
  }
  RefreshInfo();
  // Only the service level gets the "Completed" message.
  if (level == kUserLevelService) {
    kit::MessageBox(LocText("Completed"), kit::Buttons::Ok, kit::Icon::None, this);
  }
}

void CLumoToolDlg::Initialize() {
  try {
    // An error here skips the counter clearing; either way the count shown is read again.
    scanner_.InitializeScanner();
    servicecounters::ClearAll(scanner_);
  } catch (const CCmdError&) {
    // Best effort: the count shown below tells what happened.
  }
  RefreshInfo();
}

void CLumoToolDlg::Clear() {
  // Errors are swallowed inside the lambda, so nothing reaches OnCommand's handler and the refresh
  // below always runs.
  RunWithWait(
      [this] {
        try {
          servicecounters::ClearAll(scanner_);
        } catch (const CCmdError&) {
          // Best effort, as Initialize.
        }
        return 0;
      },
      LocText("Wait!"), false, this);
  RefreshInfo();
}

void CLumoToolDlg::OnUserMessage(int message, std::int64_t /*wParam*/, std::int64_t /*lParam*/) {
  // Arrivals and removals both count; wParam is not looked at.
  if (message == kDeviceChangeMessage) {
    // The set of devices changed: give the system time to settle.
    ++deviceChanges_;
    // This handler returns only after kDeviceChangeWaitMs (1500 ms).
    platform::Clock::Sleep(std::chrono::milliseconds(kDeviceChangeWaitMs));
  }
}
