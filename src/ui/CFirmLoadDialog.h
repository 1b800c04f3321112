#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "firmware/CFirmLoadProgress.h"
#include "firmware/CFirmLoader.h"
#include "firmware/FirmwareScanner.h"
#include "kit/Dialog.h"

class CScanner;

// The "Firm Load" window: asks for an S-record file, puts the scanner into
// its boot program and loads the file block by block with erase, write and
// compare, showing both phases on a progress bar each. It has no buttons and
// closes itself when the load is over: OK after a load whose every block was
// written and compared (then it tells the blocks and bytes, and the revision
// the scanner restarted with or that it waits in its boot program), Cancel
// after a failure (its message shown first). A load in progress cannot be
// cancelled.
//
// Before the first erase the blocks to be erased are copied into a backup
// (SetBackupDirectory; on the application's scanner object the user's data
// folder); a load whose backup cannot be written does not start. ADMIN may
// also choose such a backup (.bin) instead of an S-record file: after a
// confirmation it is written back with compare ("Restore"), also into a
// scanner left in its boot program.
//
// Settings (section "Firm Load"): "AutoReset" mirrors the "&Auto Reset"
// check box, which only the ADMIN level sees; "LastFile" is the file
// offered next time.
class CFirmLoadDialog : public kit::Dialog {
 public:
  static constexpr int kAutoResetBox = 1002;
  static constexpr int kWriteBar = 1041;
  static constexpr int kWriteCounter = 1042;
  static constexpr int kLoadingStatus = 1043;
  static constexpr int kCompareStatus = 1044;
  static constexpr int kCompareCounter = 1045;
  static constexpr int kCompareBar = 1046;
  static constexpr int kTimeText = 1047;  // elapsed time and the estimate of the time left
  static constexpr int kWarning = 1048;   // shown while the flash is being changed
  static constexpr int kPollTimer = 0;    // pumps the loader's queue
  static constexpr int kClockTimer = 1;   // keeps the time moving between messages

  // Returns the scanner to its main program after a successful load and
  // waits until it can be opened again (the device-arrival window). Gives
  // the firmware revision the scanner came back with, nothing when it did
  // not come back. May throw the CCmdError of the restart command.
  using AutoReset = std::function<std::optional<std::string>()>;

  // `userLevel` as the start-up derived it (app/AccessCodeLevel.h).
  CFirmLoadDialog(firmware::Scanner& scanner, int userLevel, AutoReset autoReset = {}, QWidget* owner = nullptr);
  // On the application's scanner object; the automatic reset runs the
  // device-arrival window over it.
  CFirmLoadDialog(CScanner& scanner, int userLevel, QWidget* owner = nullptr);
  ~CFirmLoadDialog() override;

  // Where backups are kept; empty: no backup.
  void SetBackupDirectory(std::filesystem::path directory) { backupDirectory_ = std::move(directory); }

  const std::string& FilePath() const { return filePath_; }
  // Whether this opening restores a backup rather than loading a file.
  bool IsRestore() const { return restore_; }
  // The load of this opening; null before it started.
  const CFirmLoader* Loader() const { return loader_.get(); }
  bool IsLoading() const { return IsBusy(); }

 protected:
  void OnInitDialog() override;
  void OnDestroy() override;
  void OnTimer(int timerId) override;

 private:
  void Declare();
  bool StartRestore();
  void ShowProgress(const CMessage& message);
  void FinishLoad();

  std::unique_ptr<firmware::Scanner> ownedAccess_;
  firmware::Scanner& scanner_;
  int userLevel_;
  AutoReset autoReset_;

  CVxeArchiveLong autoResetSetting_;
  CVxeArchiveString lastFileSetting_;
  std::string filePath_;
  std::filesystem::path backupDirectory_;
  bool restore_ = false;

  std::unique_ptr<CFirmLoader> loader_;
  CFirmLoadProgress progress_;
};
