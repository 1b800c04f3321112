// The "Scanner Configration" window and its two editor panels on the
// virtual scanner.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/Localisation.h"
#include "kit/testing/GTestKit.h"
#include "maintenance/CScannerCfgArray.h"
#include "maintenance/CScannerCfgDlg.h"
#include "maintenance/CScannerCfgValueDlg.h"
#include "maintenance/MaintenanceBench.h"

namespace {

using Dlg = CScannerCfgDlg;
using Value = CScannerCfgValueDlg;
using kit::testing::Choose;
using kit::testing::Click;
using kit::testing::PressKey;
using kit::testing::RunModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;
using maintenancetest::MaintenanceWindow;

constexpr int kSrSlice = 0;     // first in the list: read 9Eh, write A8h
constexpr int kDfdCurDac = 10;  // last: read 50h, write 51h, one byte

// Fixture that reads and writes an item's raw bytes directly through vendor data 0x80 with the
// item's read or write parameter, apart from the window.
class ScannerCfgWindow : public MaintenanceWindow {
 protected:
  // Reads `size` bytes with the item's read parameter, to check what a write left on the scanner.
  std::vector<std::uint8_t> Stored(std::uint32_t readParameter, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    Scanner().ReadVendorData(0x80, readParameter, bytes.data(), size);
    return bytes;
  }
  void Store(std::uint32_t writeParameter, std::vector<std::uint8_t> bytes) {
    Scanner().WriteVendorData(0x80, writeParameter, bytes.data(), bytes.size());
  }
};

// The first item is selected at opening and shown in the value editor, with the byte editor
// hidden. Stored 01 2C is 12C in hex and 300 in decimal; Dec and Hex change only how the value is
// shown.
TEST_F(ScannerCfgWindow, ShowsTheFirstItemInHexAndDecimalWithItsStatusLine) {
  Store(0xA8, {0x01, 0x2C});
  Dlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_EQ(d.GetCount(Dlg::kItemList), 11);
    EXPECT_EQ(d.GetText(Dlg::kItemList), "SR_SLICE");
    Value& editor = window.ValueEditor();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(window.ByteEditor().isVisible());
    EXPECT_EQ(editor.GetText(Value::kValueEdit), "12C");
    EXPECT_EQ(d.GetText(Dlg::kStatus), "SR_SLICE : 01 2C ");
    Click(editor, Value::kDec);
    EXPECT_EQ(editor.GetText(Value::kValueEdit), "300");
    Click(editor, Value::kHex);
    EXPECT_EQ(editor.GetText(Value::kValueEdit), "12C");
    Click(d, Dlg::kClose);
  });
}

// Each typed text gets one Illegal Value message. 1G is no hex number, 70000 is beyond the two
// bytes of SR_SLICE, -1 is negative and the empty text is no number. The stored 00 05 must stay.
TEST_F(ScannerCfgWindow, EntriesThatWouldBeWrittenAsAnotherValueAreRefused) {
  struct Case {
    bool hex;
    const char* typed;
  };
  const Case cases[] = {{true, "1G"}, {false, "70000"}, {false, "-1"}, {true, ""}};
  for (const Case& c : cases) {
    Store(0xA8, {0x00, 0x05});
    TestPrompter prompter;
    prompter.ExpectMessage(LocText("Illegal Value"));
    Dlg window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      Value& editor = window.ValueEditor();
      Click(editor, c.hex ? Value::kHex : Value::kDec);
      TypeText(editor, Value::kValueEdit, c.typed);
      Click(d, Dlg::kSet);
      Click(d, Dlg::kClose);
    });
    EXPECT_EQ(Stored(0x9E, 2), (std::vector<std::uint8_t>{0x00, 0x05})) << c.typed;
  }
}

// Set writes hex 1f4 as the bytes 01 F4 and refills the edit in upper case. Escape writes too: 200
// decimal is C8, the one byte of DFD_CUR_DAC.
TEST_F(ScannerCfgWindow, SetWritesTheTypedValueAndEscapeDoesTooWithoutClosing) {
  Dlg window(Scanner());
  const int result = RunModal(window, [&](kit::Dialog& d) {
    Value& editor = window.ValueEditor();
    TypeText(editor, Value::kValueEdit, "1f4");
    Click(d, Dlg::kSet);
    EXPECT_EQ(editor.GetText(Value::kValueEdit), "1F4");
    EXPECT_EQ(d.GetText(Dlg::kStatus), "SR_SLICE : 01 F4 ");

    Choose(d, Dlg::kItemList, kDfdCurDac);
    EXPECT_EQ(d.GetText(Dlg::kItemList), "DFD_CUR_DAC");
    Click(editor, Value::kDec);
    TypeText(editor, Value::kValueEdit, "200");
    PressKey(d, Qt::Key_Escape);
    EXPECT_FALSE(d.IsEnded()) << "Escape writes; it does not close";
    EXPECT_EQ(d.GetText(Dlg::kStatus), "DFD_CUR_DAC : C8 ");
    Click(d, Dlg::kClose);
  });
  // The window ends only through Close, and its result is the Close button's id.
  EXPECT_EQ(result, Dlg::kClose);
  EXPECT_EQ(Stored(0x9E, 2), (std::vector<std::uint8_t>{0x01, 0xF4}));
  EXPECT_EQ(Stored(0x50, 1), (std::vector<std::uint8_t>{0xC8}));
}

// Items are read when the window opens. A value changed afterwards shows only after Get reads item
// 1 again, so selecting an item does not read it.
TEST_F(ScannerCfgWindow, GetReadsAgainAndSelectingOnlyShowsWhatWasRead) {
  Store(0xA9, {0x00, 0x10});
  Dlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Store(0xA9, {0x00, 0x20});
    Choose(d, Dlg::kItemList, 1);
    EXPECT_EQ(d.GetText(Dlg::kStatus), "SR_TARGET : 00 10 ");
    Click(d, Dlg::kGet);
    EXPECT_EQ(d.GetText(Dlg::kStatus), "SR_TARGET : 00 20 ");
    Click(d, Dlg::kClose);
  });
}

// With a count of one, the fault fails only the first read, SR_SLICE's. Set is disabled while
// SR_SLICE is selected and enabled for item 1, which was read. Once Get has read SR_SLICE, Set is
// enabled for it as well.
TEST_F(ScannerCfgWindow, AnItemThatCouldNotBeReadIsNotWritten) {
  Store(0xA8, {0x00, 0x33});
  Fail(maintenancetest::kVendor, 0x80);
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  Dlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_FALSE(d.IsEnabled(Dlg::kSet)) << "SR_SLICE was not read";
    Choose(d, Dlg::kItemList, 1);
    EXPECT_TRUE(d.IsEnabled(Dlg::kSet));
    Choose(d, Dlg::kItemList, kSrSlice);
    Click(d, Dlg::kGet);
    EXPECT_TRUE(d.IsEnabled(Dlg::kSet));
    EXPECT_EQ(d.GetText(Dlg::kStatus), "SR_SLICE : 00 33 ");
    Click(d, Dlg::kClose);
  });
  EXPECT_EQ(prompter.MessageTexts().size(), 1u);
}

// The fixed list never chooses the byte editor; items of that kind use it.
TEST(ScannerCfgByteEditor, ShowsOneEditPerByteAndRefusesWhatIsNoByte) {
  CScannerCfgArray panel;
  panel.Initialise();
  // Three bytes enable the first three of the eight edits; the rest stay disabled and empty.
  panel.ShowBytes({0x01, 0xA2, 0x03});
  for (int i = 0; i < 8; ++i) {
    const int id = CScannerCfgArray::kFirstByteEdit + i;
    EXPECT_EQ(panel.IsEnabled(id), i < 3) << i;
  }
  EXPECT_EQ(panel.GetText(CScannerCfgArray::kFirstByteEdit + 1), "A2");
  EXPECT_EQ(panel.GetText(CScannerCfgArray::kFirstByteEdit + 3), "");

  panel.SetText(CScannerCfgArray::kFirstByteEdit + 2, "ff");
  // EditedBytes(n) parses only the first n edits, and ff is accepted in hex.
  EXPECT_EQ(panel.EditedBytes(3), (std::optional<std::vector<std::uint8_t>>{{0x01, 0xA2, 0xFF}}));
  EXPECT_EQ(panel.EditedBytes(2), (std::optional<std::vector<std::uint8_t>>{{0x01, 0xA2}}));

  // Setting the checks and then sending the Dec command acts as a click on Dec, which shows the
  // bytes in decimal: A2 becomes 162.
  panel.SetCheck(CScannerCfgArray::kHex, 0);
  panel.SetCheck(CScannerCfgArray::kDec, 1);
  panel.SendCommand(CScannerCfgArray::kDec);
  EXPECT_EQ(panel.GetText(CScannerCfgArray::kFirstByteEdit + 1), "162");
  // In decimal 256 is beyond a byte and 1G is no number, so the whole result is refused, while 7
  // gives 0x07.
  panel.SetText(CScannerCfgArray::kFirstByteEdit, "256");
  EXPECT_EQ(panel.EditedBytes(3), std::nullopt);
  panel.SetText(CScannerCfgArray::kFirstByteEdit, "1G");
  EXPECT_EQ(panel.EditedBytes(3), std::nullopt);
  panel.SetText(CScannerCfgArray::kFirstByteEdit, "7");
  EXPECT_EQ(panel.EditedBytes(3), (std::optional<std::vector<std::uint8_t>>{{0x07, 0xA2, 0xFF}}));
  panel.Destroy();
}

}  // namespace
