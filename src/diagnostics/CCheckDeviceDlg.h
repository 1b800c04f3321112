#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/Dialog.h"

class CScanner;
class QKeyEvent;

// The "Check Device" window: the scanner's firmware modules with their
// versions (each also written to the log), and its serial number, which the
// engineer may set. Three buttons for the imprinter stay hidden until an
// engineer's build shows them.
class CCheckDeviceDlg : public kit::Dialog {
 public:
  static constexpr int kClose = 8;
  static constexpr int kImprinterCheck = 1115;
  static constexpr int kCartridge = 1120;
  static constexpr int kModuleList = 1124;
  static constexpr int kImprinterFlush = 1144;
  static constexpr int kSerialNumber = 1320;
  static constexpr int kSetSerial = 1321;
  // Module indices read at most (0 to 99).
  static constexpr int kMaxModules = 100;

  using Module = std::pair<std::string, std::string>;  // name, version

  explicit CCheckDeviceDlg(CScanner& scanner, QWidget* owner = nullptr);

  const std::vector<Module>& Modules() const { return modules_; }
  // The text of one cell of the module list (column 0 name, 1 version).
  std::string ModuleCell(int row, int column) const;
  int ModuleRows() const;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ReadModules();
  void ReadSerialNumber();
  void SetSerialNumber();
  // Runs a scanner command; its error is shown with the operator text.
  template <class Command>
  void Run(Command&& command);

  CScanner& scanner_;
  std::vector<Module> modules_;
};
