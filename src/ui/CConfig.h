#pragma once

#include <string>
#include <vector>

#include "kit/Dialog.h"

class CScanner;

// The "Config" window, shown while no scanner can be opened: "&Rescan" asks
// the transport to look for devices again and closes the window with IDOK
// when that worked; closing it any other way gives up.
class CConfig : public kit::Dialog {
 public:
  static constexpr int kMessageId = 1000;
  static constexpr int kRescanId = 1001;

  CConfig(CScanner& scanner, std::vector<std::string> candidates, QWidget* owner = nullptr);

  // The device names start-up offers.
  const std::vector<std::string>& Candidates() const { return candidates_; }

 protected:
  void OnCommand(int id, kit::Notify code) override;

 private:
  CScanner& scanner_;
  std::vector<std::string> candidates_;
};

// Opens the scanner from the candidate names (appended to the scanner's own
// list; the still-image transport first, then the pass-through transport).
// While that fails the "Config" window offers "Rescan". Returns 1 when the
// scanner is open, 0 when the operator gave up.
int ConnectWithRescan(CScanner& scanner, const std::vector<std::string>& candidates, QWidget* owner = nullptr);
