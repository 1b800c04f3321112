/*
 * Saves a range of scanner memory, given as two hexadecimal addresses, to a file the user picks,
 * using a background job. Save checks both addresses, builds the range and asks for the file name.
 * It then disables the inputs, starts StartMemorySave, and uses PumpJob to feed progress messages
 * to the bar and to call SaveEnded at the end. While IsSaving holds, OnOK and OnCancel do nothing.
 * Remember stores the folder and both addresses in the section named by TemplateCaption and closes
 * the dialog with IDOK.
 */
#include "diagnostics/CDumpSaveDlg.h"

#include <filesystem>

#include "base/CMessageLong.h"
#include "base/Localisation.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/HexText.h"
#include "scanner/MemoryRangeSave.h"

namespace {

constexpr const char* kCaption = "Restore";
constexpr const char* kInvalidParam = "Invalid param";

// Everything up to and including the last folder separator.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // For example, "/data/dumps/a.dat" gives "/data/dumps/". A path without '/' gives an empty
  // string, and only '/' counts as a separator.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

CDumpSaveDlg::CDumpSaveDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {186, 58}, owner), scanner_(scanner) {
  AddEdit(kStart, {7, 8, 56, 12});
  AddStatic(kit::kNoId, "h -", {66, 10, 12, 8});
  AddEdit(kEnd, {80, 8, 56, 12});
  AddStatic(kit::kNoId, "h", {139, 10, 8, 8});
  AddButton(kSave, "&Save", {129, 26, 50, 14}, kit::kDefault);
  AddButton(kit::IDCANCEL, "Cancel", {75, 26, 50, 14});
  AddProgress(kProgress, {7, 45, 172, 7}, kit::kHidden);
}

void CDumpSaveDlg::OnInitDialog() {
  const std::string section = TemplateCaption();
  SetText(kStart, LoadString(startAddress_, section, "StartAddress", ""));
  SetText(kEnd, LoadString(endAddress_, section, "EndAddress", ""));
  LoadString(initialDir_, section, "InitalDir", "");
}

void CDumpSaveDlg::OnCommand(int id, kit::Notify code) {
  if (id == kSave && code == kit::Notify::Clicked) {
    Save();
    return;
  }
  kit::Dialog::OnCommand(id, code);
}

// Enter presses "&Save"; neither Enter nor Escape ends a copy half-way.
void CDumpSaveDlg::OnOK() {
  if (!IsSaving()) {
    Save();
  }
}

void CDumpSaveDlg::OnCancel() {
  if (!IsSaving()) {
    kit::Dialog::OnCancel();
  }
}

void CDumpSaveDlg::Save() {
  if (IsSaving()) {
    return;
  }
  const auto first = hextext::ParseHex(GetText(kStart), hextext::HexRule::kPrefixSuffix);
  const auto second = hextext::ParseHex(GetText(kEnd), hextext::HexRule::kPrefixSuffix);
  if (!first || !second) {
    kit::ShowMessage(LocText(kInvalidParam), kit::Icon::None, this);
    return;
  }
  const MemoryRange range = MemoryRange::Ordered(*first, *second);
  const auto path =
      kit::GetSaveFileName(LocText(kFilter), "DAT", initialDir_.Get() + ProposedSaveFileName(range), this);
  if (!path) {
    return;
  }
  range_ = range;
  path_ = *path;
  // A range with no bytes stores the settings and closes the dialog without starting a job.
  if (range.ByteCount() == 0) {
    Remember();  // nothing to read, no file
    return;
  }
  // Controls are disabled before the job starts, so a second click cannot start another save.
  SetBusy(true);
  SetProgressRange(kProgress, 0, 100);
  SetProgressPos(kProgress, 0);
  Show(kProgress);
  StartMemorySave(job_, scanner_, range_, path_);
  PumpJob(
      kSaveTimer, job_,
      [this](const CMessage& message) {
        if (message.GetKind() == kMessageLong) {
          const auto& progress = static_cast<const CMessageLong&>(message);
          // Only kMemorySaveProgress values move the bar; other messages are ignored.
          if (progress.GetId() == kMemorySaveProgress) {
            SetProgressPos(kProgress, progress.GetValue());
          }
        }
      },
      [this] { SaveEnded(); });
}

void CDumpSaveDlg::SaveEnded() {
  // Re-enabled first, so that after a reported error the dialog stays open and usable for another
  // try.
  SetBusy(false);
  if (const auto error = job_.FailureAs<CCmdError>()) {
    kit::ShowMessage(error->GetErrorText(), kit::Icon::None, this);
    return;
  }
  if (const auto error = job_.FailureAs<MemorySaveFileError>()) {
    kit::ShowMessage(error->what(), kit::Icon::None, this);
    return;
  }
  // Any other failure is rethrown from here; Remember runs only when the job ended without
  // failure.
  job_.RethrowFailure();
  Remember();
}

void CDumpSaveDlg::Remember() {
  initialDir_.Set(FolderOf(path_));
  startAddress_.Set(hextext::FormatHex(range_.start, 8));
  endAddress_.Set(hextext::FormatHex(range_.end, 8));
  SaveString(initialDir_);
  SaveString(startAddress_);
  SaveString(endAddress_);
  EndDialog(kit::IDOK);
}

void CDumpSaveDlg::SetBusy(bool busy) {
  // Cancel is in the list as well, so the button cannot be clicked while a copy runs.
  for (const int id : {kStart, kEnd, kSave, static_cast<int>(kit::IDCANCEL)}) {
    Enable(id, !busy);
  }
}
