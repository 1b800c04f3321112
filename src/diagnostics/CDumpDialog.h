#pragma once

#include <QSize>

#include "base/CVxeArchiveLong.h"
#include "base/CVxeArchiveString.h"
#include "kit/Dialog.h"

class CScanner;

// The "Memory Dump" window: reads a block of the scanner's memory at a
// hexadecimal address and shows it as a listing in a fixed-pitch font; its
// "&Save" button opens the Restore window. Resizing the window resizes the
// listing. Settings (section "DumpDialog"): "Dump Memory Size", the number
// of bytes read (not editable here), and "Start Address", the last address
// text loaded.
class CDumpDialog : public kit::Dialog {
 public:
  static constexpr int kLoad = 1064;
  static constexpr int kSave = 1065;
  static constexpr int kListing = 1066;
  static constexpr int kAddress = 1067;
  static constexpr int kClose = 1052;
  static constexpr const char* kSection = "DumpDialog";

  explicit CDumpDialog(CScanner& scanner, QWidget* owner = nullptr);

  // The number of bytes a Load reads.
  std::size_t DumpSize() const;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnSize(const QSize& client) override;
  void OnDestroy() override;

 private:
  void Load();

  CScanner& scanner_;
  CVxeArchiveLong dumpSize_;
  CVxeArchiveString startAddress_;
  QSize clientSize_;
};
