#pragma once

#include <array>
#include <string>

#include "base/CVxeArchiveString.h"
#include "kit/Dialog.h"

class CScanner;

// The "Hardware" window: reads and writes single bytes, words and double
// words of the scanner's memory and registers by hexadecimal address, one
// command per button, and opens the memory dump. The nine address texts are
// remembered (section "Hardware") when the window closes with OK.
class CHardwareDlg : public kit::Dialog {
 public:
  static constexpr int kMemory = 1089;

  // One access row: its width, its controls and the setting of its address.
  struct Row {
    int bits;
    int address;
    int read;
    int write;
    int value;
    const char* entry;
  };
  static constexpr std::array<Row, 9> kRows = {{
      {8, 1026, 1027, 1028, 1029, "Address BYTE(0)"},
      {16, 1030, 1031, 1032, 1033, "Address WORD(1)"},
      {16, 1050, 1051, 1052, 1053, "Address WORD(2)"},
      {16, 1054, 1055, 1056, 1057, "Address WORD(3)"},
      {16, 1058, 1059, 1060, 1061, "Address WORD(4)"},
      {32, 1034, 1035, 1036, 1037, "Address DWORD(1)"},
      {32, 1038, 1039, 1040, 1041, "Address DWORD(2)"},
      {32, 1042, 1043, 1044, 1045, "Address DWORD(3)"},
      {32, 1046, 1047, 1048, 1049, "Address DWORD(4)"},
  }};

  explicit CHardwareDlg(CScanner& scanner, QWidget* owner = nullptr);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnOK() override;

 private:
  void Read(const Row& row);
  void Write(const Row& row);
  void OpenMemoryDump();

  CScanner& scanner_;
  std::array<CVxeArchiveString, kRows.size()> addresses_;
};
