/*
 * Holds the engineer's test buttons. The constructor binds each button to a private method that
 * drives CScanner. Most actions go through Guarded, which shows any CCmdError in an error box and
 * leaves the window open. "&Test" and the timed restarts go through RunWithWait, and the "&Test"
 * worker reports the attempts left with a posted user message. The power-LED blink state is a
 * static flag, so it carries over between openings of the window.
 */
#include "testscan/CTestDlg.h"

#include <chrono>
#include <filesystem>

#include "adjust/TestBench.h"
#include "base/CMsgBuffer.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "maintenance/CRegistDataDlg.h"
#include "maintenance/CTempDescriptorIDDlg.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/CWaitDialog.h"
#include "ui/ShowError.h"

// This is static and atomic, and it is kept for the whole run of the program, not for one window.
std::atomic<bool> CTestDlg::blinking_{false};

namespace {

using enum kit::Kind;
using T = CTestDlg;

// Each UpDown has an empty rectangle and names its buddy edit in its last field, so it attaches to
// the size or count edit.
constexpr kit::ControlSpec kControls[] = {
    {T::kTest, Button, "&Test", {7, 7, 70, 14}},
    {T::kAttemptsLeft, Static, "", {82, 10, 30, 8}},
    {T::kReselect4, Button, "&Reselect 4[sec]", {7, 25, 70, 14}},
    {T::kBoot4, Button, "&Boot 4[sec]", {82, 25, 70, 14}},
    {T::kReselect, Button, "R&eselect", {7, 43, 70, 14}},
    {T::kBoot, Button, "B&oot", {82, 43, 70, 14}},
    {T::kUnload, Button, "Unload", {7, 61, 70, 14}},
    {T::kResetAndProbe, Button, "Reset and probe", {82, 61, 70, 14}},
    {T::kTestUnitReady, Button, "TestUnitReady", {7, 83, 70, 14}},
    {T::kReadyText, Static, "", {82, 86, 170, 8}},
    {T::kInquiry, Button, "Inquiry", {7, 101, 70, 14}},
    {T::kInquiryText, Static, "", {82, 104, 170, 8}, kit::kNoPrefix},
    {T::kReadBuffer, Button, "ReadBuffer", {7, 119, 70, 14}},
    {kit::kNoId, Static, "Size", {82, 122, 18, 8}},
    {T::kSizeEdit, Edit, "", {100, 119, 60, 12}, kit::kNumber},
    {T::kSizeSpin, UpDown, "", {}, kit::kNone, T::kSizeEdit},
    {kit::kNoId, Static, "Count", {166, 122, 22, 8}},
    {T::kCountEdit, Edit, "", {188, 119, 44, 12}, kit::kNumber},
    {T::kCountSpin, UpDown, "", {}, kit::kNone, T::kCountEdit},
    {T::kTempDescriptorId, Button, "TempDescirptorID", {7, 141, 70, 14}},
    {T::kRegistData, Button, "Regist Data", {82, 141, 70, 14}},
    {T::kBlinkPowerLed, Button, "Blink Power LED", {157, 141, 70, 14}},
    {T::kDfdWave, Button, "DFD &Wave", {157, 7, 70, 14}},
    {kit::kNoId, Static, "Serial Number : ", {7, 165, 56, 8}},
    {T::kSerialEdit, Edit, "", {64, 163, 96, 12}},
    {T::kGetSerial, Button, "Get", {166, 162, 30, 14}},
    {T::kSetSerial, Button, "Set", {200, 162, 30, 14}},
    {T::kClose, Button, "Close", {202, 183, 50, 14}},
};

}  // namespace

CTestDlg::CTestDlg(CScanner& scanner, QWidget* owner) : kit::Dialog("Test", {259, 204}, owner), scanner_(scanner) {
  AddControls(kControls);
  // "Close" ends with IDCANCEL, and every other button leaves the window open.
  OnClicked(kClose, [this] { EndDialog(kit::IDCANCEL); });
  OnClicked(kTest, [this] { Test(); });
  OnClicked(kReselect4, [this] { TimedRestart(false); });
  OnClicked(kBoot4, [this] { TimedRestart(true); });
  OnClicked(kReselect, [this] { ConfirmedRestart(kReselect); });
  OnClicked(kBoot, [this] { ConfirmedRestart(kBoot); });
  OnClicked(kUnload, [this] { ConfirmedRestart(kUnload); });
  OnClicked(kResetAndProbe, [this] { ResetAndProbe(); });
  OnClicked(kTestUnitReady, [this] { TestUnitReady(); });
  OnClicked(kInquiry, [this] { Inquiry(); });
  OnClicked(kReadBuffer, [this] { ReadBuffer(); });
  // The temporary descriptor ID window gets an empty first argument and is not given `scanner_`.
  OnClicked(kTempDescriptorId, [this] { CTempDescriptorIDDlg({}, this).DoModal(); });
  OnClicked(kRegistData, [this] { CRegistDataDlg(scanner_, this).DoModal(); });
  OnClicked(kBlinkPowerLed, [this] { BlinkPowerLed(); });
  OnClicked(kDfdWave, [this] { DfdWave(); });
  OnClicked(kGetSerial, [this] { GetSerial(); });
  OnClicked(kSetSerial, [this] { SetSerial(); });
}

void CTestDlg::OnInitDialog() {
  // The spin limits come from the test bench's read-buffer maxima. The size is cast to the 64-bit
  // type that SetSpinRange takes.
  SetSpinRange(kSizeSpin, 0, static_cast<std::int64_t>(testbench::kReadBufferMaxSize));
  SetSpinRange(kCountSpin, 0, testbench::kReadBufferMaxCount);
  // The serial number is read as the window opens. If that fails, the error is shown and the
  // window still opens.
  GetSerial();
}

void CTestDlg::Guarded(const std::function<void()>& action) {
  try {
    // Only CCmdError is caught. Any other exception leaves the handler.
    action();
  } catch (const CCmdError& error) {
    ShowError(error, this);
  }
}

void CTestDlg::OnUserMessage(int message, std::int64_t wParam, std::int64_t /*lParam*/) {
  if (message == kAttemptsMessage) {
    // wParam carries the attempts left that the "&Test" worker posted.
    SetInt(kAttemptsLeft, wParam);
  }
}

void CTestDlg::Test() {
  // The wait window shows the job's command error itself.
  RunWithWait(
      [this] {
        // The callback runs on the worker, so it posts the count and OnUserMessage writes it into
        // kAttemptsLeft.
        testbench::ReselectAndReconnect(scanner_, [this](int left) { PostUserMessage(kAttemptsMessage, left); });
        return 0;
      },
      "Wait...", false, this);
}

void CTestDlg::TimedRestart(bool boot) {
  RunWithWait(
      [this, boot] {
        // Boot sends EnterBootMode, and the other case sends Reselect. Both then close the link,
        // wait kRestartWaitMs (4000 ms) and reconnect.
        if (boot) {
          scanner_.EnterBootMode();
        } else {
          scanner_.Reselect();
        }
        scanner_.Close();
        platform::Clock::Sleep(std::chrono::milliseconds(kRestartWaitMs));
        // A boot restart connects with kSkipIdentification | kBootProgram, and a reselect connects
        // with 0.
        scanner_.Connect(boot ? CScanner::kSkipIdentification | CScanner::kBootProgram : 0);
        return 0;
      },
      "Wait...", false, this);
}

void CTestDlg::ConfirmedRestart(int which) {
  Guarded([&] {
    // kUnload sends neither command. It only closes the link, shows "Unloaded" and connects again
    // with 0.
    const char* text = "Unloaded";
    if (which == kReselect) {
      scanner_.Reselect();
      text = "reset";
    } else if (which == kBoot) {
      scanner_.EnterBootMode();
      text = "boot";
    }
    scanner_.Close();
    // The modal message box holds the reconnect until the operator has dismissed it. If an earlier
    // step threw, nothing after it runs.
    kit::ShowMessage(text, kit::Icon::None, this);
    scanner_.Connect(which == kBoot ? CScanner::kSkipIdentification | CScanner::kBootProgram : 0);
  });
}

void CTestDlg::ResetAndProbe() {
  // The arrival window's result is not checked; Connect(0) is tried whether or not a device
  // arrived.
  CWaitDeviceArrival(scanner_, {}, this).DoModal();
  Guarded([&] { scanner_.Connect(0); });
}

void CTestDlg::TestUnitReady() {
  // Cleared first so that an "OK" from an earlier press is not left showing after a failed
  // command.
  SetText(kReadyText, "");
  Guarded([&] {
    scanner_.TestUnitReady();
    SetText(kReadyText, "OK");
  });
}

void CTestDlg::Inquiry() {
  // Cleared first, for the same reason as the ready text.
  SetText(kInquiryText, "");
  Guarded([&] { SetText(kInquiryText, CScanner::InquiryIdentityOf(scanner_.Inquiry(CScanner::kInquiryLength))); });
}

void CTestDlg::ReadBuffer() {
  // An edit that holds no number counts as 0, and negatives are raised to 0. For example, a count
  // of "-3" reads zero times.
  const auto count = static_cast<std::size_t>(std::max<std::int64_t>(GetInt(kCountEdit).value_or(0), 0));
  const auto size = static_cast<std::size_t>(std::max<std::int64_t>(GetInt(kSizeEdit).value_or(0), 0));
  Guarded([&] {
    const testbench::ReadBufferTiming timing = testbench::TimeReadBuffer(scanner_, size, count);
    kit::MessageBox(timing.text, kit::Buttons::Ok, kit::Icon::None, this, timing.caption);
  });
}

void CTestDlg::BlinkPowerLed() {
  // Each press flips the shared switch: a first press sends on = true, the next sends false.
  const bool on = !blinking_;
  try {
    scanner_.BlinkPowerLed(on);
  } catch (const CCmdError&) {
    // The switch follows the button whether the scanner took it or not.
  }
  // The switch is stored even when BlinkPowerLed threw.
  blinking_ = on;
}

void CTestDlg::DfdWave() {
  // In boot mode the button does nothing and shows no message.
  if (scanner_.IsBootMode()) {
    return;
  }
  Guarded([&] {
    const std::string wave = testbench::ReadDfdWave(scanner_);
    // The save name is asked after the wave was read, so a read error appears first. Cancelling
    // the file box drops the wave.
    const std::optional<std::string> path =
        kit::GetSaveFileName("Dat File(*.dat)|*.dat|All Files(*.*)|*.*||", "dat", {}, this);
    if (path) {
      // The chosen name is taken as UTF-8 text.
      testbench::WriteWholeFile(std::filesystem::u8path(*path), wave);
    }
  });
}

void CTestDlg::GetSerial() {
  Guarded([&] { SetText(kSerialEdit, scanner_.GetSerialNumber()); });
}

void CTestDlg::SetSerial() {
  // The edit's text is sent as typed, and a refusal is shown as a command error.
  Guarded([&] { scanner_.SetSerialNumber(GetText(kSerialEdit)); });
}
