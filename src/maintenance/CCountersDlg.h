#pragma once

#include <cstddef>
#include <span>

#include "kit/Dialog.h"
#include "link/DataPages.h"

class CScanner;

// The "Counter" window: the usage counters of the service data page, each
// settable on its own or all at once, and the roller count with its reset
// after a roller replacement. The three replacement rows exist but stay
// hidden.
//
// Until the opening read succeeded nothing can be written: the window would
// otherwise write back counters it never saw. Every write is read back and
// the written rows show what the scanner holds.
class CCountersDlg : public kit::Dialog {
 public:
  static constexpr int kTotalEdit = 1253;
  static constexpr int kJam1Edit = 1140;
  static constexpr int kJam2Edit = 1141;
  static constexpr int kJam3Edit = 1142;
  static constexpr int kReplacement1Edit = 1144;
  static constexpr int kReplacement2Edit = 1145;
  static constexpr int kReplacement3Edit = 1146;
  static constexpr int kTotalSet = 1052;
  static constexpr int kJam1Set = 3;
  static constexpr int kJam2Set = 4;
  static constexpr int kJam3Set = 5;
  static constexpr int kReplacement1Set = 7;
  static constexpr int kReplacement2Set = 8;
  static constexpr int kReplacement3Set = 9;
  static constexpr int kSetAll = 6;
  static constexpr int kResetRoller = 10;
  static constexpr int kRollerCount = 1310;
  static constexpr int kClose = kit::IDCANCEL;
  static constexpr std::int64_t kSpinMaximum = 2147483647;

  struct Row {
    int edit;
    int spin;
    int button;
    std::size_t offset;
    const char* label;
    const char* buttonText;
    bool hidden;
  };

  explicit CCountersDlg(CScanner& scanner, QWidget* owner = nullptr);

  // Whether the counters shown came from the scanner.
  bool HasCounters() const { return haveCounters_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  void EnableWriting(bool enable);
  void ShowRows(const CServiceData& page, std::span<const Row> rows);
  void WriteRows(std::span<const Row> rows);
  void ResetRoller();

  CScanner& scanner_;
  bool haveCounters_ = false;
};
