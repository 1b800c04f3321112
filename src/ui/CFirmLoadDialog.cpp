/*
 * Loads firmware into the scanner from a window with no buttons. On opening, it asks for a file.
 * ADMIN may choose a flash backup to restore; any other choice is loaded by CFirmLoader on its own
 * thread. The loader's queued messages feed CFirmLoadProgress, which moves the write and compare
 * bars and counters, and a 500 ms clock updates the elapsed time. FinishLoad reports a failure and
 * closes with OK or Cancel. After a write, OnDestroy may run the auto reset and then shows the
 * result.
 */
#include "ui/CFirmLoadDialog.h"

#include <algorithm>
#include <limits>

#include "app/AccessCodeLevel.h"
#include "base/Localisation.h"
#include "firmware/FirmLoadRun.h"
#include "firmware/FlashBackup.h"
#include "firmware/ScannerObjectAccess.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/ShowError.h"

namespace {

constexpr const char* kCaption = "Firm Load";
constexpr kit::DluSize kSize{188, 88};
constexpr int kClockMs = 500;
constexpr const char* kWarningText = "Do not unplug the scanner or switch it off.";
constexpr const char* kFileFilter = "MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||";
// ADMIN may also pick a flash backup to restore.
constexpr const char* kAdminFileFilter = "MOT File(*.MOT)|*.mot|Flash Backup(*.bin)|*.bin|All Files(*.*)|*.*||";
constexpr const char* kBackupExtension = ".bin";

using enum kit::Kind;
// The Auto Reset box starts hidden and disabled, and OnInitDialog reveals it only for ADMIN.
constexpr kit::ControlSpec kControls[] = {
    {CFirmLoadDialog::kLoadingStatus, Static, "Loading Status", {7, 7, 120, 8}},
    {CFirmLoadDialog::kWriteCounter, Static, "0 / 0", {127, 7, 54, 8}, kit::kRight},
    {CFirmLoadDialog::kWriteBar, Progress, "", {7, 17, 174, 10}},
    {CFirmLoadDialog::kCompareStatus, Static, "Compare Status", {7, 33, 120, 8}},
    {CFirmLoadDialog::kCompareCounter, Static, "0 / 0", {127, 33, 54, 8}, kit::kRight},
    {CFirmLoadDialog::kCompareBar, Progress, "", {7, 43, 174, 10}},
    {CFirmLoadDialog::kAutoResetBox, CheckBox, "&Auto Reset", {7, 60, 80, 10}, kit::kHidden | kit::kDisabled},
    {CFirmLoadDialog::kTimeText, Static, "", {90, 61, 91, 8}, kit::kRight},
    {CFirmLoadDialog::kWarning, Static, kWarningText, {7, 74, 174, 8}, kit::kHidden},
};

}  // namespace

CFirmLoadDialog::CFirmLoadDialog(firmware::Scanner& scanner, int userLevel, AutoReset autoReset, QWidget* owner)
    : kit::Dialog(kCaption, kSize, owner), scanner_(scanner), userLevel_(userLevel), autoReset_(std::move(autoReset)) {
  // Declare is shared by both constructors; this one leaves `backupDirectory_` empty, so this path
  // never sets a backup.
  Declare();
}

CFirmLoadDialog::CFirmLoadDialog(CScanner& scanner, int userLevel, QWidget* owner)
    : kit::Dialog(kCaption, kSize, owner),
      ownedAccess_(std::make_unique<firmware::ScannerObjectAccess>(scanner)),
      scanner_(*ownedAccess_),
      userLevel_(userLevel),
      autoReset_([&scanner, owner]() -> std::optional<std::string> {
        // The auto reset waits for the device to come back. A result other than IDOK gives no
        // revision; otherwise it reads the firmware revision.
        if (WaitForDeviceArrival(scanner, {}, owner) != kit::IDOK) {
          return std::nullopt;
        }
        return scanner.GetFirmwareRevision();
      }),
      backupDirectory_(firmware::DefaultBackupDirectory()) {
  Declare();
}

// A load still running is waited for: it is never abandoned half-way.
CFirmLoadDialog::~CFirmLoadDialog() = default;

void CFirmLoadDialog::Declare() {
  AddControls(kControls);
  // The box is tied to the saved "AutoReset" setting, with a default of 0 (unchecked).
  BindCheck(kAutoResetBox, autoResetSetting_, "AutoReset", 0);
  BindSetting(lastFileSetting_, "LastFile", "");
}

void CFirmLoadDialog::OnInitDialog() {
  if (userLevel_ == kUserLevelAdmin) {
    Show(kAutoResetBox);
    Enable(kAutoResetBox);
  }
  const bool admin = userLevel_ == kUserLevelAdmin;
  const auto chosen =
      kit::GetOpenFileName(LocText(admin ? kAdminFileFilter : kFileFilter), "MOT", lastFileSetting_.Get(), this);
  if (!chosen) {
    // Cancelling the file box ends the window with IDOK, without any load.
    EndDialog(kit::IDOK);
    return;
  }
  filePath_ = *chosen;
  lastFileSetting_.Set(filePath_);
  SaveString(lastFileSetting_);

  // A restore needs both ADMIN and an extension spelled exactly ".bin". Any other file is loaded
  // normally.
  restore_ = admin && std::filesystem::path(filePath_).extension() == kBackupExtension;
  if (restore_) {
    if (!StartRestore()) {
      // A backup that is refused or declined ends with IDCANCEL before anything is sent.
      EndDialog(kit::IDCANCEL);
      return;
    }
  } else {
    // The window has no buttons; Enter and Escape must not end it while the
    // flash is being written.
    SetBusy(true);
    progress_.Begin();
    loader_ = std::make_unique<CFirmLoader>(scanner_);
    // A backup is set up only when a directory is known.
    if (!backupDirectory_.empty()) {
      loader_->SetBackup({backupDirectory_});
    }
    loader_->Start(filePath_);
  }
  SetTimer(kClockTimer, kClockMs);
  // Both branches set `loader_` before this line, and the three callbacks dereference it.
  PumpQueue(
      kPollTimer, loader_->WindowQueue(), [this](const CMessage& message) { ShowProgress(message); },
      [this] { FinishLoad(); }, [this] { return loader_->HasEnded(); });
  SetText(kLoadingStatus, "");
}

// Checks the chosen backup whole and asks before anything is sent; false
// when the backup is refused or the operator says no.
bool CFirmLoadDialog::StartRestore() {
  const CFlashMap* map = scanner_.FlashMap();
  // A scanner with no flash map cannot check a backup, so the restore stops here.
  if (map == nullptr) {
    kit::ShowMessage(LocText("no flash data"), kit::Icon::Error, this);
    return false;
  }
  firmware::BlockList blocks;
  try {
    blocks = firmware::LoadBackup(filePath_, *map);
  } catch (const firmware::BackupError& error) {
    kit::ShowMessage(error.what(), kit::Icon::Error, this);
    return false;
  }
  const std::string question = LocText("Write the backup back into the scanner's flash?") + "\n" + filePath_ + "\n" +
                               std::to_string(blocks.size()) + " " + LocText("blocks");
  if (!kit::AskYesNo(question, kit::Icon::Question, this)) {
    return false;
  }
  SetBusy(true);
  progress_.Begin();
  loader_ = std::make_unique<CFirmLoader>(scanner_);
  loader_->StartBlocks(std::move(blocks), filePath_);
  return true;
}

void CFirmLoadDialog::ShowProgress(const CMessage& message) {
  using Change = CFirmLoadProgress::Change;
  const auto showTotal = [this](int bar, int counter, std::int64_t total) {
    // The bar takes the total clamped to the int range, and the counter text shows the full 64-bit
    // value.
    SetProgressPos(bar, static_cast<int>(std::clamp<std::int64_t>(total, 0, std::numeric_limits<int>::max())));
    SetText(counter, CFirmLoadProgress::CounterText(total, progress_.Range()));
  };
  const Change change = progress_.Apply(message);
  if (change == Change::kWritten || change == Change::kCompared) {
    // The warning is visible only while the progress reports writing.
    Show(kWarning, progress_.IsWriting());
  }
  if (change == Change::kWritten) {
    showTotal(kWriteBar, kWriteCounter, progress_.WriteTotal());
  } else if (change == Change::kCompared) {
    showTotal(kCompareBar, kCompareCounter, progress_.CompareTotal());
  } else if (change == Change::kRange) {
    // Both bars share one range.
    SetProgressRange(kWriteBar, 0, progress_.Range());
    SetProgressRange(kCompareBar, 0, progress_.Range());
  } else if (change == Change::kLoadingStatus) {
    SetText(kLoadingStatus, progress_.LoadingStatus());
  } else if (change == Change::kCompareStatus) {
    SetText(kCompareStatus, progress_.CompareStatus());
  }
}

// The elapsed time moves on even while a phase sends no message (the
// restart wait, a block erase): a frozen window makes operators pull cables.
void CFirmLoadDialog::OnTimer(int timerId) {
  if (timerId == kClockTimer) {
    SetText(kTimeText, progress_.TimeText());
  }
}

// OK after a good load, and after the loader's failures that say so.
void CFirmLoadDialog::FinishLoad() {
  // SetBusy(false) lets the window be closed again.
  SetBusy(false);
  KillTimer(kClockTimer);
  Show(kWarning, false);
  SetText(kTimeText, progress_.TimeText());
  // The loader is joined before its results are read.
  loader_->Join();
  const bool loaded = loader_->Result() != 0;
  const auto& failure = loader_->LoaderFailure();
  // A loader failure's own text comes first. Otherwise a stored command error shows the loader's
  // failure text.
  if (!loaded && failure) {
    kit::MessageBox(failure->text, kit::Buttons::Ok, kit::Icon::None, this,
                    failure->title.empty() ? kit::kDefaultMessageTitle : failure->title);
  } else if (!loaded && loader_->StoredError()) {
    // The command error, and after a load that changed the flash, the
    // backup and how to restore it.
    kit::MessageBox(loader_->FailureText(), kit::Buttons::Ok, kit::Icon::None, this);
  }
  // A good load gives IDOK, and so does a failed load whose failure sets endWithOk. Every other
  // case gives IDCANCEL.
  EndDialog(loaded || (failure && failure->endWithOk) ? kit::IDOK : kit::IDCANCEL);
}

void CFirmLoadDialog::OnDestroy() {
  // This needs a loader that has ended and a nonzero writer result. Cancelling the file box leaves
  // `loader_` null, so nothing is shown.
  if (loader_ && loader_->HasEnded() && loader_->WriterResult() != 0) {
    std::optional<std::string> revision;
    // The auto reset runs only with the box checked and a callable present.
    if (autoResetSetting_.Get() != 0 && autoReset_) {
      try {
        revision = autoReset_();
      } catch (const CCmdError& error) {
        // A command error during the reset is shown, and the revision stays empty.
        ShowError(error, this);
      }
    }
    // The last argument is true only when no revision came back and the scanner is in boot mode.
    kit::ShowMessage(firmware::LoadResultText(loader_->BlocksWritten(), progress_.WriteTotal(), revision,
                                              !revision && scanner_.IsBootMode()),
                     kit::Icon::Information, this);
  }
}
