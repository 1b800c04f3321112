#pragma once

#include <memory>

#include "kit/Dialog.h"
#include "scanner/CScannerCfg.h"

class CScanner;
class CScannerCfgArray;
class CScannerCfgValueDlg;

// The "Scanner Configration" window: the configuration values of the
// scanner's double-feed detection and sensor ranges, chosen from a list and
// edited in one of two panels placed over the editor frame. "&Set" carries
// the cancel id, so Escape writes the chosen item and the window stays.
//
// An item is written only after it was read successfully, and an entry
// that is not exactly a value of the item's size is refused with a message
// and nothing is sent.
class CScannerCfgDlg : public kit::Dialog {
 public:
  static constexpr int kItemList = 1234;
  static constexpr int kEditorFrame = 1243;
  static constexpr int kSet = kit::IDCANCEL;
  static constexpr int kGet = 3;
  static constexpr int kStatus = 1020;
  static constexpr int kClose = 8;

  explicit CScannerCfgDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CScannerCfgDlg() override;

  CScannerCfgValueDlg& ValueEditor() { return *valueEditor_; }
  CScannerCfgArray& ByteEditor() { return *byteEditor_; }
  const CScannerCfgList& Items() const { return items_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  CScannerCfg* SelectedItem();
  void ShowItem(bool readFirst);
  void SetItem();
  void ShowError(const std::string& text);

  CScanner& scanner_;
  CScannerCfgList items_;
  std::unique_ptr<CScannerCfgValueDlg> valueEditor_;
  std::unique_ptr<CScannerCfgArray> byteEditor_;
};
