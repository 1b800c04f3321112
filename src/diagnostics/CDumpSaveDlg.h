#pragma once

#include "app/CVxeArchiveString.h"
#include "kit/Dialog.h"

class CScanner;

// The "Restore" window: copies the scanner's memory from a start address up
// to (not including) an end address into a binary file, proposing the name
// "<start>_<end>.dat". The file appears only when every byte was read; a
// failed read or a file that cannot be written is reported and leaves no
// file. Settings (section "Restore"): "StartAddress" and "EndAddress" as
// eight hexadecimal digits, "InitalDir" the folder of the last file.
class CDumpSaveDlg : public kit::Dialog {
 public:
  static constexpr int kStart = 1129;
  static constexpr int kSave = 1130;
  static constexpr int kEnd = 1131;
  static constexpr const char* kFilter = "Dat File(*.DAT)|*.Dat|All Files(*.*)|*.*||";

  explicit CDumpSaveDlg(CScanner& scanner, QWidget* owner = nullptr);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  void Save();

  CScanner& scanner_;
  CVxeArchiveString startAddress_;
  CVxeArchiveString endAddress_;
  CVxeArchiveString initialDir_;
};
