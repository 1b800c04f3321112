#include "ui/CFirmLoadDialog.h"

#include <algorithm>
#include <limits>

#include "app/AccessCodeLevel.h"
#include "app/Localisation.h"
#include "firmware/FirmLoadRun.h"
#include "firmware/ScannerObjectAccess.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "ui/CWaitDeviceArrival.h"

namespace {

constexpr const char* kCaption = "Firm Load";
constexpr kit::DluSize kSize{188, 78};
constexpr const char* kFileFilter = "MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||";

int BarValue(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

CFirmLoadDialog::CFirmLoadDialog(firmware::Scanner& scanner, int userLevel, AutoReset autoReset, QWidget* owner)
    : kit::Dialog(kCaption, kSize, owner), scanner_(scanner), userLevel_(userLevel), autoReset_(std::move(autoReset)) {
  DeclareControls();
}

CFirmLoadDialog::CFirmLoadDialog(CScanner& scanner, int userLevel, QWidget* owner)
    : kit::Dialog(kCaption, kSize, owner),
      ownedAccess_(std::make_unique<firmware::ScannerObjectAccess>(scanner)),
      scanner_(*ownedAccess_),
      userLevel_(userLevel),
      autoReset_([&scanner, owner]() -> std::optional<std::string> {
        if (WaitForDeviceArrival(scanner, {}, owner) != kit::IDOK) {
          return std::nullopt;
        }
        return scanner.GetFirmwareRevision();
      }) {
  DeclareControls();
}

// A load still running is waited for: it is never abandoned half-way.
CFirmLoadDialog::~CFirmLoadDialog() = default;

void CFirmLoadDialog::DeclareControls() {
  AddStatic(kLoadingStatus, "Loading Status", {7, 7, 120, 8});
  AddStatic(kWriteCounter, "0 / 0", {127, 7, 54, 8}, kit::kRight);
  AddProgress(kWriteBar, {7, 17, 174, 10});
  AddStatic(kCompareStatus, "Compare Status", {7, 33, 120, 8});
  AddStatic(kCompareCounter, "0 / 0", {127, 33, 54, 8}, kit::kRight);
  AddProgress(kCompareBar, {7, 43, 174, 10});
  AddCheckBox(kAutoResetBox, "&Auto Reset", {7, 60, 80, 10}, kit::kHidden | kit::kDisabled);
}

void CFirmLoadDialog::OnInitDialog() {
  sectionName_ = TemplateCaption();
  LoadLong(autoResetSetting_, sectionName_, "AutoReset", 0);
  LoadString(lastFileSetting_, sectionName_, "LastFile", "");
  if (userLevel_ == kUserLevelAdmin) {
    Show(kAutoResetBox);
    Enable(kAutoResetBox);
  }

  const auto chosen = kit::GetOpenFileName(LocText(kFileFilter), "MOT", lastFileSetting_.Get(), this);
  if (!chosen) {
    EndDialog(kit::IDOK);
    return;
  }
  filePath_ = *chosen;
  lastFileSetting_.Set(filePath_);
  SaveString(lastFileSetting_);

  progress_.Begin();
  loader_ = std::make_unique<CFirmLoader>(scanner_);
  loader_->Start(filePath_);
  PumpQueue(
      kPollTimer, loader_->WindowQueue(), [this](const CMessage& message) { ShowProgress(message); },
      [this] { FinishLoad(); }, [this] { return loader_->HasEnded(); }, kPollMs);

  SetText(kLoadingStatus, "");
  if (autoResetSetting_.Get() != 0) {
    SetCheck(kAutoResetBox, 1);
  }
}

void CFirmLoadDialog::OnCommand(int id, kit::Notify code) {
  if (id == kAutoResetBox && code == kit::Notify::Clicked) {
    autoResetSetting_.Set(GetCheck(kAutoResetBox) == 1 ? 1 : 0);
    return;
  }
  kit::Dialog::OnCommand(id, code);
}

// The window has no buttons; Enter and Escape must not end it while the
// flash is being written.
void CFirmLoadDialog::OnOK() {
  if (!IsLoading()) {
    kit::Dialog::OnOK();
  }
}

void CFirmLoadDialog::OnCancel() {
  if (!IsLoading()) {
    kit::Dialog::OnCancel();
  }
}

void CFirmLoadDialog::ShowProgress(const CMessage& message) {
  switch (progress_.Apply(message)) {
    case CFirmLoadProgress::Change::kWritten:
      SetProgressPos(kWriteBar, BarValue(progress_.WriteTotal()));
      SetText(kWriteCounter, CFirmLoadProgress::CounterText(progress_.WriteTotal(), progress_.Range()));
      break;
    case CFirmLoadProgress::Change::kCompared:
      SetProgressPos(kCompareBar, BarValue(progress_.CompareTotal()));
      SetText(kCompareCounter, CFirmLoadProgress::CounterText(progress_.CompareTotal(), progress_.Range()));
      break;
    case CFirmLoadProgress::Change::kRange:
      SetProgressRange(kWriteBar, 0, progress_.Range());
      SetProgressRange(kCompareBar, 0, progress_.Range());
      break;
    case CFirmLoadProgress::Change::kLoadingStatus:
      SetText(kLoadingStatus, progress_.LoadingStatus());
      break;
    case CFirmLoadProgress::Change::kCompareStatus:
      SetText(kCompareStatus, progress_.CompareStatus());
      break;
    case CFirmLoadProgress::Change::kEnded:
    case CFirmLoadProgress::Change::kNone:
      break;
  }
}

void CFirmLoadDialog::FinishLoad() {
  progress_.Apply(CMessageEnd());
  loader_->Join();
  if (loader_->Result() != 0) {
    EndDialog(kit::IDOK);
    return;
  }
  if (const auto& failure = loader_->LoaderFailure()) {
    kit::MessageBox(failure->text, kit::Buttons::Ok, kit::Icon::None, this,
                    failure->title.empty() ? kit::kDefaultMessageTitle : failure->title);
    EndDialog(failure->endWithOk ? kit::IDOK : kit::IDCANCEL);
    return;
  }
  if (const auto& error = loader_->StoredError()) {
    kit::ShowMessage(error->GetErrorText(), kit::Icon::None, this);
  }
  EndDialog(kit::IDCANCEL);
}

void CFirmLoadDialog::OnDestroy() {
  if (loader_ && loader_->HasEnded() && loader_->WriterResult() != 0) {
    std::optional<std::string> revision;
    if (autoResetSetting_.Get() != 0 && autoReset_) {
      try {
        revision = autoReset_();
      } catch (const CCmdError& error) {
        kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
      }
    }
    kit::ShowMessage(firmware::LoadResultText(loader_->BlocksWritten(), progress_.WriteTotal(), revision,
                                              !revision && scanner_.IsBootMode()),
                     kit::Icon::Information, this);
  }
  SaveLong(autoResetSetting_);
}
