#pragma once

#include <string>

#include "base/CVxeArchiveString.h"
#include "base/WorkerJob.h"
#include "kit/Dialog.h"
#include "scanner/MemoryRangeSave.h"

class CScanner;

// The "Restore" window: copies the scanner's memory from a start address up
// to (not including) an end address into a binary file, proposing the name
// "<start>_<end>.dat". The file appears only when every byte was read; a
// failed read or a file that cannot be written is reported and leaves no
// file. The copy runs on a worker job with a progress bar; the window
// cannot be closed until it ends. Settings (section "Restore"):
// "StartAddress" and "EndAddress" as eight hexadecimal digits, "InitalDir"
// the folder of the last file.
class CDumpSaveDlg : public kit::Dialog {
 public:
  static constexpr int kStart = 1129;
  static constexpr int kSave = 1130;
  static constexpr int kEnd = 1131;
  static constexpr int kProgress = 1132;
  static constexpr int kSaveTimer = 1;
  static constexpr const char* kFilter = "Dat File(*.DAT)|*.Dat|All Files(*.*)|*.*||";

  explicit CDumpSaveDlg(CScanner& scanner, QWidget* owner = nullptr);

  bool IsSaving() const { return job_.IsRunning() || IsPumping(kSaveTimer); }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Save();
  void SaveEnded();
  void Remember();
  void SetBusy(bool busy);

  CScanner& scanner_;
  CVxeArchiveString startAddress_;
  CVxeArchiveString endAddress_;
  CVxeArchiveString initialDir_;
  MemoryRange range_;
  std::string path_;
  WorkerJob job_;
};
