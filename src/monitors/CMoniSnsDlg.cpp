/*
 * Builds the sensor monitor window from two layout tables and binds each scroll bar to one byte or
 * LED value of the scanner's active settings, so dragging a bar changes the scanner's settings at
 * once. The draw timer passes each frame that SensorMonitorLoop hands over to DrawFrame, which
 * graphs it and writes the statistics, while combo and Black box changes go to the loop as a
 * pending choice. The buttons copy, read, send or save adjustment values, each touching scanner
 * settings only under the scanner's settings lock. Because Bind takes that lock itself, every
 * rebind after a read runs outside the locked block.
 */
#include "monitors/CMoniSnsDlg.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "adjust/FlashSave.h"
#include "adjust/Shading.h"
#include "adjust/ShadingBuffers.h"
#include "base/Localisation.h"
#include "kit/CDrawGraph.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "monitoring/SensorMonitorFrame.h"
#include "monitors/CGainOffsetScarollBar.h"
#include "monitors/CLEDScrollBar.h"
#include "monitors/CScrollText.h"
#include "monitors/LedAdjustmentFile.h"
#include "monitors/WaitCursor.h"
#include "platform/SettingsStore.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"
#include "scanner/CapturePages.h"
#include "ui/ShowError.h"

namespace {

constexpr const char* kCaption = "LumoTool";
constexpr const char* kNoShadingText = "No Shading Data.";
constexpr const char* kNoShadingTitle = " Tarnik.exe";
constexpr const char* kFileFilter = "Text file (.txt)|*.txt|All files (*.*)|*.*|";
// Any other xResolution is replaced by kReplacementResolution in OnInitDialog.
constexpr int kResolutions[] = {100, 200, 300, 600};
constexpr int kReplacementResolution = 200;
constexpr int kGraphResizeMode = CSumBuf::kResizeMaxMinPairs;
// Function codes handed to ObjectPosition by the Feed and Paper Out buttons.
constexpr std::uint8_t kFeedPosition = 5;
constexpr std::uint8_t kPaperOutPosition = 4;

// Selects the settings array a bar is bound to and which scroll bar class AddBars builds for it.
enum class Bound { Gain, Offset, Led };

// index is read only for Gain and Offset bars (values 3..8), side and led only for Led bars.
struct BarLayout {
  int id;
  int textId;
  const char* label;
  Bound bound;
  std::size_t index;  // gain / offset byte
  Side side;
  LedValue led;
  int column;
  int row;
};

// BindBars never reads side and led for Gain and Offset bars.
constexpr BarLayout Analog(int id, int textId, const char* label, Bound bound, std::size_t index, int column, int row) {
  return {id, textId, label, bound, index, kFront, kLedRed, column, row};
}
constexpr BarLayout Led(int id, int textId, const char* label, Side side, LedValue led, int column, int row) {
  return {id, textId, label, Bound::Led, 0, side, led, column, row};
}

// 24 bars: gains in column 0 and offsets in column 1 on rows 0..5, LED and opposite LED values on
// rows 7..12, with row 6 left empty; each id appears once, so OnScroll and ScrollTextOf find one
// bar per id.
constexpr BarLayout kBars[] = {
    Analog(1008, 1024, "Gain(FrontP1) :", Bound::Gain, 3, 0, 0),
    Analog(1031, 1032, "Gain(FrontP2) :", Bound::Gain, 4, 0, 1),
    Analog(1035, 1037, "Gain(FrontP3) :", Bound::Gain, 5, 0, 2),
    Analog(1014, 1026, "Gain(BackP1) :", Bound::Gain, 6, 0, 3),
    Analog(1042, 1043, "Gain(BackP2) :", Bound::Gain, 7, 0, 4),
    Analog(1046, 1047, "Gain(BackP3) :", Bound::Gain, 8, 0, 5),
    Analog(1013, 1025, "Offset(FrontP1) :", Bound::Offset, 3, 1, 0),
    Analog(1033, 1034, "Offset(FrontP2) :", Bound::Offset, 4, 1, 1),
    Analog(1040, 1041, "Offset(FrontP3) :", Bound::Offset, 5, 1, 2),
    Analog(1015, 1027, "Offset(BackP1) :", Bound::Offset, 6, 1, 3),
    Analog(1044, 1045, "Offset(BackP2) :", Bound::Offset, 7, 1, 4),
    Analog(1048, 1049, "Offset(BackP3) :", Bound::Offset, 8, 1, 5),
    Led(1002, 1018, "Red(Front) :", kFront, kLedRed, 0, 7),
    Led(1003, 1019, "Green(Front) :", kFront, kLedGreen, 0, 8),
    Led(1004, 1020, "Blue(Front) :", kFront, kLedBlue, 0, 9),
    Led(1005, 1021, "Red(Back) :", kBack, kLedRed, 0, 10),
    Led(1006, 1022, "Green(Back) :", kBack, kLedGreen, 0, 11),
    Led(1007, 1023, "Blue(Back) :", kBack, kLedBlue, 0, 12),
    Led(1054, 1055, "Red(Front) :", kFront, kLedOppositeRed, 1, 7),
    Led(1056, 1057, "Green(Front) :", kFront, kLedOppositeGreen, 1, 8),
    Led(1058, 1059, "Blue(Front) :", kFront, kLedOppositeBlue, 1, 9),
    Led(1060, 1061, "Red(Back) :", kBack, kLedOppositeRed, 1, 10),
    Led(1062, 1063, "Green(Back) :", kBack, kLedOppositeGreen, 1, 11),
    Led(1064, 1065, "Blue(Back) :", kBack, kLedOppositeBlue, 1, 12),
};

// A row's top is 168 + row * 11 dialog units; row 7 gives 245, inside the LED group boxes that
// start at 236.
constexpr int kRowsTop = 168;
constexpr int kRowPitch = 11;
constexpr int kColumnX[] = {10, 190};

constexpr kit::ControlSpec kControls[] = {
    {CMoniSnsDlg::kFrontStatistics, kit::Kind::Static, "", {7, 128, 162, 30}, kit::kNoPrefix},
    {CMoniSnsDlg::kBackStatistics, kit::Kind::Static, "", {172, 128, 162, 30}, kit::kNoPrefix},
    {kit::kNoId, kit::Kind::Static, "Resolution", {338, 130, 40, 8}},
    {CMoniSnsDlg::kResolution, kit::Kind::ComboBox, "", {380, 128, 73, 60}},
    {kit::kNoId, kit::Kind::Static, "Color", {338, 146, 40, 8}},
    {CMoniSnsDlg::kColour, kit::Kind::ComboBox, "", {380, 144, 73, 60}},
    {kit::kNoId, kit::Kind::GroupBox, "LED", {4, 236, 182, 80}},
    {kit::kNoId, kit::Kind::GroupBox, "Opposite LED", {184, 236, 182, 80}},
    {CMoniSnsDlg::kMonitor, kit::Kind::CheckBox, "&Monitor", {380, 164, 73, 14}, kit::kPushLike},
    {CMoniSnsDlg::kWithShading, kit::Kind::CheckBox, "With Shading", {380, 179, 73, 14}, kit::kPushLike},
    {CMoniSnsDlg::kBlack, kit::Kind::CheckBox, "&Black", {380, 194, 73, 14}, kit::kPushLike},
    {CMoniSnsDlg::kFeed, kit::Kind::Button, "&Feed", {380, 209, 35, 14}},
    {CMoniSnsDlg::kPaperOut, kit::Kind::Button, "Paper &Out", {418, 209, 35, 14}},
    {CMoniSnsDlg::kSetLed, kit::Kind::Button, "Se&t LED", {380, 224, 35, 14}},
    {CMoniSnsDlg::kGetLed, kit::Kind::Button, "&Get LED", {418, 224, 35, 14}},
    {CMoniSnsDlg::kGetLedQuality, kit::Kind::Button, "Get LED &Quality", {380, 239, 73, 14}, kit::kHidden},
    {CMoniSnsDlg::kSaveToFlash, kit::Kind::Button, "&Save To Flash", {380, 254, 73, 14}},
    {CMoniSnsDlg::kSaveToFile, kit::Kind::Button, "Save To Fi&le...", {380, 269, 73, 14}},
    {CMoniSnsDlg::kSaveLed, kit::Kind::Button, "Sa&veLED", {380, 284, 35, 14}},
    {CMoniSnsDlg::kReadLed, kit::Kind::Button, "Read LE&D", {418, 284, 35, 14}},
    {kit::IDOK, kit::Kind::Button, "OK", {380, 306, 35, 14}, kit::kDefault},
    {kit::IDCANCEL, kit::Kind::Button, "&Close", {418, 306, 35, 14}},
};

}  // namespace

// AddBars sets exactly one of analog and led, chosen by the layout's bound; Widget and Store use
// whichever is set.
struct CMoniSnsDlg::Bar {
  const BarLayout* layout;
  CGainOffsetScarollBar* analog = nullptr;
  CLEDScrollBar* led = nullptr;
  CScrollText* text = nullptr;

  kit::ScrollBar& Widget() const {
    return analog != nullptr ? static_cast<kit::ScrollBar&>(*analog) : static_cast<kit::ScrollBar&>(*led);
  }
  void Store(int position) const {
    if (analog != nullptr) {
      analog->Store(position);
    } else {
      led->Store(position);
    }
  }
};

// The graph comes first, then the bars and their labels, then the fixed controls; loop_ works on
// the same scanner.
CMoniSnsDlg::CMoniSnsDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {460, 326}, owner), scanner_(scanner), loop_(scanner) {
  graph_ = AddWidget(kGraph, std::make_unique<kit::CDrawGraph>(), {7, 7, 446, 116});
  AddBars();
  AddControls(kControls);
}

CMoniSnsDlg::~CMoniSnsDlg() {
  // Does nothing when OnDestroy has already stopped the loop.
  StopMonitor();
}

void CMoniSnsDlg::AddBars() {
  // One Bar per kBars entry, 24 in all.
  bars_.reserve(std::size(kBars));
  for (const BarLayout& layout : kBars) {
    const int x = kColumnX[layout.column];
    // Column 1, row 8 gives x 190 and y 256: label at 190, bar from 250 (88 wide), value text at
    // 340.
    const int y = kRowsTop + layout.row * kRowPitch;
    AddStatic(kit::kNoId, layout.label, {x, y + 1, 60, 8});
    Bar bar{&layout};
    const kit::Dlu rect{x + 60, y, 88, 9};
    if (layout.bound == Bound::Led) {
      // The scanner is given as the bar's settings, so Bind and Store take the same lock as this
      // window's own blocks.
      bar.led = AddWidget(layout.id, std::make_unique<CLEDScrollBar>(scanner_), rect, kit::kNone, kit::Kind::ScrollBar);
    } else {
      bar.analog = AddWidget(layout.id, std::make_unique<CGainOffsetScarollBar>(scanner_), rect, kit::kNone,
                             kit::Kind::ScrollBar);
    }
    bar.text = AddWidget(layout.textId, std::make_unique<CScrollText>(), {x + 150, y + 1, 24, 8});
    bars_.push_back(bar);
  }
}

// Points every bar at its current value and moves its thumb there; run again after any read that
// replaces the values.
void CMoniSnsDlg::BindBars() {
  for (const Bar& bar : bars_) {
    const BarLayout& layout = *bar.layout;
    switch (layout.bound) {
      case Bound::Gain:
        bar.analog->Bind(scanner_.gain[kRecordActive][layout.index]);
        break;
      case Bound::Offset:
        bar.analog->Bind(scanner_.offset[kRecordActive][layout.index]);
        break;
      case Bound::Led:
        bar.led->Bind(scanner_.activeLeds[layout.side][layout.led]);
        break;
    }
  }
}

CScrollText& CMoniSnsDlg::ScrollTextOf(int barId) {
  for (const Bar& bar : bars_) {
    if (bar.layout->id == barId) {
      return *bar.text;
    }
  }
  // Any id not in kBars throws.
  throw kit::ControlError("no scroll bar " + std::to_string(barId));
}

void CMoniSnsDlg::OnInitDialog() {
  int resolution = 0;
  int samples = 1;
  int option = kOptionWhite;
  {
    // Settings are read and adjusted under the lock; the UI calls come after the block ends.
    const auto lock = scanner_.LockSettings();
    // LED bars start from the stored LED values, discarding unsent changes to the active ones.
    scanner_.activeLeds = scanner_.storedLeds;
    resolution = scanner_.xResolution;
    // A resolution such as 400 is not offered, so 200 is used and written back to the scanner.
    if (std::find(std::begin(kResolutions), std::end(kResolutions), resolution) == std::end(kResolutions)) {
      resolution = kReplacementResolution;
      scanner_.xResolution = static_cast<std::uint16_t>(resolution);
    }
    scanner_.rgbValue = kLineOrder;
    scanner_.scanningSide = 1;
    // Any samples-per-pixel value other than 3 is shown as gray.
    samples = scanner_.samplesPerPixel == 3 ? 3 : 1;
    option = scanner_.scanOption;
  }
  for (const int dpi : kResolutions) {
    const int index = AddString(kResolution, std::to_string(dpi));
    // The item data holds the dpi, which OnCommand reads back on a selection change.
    SetItemData(kResolution, index, dpi);
    if (dpi == resolution) {
      SetCurSel(kResolution, index);
    }
  }
  Enable(kBlack, false);
  AddString(kColour, LocText("Color"));
  AddString(kColour, LocText("Gray"));
  // Index 0 means colour (3 samples per pixel), index 1 gray (1).
  SetCurSel(kColour, samples == 3 ? 0 : 1);
  // The first choice carries the scanner's own scan option, the second the one the Black box
  // selects.
  loop_.Reset({resolution, samples, option},
              {resolution, samples, GetCheck(kBlack) != 0 ? kOptionBlack : kOptionWhite});
  loop_.ComputeShadingAvailable();
  // Bound after activeLeds was copied, so the LED bars show the stored values.
  BindBars();
  graph_->SetFullScale(kFullScale);
  graph_->SetZoomSwitch(true);
  graph_->CreateBuffer();
  SetTimer(kDrawTimer, kDrawMs);
}

void CMoniSnsDlg::OnCommand(int id, kit::Notify code) {
  if (code == kit::Notify::SelChange) {
    // Only the field of the changed combo is altered; the other pending fields stay as they were.
    SensorMonitorLoop::Choice choice = loop_.Pending();
    if (id == kResolution) {
      choice.resolution = static_cast<int>(GetItemData(kResolution, GetCurSel(kResolution)));
    } else if (id == kColour) {
      choice.samplesPerPixel = GetCurSel(kColour) == 0 ? 3 : 1;
    }
    loop_.Choose(choice);
    return;
  }
  // Notifications other than selection changes and clicks are ignored.
  if (code != kit::Notify::Clicked) {
    return;
  }
  switch (id) {
    case kMonitor:
      if (GetCheck(kMonitor) != 0) {
        StartMonitor();
      } else {
        StopMonitor();
      }
      return;
    case kWithShading:
      ToggleShading();
      return;
    case kBlack: {
      SensorMonitorLoop::Choice choice = loop_.Pending();
      choice.scanOption = GetCheck(kBlack) != 0 ? kOptionBlack : kOptionWhite;
      loop_.Choose(choice);
      return;
    }
    case kFeed:
      MoveObject(kFeedPosition);
      return;
    case kPaperOut:
      MoveObject(kPaperOutPosition);
      return;
    case kSetLed:
      SetLed();
      return;
    case kGetLed:
      GetLed();
      return;
    case kSaveToFlash:
      SaveToFlash();
      return;
    case kSaveToFile:
      SaveToFile();
      return;
    case kSaveLed:
      SaveLed();
      return;
    case kReadLed:
      ReadLed();
      return;
    default:
      // Ids not handled here, such as OK and Close, go to the base dialog.
      kit::Dialog::OnCommand(id, code);
  }
}

void CMoniSnsDlg::OnScroll(int id, kit::ScrollCode code, int trackPos) {
  // The base handler runs first, so GetScrollPos already returns the new position; scroll ids not
  // in kBars are left alone.
  kit::Dialog::OnScroll(id, code, trackPos);
  for (const Bar& bar : bars_) {
    if (bar.layout->id == id) {
      bar.Store(GetScrollPos(id));
      return;
    }
  }
}

// ---- monitor -----------------------------------------------------------------

void CMoniSnsDlg::StartMonitor() {
  // A second start while running keeps the loop and the frame count as they are.
  if (loop_.Running()) {
    return;
  }
  framesDrawn_ = 0;
  loop_.Start();
}

void CMoniSnsDlg::StopMonitor() {
  if (!loop_.Running()) {
    return;
  }
  // The wait cursor shows for as long as Stop blocks.
  const WaitCursor wait;
  loop_.Stop();
}

void CMoniSnsDlg::OnTimer(int timerId) {
  if (timerId != kDrawTimer) {
    return;
  }
  // The value texts are refreshed on every tick, even with the monitor off, so they follow bars
  // moved by hand or rebound after a read.
  RefreshScrollTexts();
  // Tick yields a frame only when one is ready; otherwise nothing is drawn on this tick.
  if (const auto frame = loop_.Tick()) {
    DrawFrame(*frame);
  }
}

void CMoniSnsDlg::DrawFrame(const Frame& frame) {
  const auto started = std::chrono::steady_clock::now();
  // A failed capture clears the graph and puts its text in place of the front statistics; the
  // monitor keeps running.
  if (!frame.error.empty()) {
    graph_->DrawCurve(CSumBuf(), kGraphResizeMode);
    SetText(kFrontStatistics, frame.error);
    SetText(kBackStatistics, "");
  } else {
    // The shading correction works on a copy, leaving the frame's own line unchanged.
    CSumBuf line = frame.line;
    if (withShading_ && loop_.ShadingAvailable()) {
      ApplyShadingCorrection(line, scanner_.SumBuffer(kShadingBlackReference),
                             scanner_.SumBuffer(kShadingWhiteReference));
    }
    const SensorMonitorFrame split = SplitCapture(line, frame.samplesPerPixel, frame.rgbValue);
    // A colour capture draws the three front colour curves; gray draws the whole line.
    if (split.colour) {
      graph_->DrawCurves(split.front[0], split.front[1], split.front[2], kGraphResizeMode);
    } else {
      graph_->DrawCurve(line, kGraphResizeMode);
    }
    SetText(kFrontStatistics, split.frontText);
    SetText(kBackStatistics, split.backText);
  }
  // Error frames are counted too, and the measured time covers the drawing and the statistics
  // text.
  ++framesDrawn_;
  lastDrawUs_ =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
}

void CMoniSnsDlg::RefreshScrollTexts() {
  for (const Bar& bar : bars_) {
    bar.text->Refresh(bar.Widget().value());
  }
}

// ---- buttons -------------------------------------------------------------------

void CMoniSnsDlg::ToggleShading() {
  // The box is cleared again when no shading data exist, so withShading_ is only set while shading
  // can be applied.
  if (GetCheck(kWithShading) != 0 && !loop_.ShadingAvailable()) {
    kit::MessageBox(LocText(kNoShadingText), kit::Buttons::Ok, kit::Icon::None, this, kNoShadingTitle);
    SetCheck(kWithShading, 0);
  }
  withShading_ = GetCheck(kWithShading) != 0;
  // Resolution and colour cannot be changed while shading is on.
  Enable(kResolution, !withShading_);
  Enable(kColour, !withShading_);
}

void CMoniSnsDlg::MoveObject(std::uint8_t function) {
  // Only CCmdError is swallowed; any other exception leaves the handler.
  try {
    scanner_.ObjectPosition(function);
  } catch (const CCmdError&) {
    // Moving paper by hand: the engineer sees whether it moved.
  }
}

void CMoniSnsDlg::SetLed() {
  // Copies the active gain, offset and LED values into the adjusted and stored records in one
  // locked step.
  const auto lock = scanner_.LockSettings();
  scanner_.gain[kRecordAdjusted] = scanner_.gain[kRecordActive];
  scanner_.offset[kRecordAdjusted] = scanner_.offset[kRecordActive];
  scanner_.storedLeds = scanner_.activeLeds;
}

void CMoniSnsDlg::GetLed() {
  {
    const auto lock = scanner_.LockSettings();
    scanner_.ReadLightAdjustment();
  }
  // Rebound outside the block because each Bind takes the settings lock itself.
  BindBars();
}

void CMoniSnsDlg::SaveToFlash() {
  try {
    // The lock is held for the whole flash save; a command error is shown and the settings stay as
    // they are.
    const auto lock = scanner_.LockSettings();
    SaveAdjustmentToFlash(scanner_);
  } catch (const CCmdError& error) {
    ShowError(error, this);
  }
}

void CMoniSnsDlg::SaveToFile() {
  CSumBuf capture;
  // Runs under the loop's capture lock, so no monitor capture can run in between this one.
  const bool captured = loop_.WithCaptureLock([&] {
    try {
      {
        const auto settings = scanner_.LockSettings();
        scanner_.scanOption = kOptionWhite;
        // Tells the loop the option now in the scanner, since this capture switches it to white.
        loop_.NoteAppliedOption(kOptionWhite);
      }
      CaptureRawLines(scanner_, capture);
      return true;
    } catch (const CCmdError&) {
      return false;
    }
  });
  // A failed capture ends here without a message.
  if (!captured) {
    return;
  }
  const auto path = kit::GetSaveFileName(kFileFilter, "txt", {}, this, true);
  // A cancelled file dialog saves nothing.
  if (!path) {
    return;
  }
  const std::string name = std::filesystem::path(*path).filename().string();
  // Only these two exact file names, in this case and without regard to the folder, turn the
  // planes into triples before saving.
  if (name == "cwhite.txt" || name == "cblack.txt") {
    capture = PlanesToTriples(capture);
  }
  if (!capture.SaveText(*path)) {
    kit::ShowMessage(LocText("The file could not be written.") + "\n" + *path, kit::Icon::Error, this);
  }
}

void CMoniSnsDlg::SaveLed() {
  tagSETTING values;
  {
    const auto lock = scanner_.LockSettings();
    // The record is copied under the lock and written to the file after it is released.
    values = scanner_.Record();
  }
  const auto path = led_adjustment_file::DefaultPath();
  if (!led_adjustment_file::Write(path, values)) {
    kit::ShowMessage(LocText("The file could not be written.") + "\n" + path.string(), kit::Icon::Error, this);
  }
}

void CMoniSnsDlg::ReadLed() {
  led_adjustment_file::ReadResult result;
  {
    const auto lock = scanner_.LockSettings();
    // The file's values are read into the scanner's record under the lock.
    result = led_adjustment_file::Read(led_adjustment_file::DefaultPath(), scanner_.Record());
  }
  // With no file found, nothing is rebound, shown or sent.
  if (!result.found) {
    return;
  }
  BindBars();
  // Each value the file held out of range is listed on a line of its own in one warning.
  if (!result.refused.empty()) {
    std::string text = LocText("These values are out of range and were not taken:");
    for (const std::string& entry : result.refused) {
      text += "\n" + entry;
    }
    kit::ShowMessage(text, kit::Icon::Warning, this);
  }
  try {
    const auto lock = scanner_.LockSettings();
    // The record, with the values read, is built into a sensor setting page and sent to the
    // scanner; a command error is shown.
    scanner_.SetAdjustData(BuildSensorSettingPage(scanner_.Record()));
  } catch (const CCmdError& error) {
    ShowError(error, this);
  }
}

void CMoniSnsDlg::OnDestroy() {
  // The loop is stopped before the draw timer, and the destructor's later call then finds it
  // stopped.
  StopMonitor();
  KillTimer(kDrawTimer);
}
