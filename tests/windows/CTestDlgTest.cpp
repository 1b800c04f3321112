// The Test window offscreen on the virtual scanner: the serial number, the
// power LED switch, ReadBuffer, DFD &Wave and the "&Test" reconnection.
// Also its screenshot for the README.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "adjust/TestBench.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"
#include "support/DocsPictures.h"
#include "support/TempDir.h"
#include "testscan/CTestDlg.h"
#include "ui/CWaitDialog.h"
#include "windows/ShellTestBench.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;
using kit::testing::WaitUntil;

// SetUp clears the static power-LED switch because that switch outlives any CTestDlg, as
// BlinkPowerLedTogglesAndTheSwitchOutlivesTheWindow shows. Each test therefore starts with it off.
class TestWindow : public ::testing::Test {
 protected:
  TestWindow() : bench_(std::chrono::milliseconds{0}) {}
  void SetUp() override {
    ASSERT_EQ(bench_.Connect(), 1);
    CTestDlg::ResetPowerLedBlinking();
  }

  // Reads the raw bytes of the serial field from the service page, trailing NULs included, so a
  // test can check what was stored rather than what the edit box shows. The expectations below
  // compare against 16 bytes: 15 characters plus a NUL, or 16 NULs.
  std::string SerialField() {
    const CServiceData page = bench_.Scanner().ReadServiceData();
    std::string bytes;
    for (std::size_t i = 0; i < CScanner::kSerialNumberField; ++i) {
      bytes.push_back(static_cast<char>(page.GetByte(CScanner::kSerialNumberOffset + i)));
    }
    return bytes;
  }

  shelltest::VirtualBench bench_;
};

// Twenty characters are typed but only the first 15 are stored, followed by a NUL. Setting an
// empty text later zeroes the whole field.
TEST_F(TestWindow, SetKeepsFifteenCharactersAndGetShowsThem) {
  TestPrompter prompter;
  bench_.Scanner().SetSerialNumber("DM000001");
  CTestDlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CTestDlg::kSerialEdit), "DM000001") << "read when the window opens";
    TypeText(d, CTestDlg::kSerialEdit, "ABCDEFGHIJKLMNOPQRST");
    Click(d, CTestDlg::kSetSerial);
    EXPECT_EQ(SerialField(), std::string("ABCDEFGHIJKLMNO") + '\0');
    // The edit box is emptied first, so the text that Get puts back can only come from the
    // scanner.
    TypeText(d, CTestDlg::kSerialEdit, "");
    Click(d, CTestDlg::kGetSerial);
    EXPECT_EQ(d.GetText(CTestDlg::kSerialEdit), "ABCDEFGHIJKLMNO");
    TypeText(d, CTestDlg::kSerialEdit, "");
    Click(d, CTestDlg::kSetSerial);
    EXPECT_EQ(SerialField(), std::string(16, '\0'));
    Click(d, CTestDlg::kClose);
  });
}

// Three clicks leave blinking on. The static switch still reads true after the window is gone, so
// the first click in a new window turns blinking off instead of on.
TEST_F(TestWindow, BlinkPowerLedTogglesAndTheSwitchOutlivesTheWindow) {
  TestPrompter prompter;
  {
    CTestDlg window(bench_.Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      Click(d, CTestDlg::kBlinkPowerLed);
      EXPECT_TRUE(bench_.Device().GetStatus().mechanics.powerLedBlinking);
      Click(d, CTestDlg::kBlinkPowerLed);
      EXPECT_FALSE(bench_.Device().GetStatus().mechanics.powerLedBlinking);
      Click(d, CTestDlg::kBlinkPowerLed);
      Click(d, CTestDlg::kClose);
    });
  }
  EXPECT_TRUE(CTestDlg::PowerLedBlinking());
  CTestDlg again(bench_.Scanner());
  RunModal(again, [&](kit::Dialog& d) {
    Click(d, CTestDlg::kBlinkPowerLed);
    EXPECT_FALSE(bench_.Device().GetStatus().mechanics.powerLedBlinking) << "the second opening switches it off";
    Click(d, CTestDlg::kClose);
  });
}

TEST_F(TestWindow, ReadBufferShowsTheTimeWithSizeAndCountInTheCaption) {
  TestPrompter prompter;
  // One Ok reply for each of the four ReadBuffer message boxes; the test checks that exactly four
  // were asked.
  prompter.Reply(kit::Answer::Ok).Reply(kit::Answer::Ok).Reply(kit::Answer::Ok).Reply(kit::Answer::Ok);
  CTestDlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, CTestDlg::kSizeEdit, "1024");
    // A count of 0 sends no reads, so the elapsed time shows as "0 [msec]".
    TypeText(d, CTestDlg::kCountEdit, "0");
    Click(d, CTestDlg::kReadBuffer);
    TypeText(d, CTestDlg::kCountEdit, "8");
    Click(d, CTestDlg::kReadBuffer);
    TypeText(d, CTestDlg::kSizeEdit, "0");
    Click(d, CTestDlg::kReadBuffer);
    // 2097153 is 2 × 1048576 + 1, one byte past 2 MiB. The message names this size.
    TypeText(d, CTestDlg::kSizeEdit, "2097153");
    Click(d, CTestDlg::kReadBuffer);
    Click(d, CTestDlg::kClose);
  });
  const std::vector<kit::testing::AskedPrompt> asked = prompter.Asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].message.title, "ReadBuffer 1024[Bytes] x 0");
  EXPECT_EQ(asked[0].message.text, "0 [msec]");
  EXPECT_EQ(asked[1].message.title, "ReadBuffer 1024[Bytes] x 8");
  EXPECT_NE(asked[1].message.text.find(" [msec]"), std::string::npos);
  // A size of 0 still gets a normal caption. The text is streamed on failure so it can be seen.
  EXPECT_EQ(asked[2].message.title, "ReadBuffer 0[Bytes] x 8") << asked[2].message.text;
  EXPECT_NE(asked[3].message.text.find("2097153 bytes"), std::string::npos) << "refused before anything is sent";
}

TEST_F(TestWindow, TestUnitReadyAndInquiryFillTheirFields) {
  TestPrompter prompter;
  CTestDlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, CTestDlg::kTestUnitReady);
    EXPECT_EQ(d.GetText(CTestDlg::kReadyText), "OK");
    Click(d, CTestDlg::kInquiry);
    EXPECT_EQ(d.GetText(CTestDlg::kInquiryText), bench_.Scanner().GetInquiryIdentity());
    // The inquiry field shows the scanner's identity string as it is, 28 characters long.
    EXPECT_EQ(d.GetText(CTestDlg::kInquiryText).size(), 28u);
    Click(d, CTestDlg::kClose);
  });
}

// The file is first filled with 3000 'x' bytes, so a write that only overwrote the start would
// leave it 3000 long. The second choice points into a directory that does not exist; its "Cannot
// write the file" box is the one answered by Reply(Ok).
TEST_F(TestWindow, DfdWaveWritesExactlyTheWaveform) {
  testsupport::TempDir dir;
  const std::filesystem::path file = dir.Path() / "wave.dat";
  std::ofstream(file, std::ios::binary) << std::string(3000, 'x');
  TestPrompter prompter;
  prompter.ChooseFile(file.string());
  prompter.ChooseFile((dir.Path() / "missing" / "wave.dat").string());
  prompter.Reply(kit::Answer::Ok);
  CTestDlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, CTestDlg::kDfdWave);
    Click(d, CTestDlg::kDfdWave);
    Click(d, CTestDlg::kClose);
  });
  std::ifstream in(file, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written.size(), 1024u) << "no bytes of the old file are left behind";
  // Content other than 1024 'x' bytes shows that the data came from the scanner and is not a
  // cut-down copy of the old file.
  EXPECT_NE(written, std::string(1024, 'x'));
  const std::vector<std::string> texts = prompter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Cannot write the file"), std::string::npos) << texts[0];
  // Asked()[0] is the first file dialog, so this checks the filter the DFD Wave button offers.
  EXPECT_EQ(prompter.Asked()[0].file.filter, "Dat File(*.dat)|*.dat|All Files(*.*)|*.*||");
}

// Reconnection runs behind a modal wait window, so that window's script is queued before the
// click. Attempts count down from 9 (see ConnectWithRetries below), so the field must read 9 or
// less.
TEST_F(TestWindow, TestReconnectsBehindTheWaitWindow) {
  TestPrompter prompter;
  CTestDlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    ScriptNextModal([](kit::Dialog& wait) {
      EXPECT_TRUE(WaitUntil([&] { return wait.IsEnded(); }, 20000)) << "the wait window did not close";
    });
    Click(d, CTestDlg::kTest);
    // Lets queued UI updates reach the attempts field before it is read.
    kit::testing::ProcessEvents();
    const std::string left = d.GetText(CTestDlg::kAttemptsLeft);
    EXPECT_FALSE(left.empty());
    EXPECT_LE(std::stoi(left), 9);
    Click(d, CTestDlg::kClose);
  });
  EXPECT_NO_THROW(bench_.Scanner().TestUnitReady()) << "connected again";
}

TEST_F(TestWindow, BootRestartsIntoTheBootProgramAndUnloadConnectsAgain) {
  // The 4 s wait must outlast the virtual scanner's restart, which takes
  // real time.
  platform::Clock::SetTimeScale(0.05);
  // Restore's destructor sets the time scale back to 0.0 when the test body ends, even after a
  // failed ASSERT, so the faster clock does not leak into other tests.
  struct Restore {
    ~Restore() { platform::Clock::SetTimeScale(0.0); }
  } restore;
  TestPrompter prompter;
  prompter.ExpectMessage("Unloaded");
  CTestDlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    ScriptNextModal([](kit::Dialog& wait) {
      EXPECT_EQ(wait.GetText(CWaitDialog::kTextId), "Wait...");
      EXPECT_TRUE(WaitUntil([&] { return wait.IsEnded(); }, 20000));
    });
    // The wait window checked by the script above belongs to Boot4. After it ends, the scanner is
    // connected in boot mode.
    Click(d, CTestDlg::kBoot4);
    EXPECT_TRUE(bench_.Scanner().IsBootMode()) << "connected to the boot program";
    Click(d, CTestDlg::kUnload);
    EXPECT_NO_THROW(bench_.Scanner().TestUnitReady());
    Click(d, CTestDlg::kClose);
  });
  // Unloading brings the main program back, and "Unloaded" is the only message shown during the
  // whole test.
  EXPECT_EQ(prompter.MessageTexts(), std::vector<std::string>{"Unloaded"});
}

// The first attempt throws, the second returns 0 and the third returns 1. The progress callback
// gets 9, 8 and 7, one value per attempt, so a thrown attempt is swallowed and still counted.
TEST(TestWindowReconnect, AScannerThatAnswersOnTheThirdAttemptShowsNineEightSeven) {
  std::vector<int> shown;
  int attempts = 0;
  const bool connected = testbench::ConnectWithRetries(
      [&] {
        ++attempts;
        if (attempts == 1) {
          throw CCmdError(std::string("not yet"));
        }
        return attempts == 3 ? 1 : 0;
      },
      [&](int left) { shown.push_back(left); });
  EXPECT_TRUE(connected);
  EXPECT_EQ(shown, (std::vector<int>{9, 8, 7}));
}

// Ten attempts that all throw let the last CCmdError through. Ten that all return 0 end with false
// and no exception. An empty progress callback ({}) is accepted in both cases.
TEST(TestWindowReconnect, OnlyTheLastAttemptsErrorComesThrough) {
  int attempts = 0;
  EXPECT_THROW(testbench::ConnectWithRetries(
                   [&]() -> int {
                     ++attempts;
                     throw CCmdError(std::string("gone"));
                   },
                   {}),
               CCmdError);
  EXPECT_EQ(attempts, 10);
  EXPECT_FALSE(testbench::ConnectWithRetries([] { return 0; }, {})) << "ten quiet failures end quietly";
}

TEST(TestWindowReconnect, ReadBufferTexts) {
  EXPECT_EQ(testbench::ReadBufferText(0), "0 [msec]");
  EXPECT_EQ(testbench::ReadBufferText(1234), "1234 [msec]");
  // 0x100000000 is 4294967296, one past the largest 32-bit value, and it is shown as "Cannot
  // display".
  EXPECT_EQ(testbench::ReadBufferText(0x100000000ull), "Cannot display");
  EXPECT_EQ(testbench::ReadBufferCaption(1048576, 64), "ReadBuffer 1048576[Bytes] x 64");
}

// The fields are filled and both queries answered before rendering, so the picture shows a used
// window.
TEST_F(TestWindow, RendersForTheDocs) {
  TestPrompter prompter;
  bench_.Scanner().SetSerialNumber("DM000001");
  CTestDlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, CTestDlg::kSizeEdit, "1048576");
    TypeText(d, CTestDlg::kCountEdit, "64");
    Click(d, CTestDlg::kTestUnitReady);
    Click(d, CTestDlg::kInquiry);
    EXPECT_TRUE(kit::RenderToPng(d, testsupport::DocsPicturePath("test-window.png").string(), {.frame = true}));
    Click(d, CTestDlg::kClose);
  });
}

}  // namespace
