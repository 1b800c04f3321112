// The Hardware window offscreen on the virtual scanner: the nine access rows,
// their strict hexadecimal input, the remembered addresses.
#include <string>

#include "diagnostics/CHardwareDlg.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;

// References into the window's static row table. Each row carries the control ids of its address,
// value, read and write.
const CHardwareDlg::Row& kByte = CHardwareDlg::kRows[0];
const CHardwareDlg::Row& kWord = CHardwareDlg::kRows[1];
const CHardwareDlg::Row& kDword = CHardwareDlg::kRows[5];

class HardwareWindow : public diagtest::DiagnosticsWindow {};

// Poked bytes are read back through each row. "ff", "1F" and "1f" show that hex input ignores
// case. An empty address reads address 0 (5Ah). A row shows its value with its full width of
// uppercase digits: 4 for a word, 8 for a dword, leading zeros kept.
TEST_F(HardwareWindow, ReadsShowTheValueInTheRowsWidth) {
  Poke(0x00, {0x5A});
  Poke(0x1F, {0xC3});
  Poke(0xFF, {0xAB});
  Poke(0x00300000, {0x12, 0x34});
  Poke(0x00300010, {0x00, 0x00, 0x00, 0x00});
  Poke(0x00300020, {0xDE, 0xAD, 0xBE, 0xEF});
  struct Case {
    const CHardwareDlg::Row& row;
    const char* address;
    const char* shown;
  };
  const Case cases[] = {
      {kByte, "ff", "AB"},
      {kByte, "1F", "C3"},
      {kByte, "1f", "C3"},
      {kByte, "", "5A"},
      {kWord, "300000", "1234"},
      {CHardwareDlg::kRows[4], "300000", "1234"},
      {kDword, "300010", "00000000"},
      {CHardwareDlg::kRows[8], "00300020", "DEADBEEF"},
  };
  // Each case empties the value box before reading, so the expected text must come from this read.
  TestPrompter prompter;  // no message box for any of them
  CHardwareDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    for (const Case& c : cases) {
      TypeText(d, c.row.address, c.address);
      TypeText(d, c.row.value, "");
      Click(d, c.row.read);
      EXPECT_EQ(d.GetText(c.row.value), c.shown) << "address \"" << c.address << "\" row " << c.row.address;
    }
    Click(d, kit::IDCANCEL);
  });
}

// A write keeps only as many low bits of the value as the row is wide. Byte "1234" writes 34h,
// word "abcdef" writes CDh EFh, and dword "1" writes 00 00 00 01, high byte first, over the 77h
// poked at 300104h. The value box keeps the typed text.
TEST_F(HardwareWindow, WritesTheLowBitsOfTheValueAndKeepsItsText) {
  Poke(0x00300100, {0x00, 0x00, 0x00, 0x00, 0x77});
  TestPrompter prompter;
  CHardwareDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, kByte.address, "300100");
    TypeText(d, kByte.value, "1234");
    Click(d, kByte.write);
    EXPECT_EQ(d.GetText(kByte.value), "1234");
    EXPECT_EQ(Peek(0x00300100, 2), (std::vector<std::uint8_t>{0x34, 0x00})) << "one byte, 34h";

    TypeText(d, kWord.address, "300102");
    TypeText(d, kWord.value, "abcdef");
    Click(d, kWord.write);
    TypeText(d, kDword.address, "300104");
    TypeText(d, kDword.value, "1");
    Click(d, kDword.write);
    Click(d, kit::IDCANCEL);
  });
  EXPECT_EQ(Peek(0x00300100, 8), (std::vector<std::uint8_t>{0x34, 0x00, 0xCD, 0xEF, 0x00, 0x00, 0x00, 0x01}));
}

// The four address texts and then the value "12G4" are each refused with "Invalid param". The
// value box keeps "BEEF" every time.
TEST_F(HardwareWindow, InvalidHexadecimalSendsNothing) {
  // A command that reached the scanner would use up this fault and show its text.
  Device().FailNextCommand(sim::sense::kHardwareError);
  TestPrompter prompter;
  const char* const invalid[] = {"0x10", "10h", "1 0", "-1"};
  for (std::size_t i = 0; i < std::size(invalid); ++i) {
    prompter.ExpectMessage("Invalid param");
  }
  prompter.ExpectMessage("Invalid param");  // a bad value in a valid row
  CHardwareDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    d.SetText(kWord.value, "BEEF");
    for (const char* text : invalid) {
      TypeText(d, kWord.address, text);
      Click(d, kWord.read);
      EXPECT_EQ(d.GetText(kWord.value), "BEEF") << text;
    }
    TypeText(d, kWord.address, "10");
    TypeText(d, kWord.value, "12G4");
    Click(d, kWord.write);
    Click(d, kit::IDCANCEL);
  });
  // The one armed error is still queued, so none of the five clicks reached the scanner.
  EXPECT_EQ(ArmedFaults(), 1u) << "no command was sent";
}

// The armed error matches the read command only. Its message is not the input-validation text, and
// the value box keeps "previous".
TEST_F(HardwareWindow, ACommandErrorIsShownAndTheValueKeepsItsText) {
  Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0x3B, std::nullopt});
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  CHardwareDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, kDword.address, "300000");
    d.SetText(kDword.value, "previous");
    Click(d, kDword.read);
    EXPECT_EQ(d.GetText(kDword.value), "previous");
    EXPECT_FALSE(d.IsEnded()) << "the window stays open";
    Click(d, kit::IDCANCEL);
  });
  ASSERT_EQ(prompter.MessageTexts().size(), 1u);
  EXPECT_NE(prompter.MessageTexts()[0], "Invalid param");
  EXPECT_FALSE(prompter.MessageTexts()[0].empty());
}

// Cancel runs first and must leave "1000" for the OK pass to find again. OK writes only the
// address texts that changed; the DWORD(4) row is never typed in, so it stays unwritten. Value
// boxes always open empty.
TEST_F(HardwareWindow, OkRemembersTheAddressesAndCloseDoesNot) {
  SetSetting("Hardware", "Address WORD(3)", "1000");
  for (const int button : {kit::IDCANCEL, kit::IDOK}) {
    CHardwareDlg window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.GetText(CHardwareDlg::kRows[3].address), "1000");
      EXPECT_EQ(d.GetText(CHardwareDlg::kRows[3].value), "");
      TypeText(d, CHardwareDlg::kRows[3].address, "2000");
      TypeText(d, kByte.address, "ff");
      Click(d, button);
    });
    const bool saved = button == kit::IDOK;
    EXPECT_EQ(Setting("Hardware", "Address WORD(3)"), saved ? "2000" : "1000");
    EXPECT_EQ(Setting("Hardware", "Address BYTE(0)"), saved ? "ff" : "<none>");
    EXPECT_EQ(Setting("Hardware", "Address DWORD(4)"), "<none>") << "unchanged texts are not written";
  }
}

// The dump window opens modally inside the click, so its script is queued first and closes it.
TEST_F(HardwareWindow, MemoryOpensTheDumpWindow) {
  std::string caption;
  kit::testing::ScriptNextModal([&](kit::Dialog& dump) {
    caption = dump.GetCaption();
    dump.EndDialog(kit::IDCANCEL);
  });
  CHardwareDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, CHardwareDlg::kMemory);
    Click(d, kit::IDCANCEL);
  });
  EXPECT_EQ(caption, "Memory Dump");
}

// Rendered without RunModal, so it is destroyed by hand afterwards.
TEST_F(HardwareWindow, RendersForTheReadme) {
  CHardwareDlg window(Scanner());
  EXPECT_TRUE(
      kit::RenderToPng(window, (diagtest::ScreenshotFolder() / "hardware-window.png").string(), {.frame = true}));
  window.Destroy();
}

}  // namespace
