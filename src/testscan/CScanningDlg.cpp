/*
 * Runs the shading test scan on a worker thread behind a small window. The constructor gives
 * `scan_` a message-box prompt and a reporter that posts texts to the worker's queue. OnInitDialog
 * fills the parameter labels, starts the worker and pumps that queue on a timer into the message
 * line. When the worker ends, WorkerEnded either closes the window or shows the failure and
 * enables "&Close". `refused_` is written by the worker and read only after it has ended.
 */
#include "testscan/CScanningDlg.h"

#include <system_error>

#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "link/CCmdError.h"
#include "testscan/MessageBoxPrompt.h"

namespace {

using enum kit::Kind;
using S = CScanningDlg;

// The message edit is read-only and multi-line, and "&Close" starts disabled; WorkerEnded enables
// it after a failure.
constexpr kit::ControlSpec kControls[] = {
    {S::kMessage, Edit, "", {7, 7, 170, 22}, kit::kMultiLine | kit::kReadOnly},
    {S::kColour, Static, "", {7, 36, 40, 8}},
    {S::kSides, Static, "", {52, 36, 40, 8}},
    {kit::kNoId, Static, "Resolution", {97, 36, 38, 8}},
    {S::kResolution, Edit, "", {137, 34, 40, 12}, kit::kReadOnly | kit::kRight},
    {S::kClose, Button, "&Close", {127, 53, 50, 14}, kit::kDisabled},
};

// A worker's text for the message line.
constexpr std::int32_t kReportId = 1264;

}  // namespace

CScanningDlg::CScanningDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Scanning...", {184, 74}, owner),
      scanner_(scanner),
      scan_(scanner, MessageBoxPrompt(this), [this](const std::string& text) {
        // This runs on the worker thread, so it queues a CMessageString instead of touching a
        // control; the PumpJob handler sets it on the window thread.
        worker_.Queue().Post(std::make_unique<CMessageString>(kReportId, text));
      }) {
  AddControls(kControls);
  OnClicked(kClose, [this] { EndDialog(1); });
}

CScanningDlg::~CScanningDlg() {
  // `scan_` is destroyed before `worker_`, in reverse declaration order, so the thread is joined
  // here while the scan it uses still exists.
  worker_.Join();
}

void CScanningDlg::SetSavePath(const std::filesystem::path& path) {
  Params().savePath = path;
  // For example, "/out/a.tif" gives the shading folder "/out/shading".
  Params().shadingFolder = path.parent_path() / "shading";
}

void CScanningDlg::OnInitDialog() {
  // A colour flag of 0 shows "Color" and any other value shows "Gray". Likewise, a simplex flag of
  // 0 shows "Duplex".
  SetText(kColour, LocText(Params().colourFlag == 0 ? "Color" : "Gray"));
  SetText(kSides, LocText(Params().simplex == 0 ? "Duplex" : "Simplex"));
  SetInt(kResolution, Params().resolution);
  Enable(kClose, false);
  SetText(kMessage, LocText("Shading files:") + " " + Params().shadingFolder.string());
  try {
    worker_.Start([this] {
      // Without a scan, and not for lack of one in the option, the settings
      // were refused ("invalid color mode" is on the message line).
      refused_ = !scan_.RunShadingOption() && scan_.Params().stepCode != ShadingTestScan::kOnlyShadingData;
    });
  } catch (const std::system_error&) {
    // Start throws std::system_error when no thread can be made, and DoModal then returns
    // kNoThread (3) without the worker having run.
    EndDialog(kNoThread);
    return;
  }
  // Only CMessageString messages change the message line. Once the worker has ended, WorkerEnded
  // runs.
  PumpJob(
      kJobTimer, worker_,
      [this](const CMessage& message) {
        if (const auto* text = dynamic_cast<const CMessageString*>(&message)) {
          SetText(kMessage, text->GetText());
        }
      },
      [this] { WorkerEnded(); });
}

void CScanningDlg::WorkerEnded() {
  const std::exception_ptr failure = worker_.Failure();
  // Success needs both conditions: the worker threw nothing, and the settings were not refused.
  if (!failure && !refused_) {
    EndDialog(1);
    return;
  }
  failed_ = true;
  // A refusal without an exception leaves the worker's own last report on the message line, so
  // only "&Close" changes.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const CCmdError& error) {
      SetText(kMessage, error.GetErrorText());
    } catch (const std::exception& error) {
      SetText(kMessage, error.what());
    }
  }
  Enable(kClose, true);
}

void CScanningDlg::OnCancel() {
  // Escape and the frame's close button do what "&Close" does, once it is
  // enabled.
  if (IsEnabled(kClose)) {
    EndDialog(1);
  }
}

void CScanningDlg::OnDestroy() {
  // The worker is joined before the window goes away; a second Join from the destructor follows.
  worker_.Join();
}
