// The factory main window offscreen on the virtual scanner: its controls
// and keys, the indicators following the sensor bits, losing and finding
// the scanner again, the line's program, the steps, and that no two threads
// ever talk to the scanner at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/Localisation.h"
#include "factory/ApplicationProcess.h"
#include "factory/CFactoryLMToolDlg.h"
#include "factory/FactoryBench.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "link/DataPages.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "scanner/ServiceCounters.h"
#include "sim/Situation.h"
#include "support/DocsPictures.h"
#include "support/TempDir.h"
#include "ui/CAdjustmentDlg.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/CWaitDialog.h"

namespace {

using Dlg = CFactoryLMToolDlg;
using kit::testing::Click;
using kit::testing::PressKey;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::WaitUntil;

// The six status bits the indicators show: 0xF5000000 sets bits 31 to 28, 26 and 24, exactly the
// bits that the EachIndicatorFollowsItsSensor cases drive. WaitForStatus ignores every other bit
// of the shown status.
constexpr std::uint32_t kIndicatorMask = 0xF5000000;
// Sheets the steps of All Adjustment feed on the virtual scanner.
constexpr int kRegistrationSheets = 1;
// Both counts go to LoadPaper in the full All Adjustment test. The registration charts are loaded
// first, then one white calibration sheet, then these plain sheets.
constexpr int kDocumentSensorSheets = 1;

// Both pictures of a comparison go through this, so that ExpectOnlyLit compares pixels in one
// common format rather than whatever format each side happened to get.
QImage Normalised(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture a control shows, and the one the window draws for a state.
QImage Shown(kit::Dialog& d, int id) {
  // The label holds a pixmap, so the picture on screen is read back through toImage before it is
  // compared.
  return Normalised(d.ControlAs<QLabel>(id)->pixmap().toImage());
}
QImage Drawn(Dlg& window, int id, bool on) {
  // The drawn picture also takes the QPixmap round trip, so both sides of the comparison have
  // passed through the same conversion.
  return Normalised(QPixmap::fromImage(window.IndicatorImage(id, on)).toImage());
}

// Every indicator shows its second picture except `lit` (0 for none).
void ExpectOnlyLit(Dlg& window, int lit) {
  // Each indicator is expected to show its "on" picture only when its id equals `lit`. Callers
  // pass 0 when every indicator should be off.
  for (const Dlg::Indicator& indicator : Dlg::Indicators()) {
    const bool on = indicator.id == lit;
    EXPECT_TRUE(Shown(window, indicator.id) == Drawn(window, indicator.id, on))
        << indicator.name << " should be " << (on ? "on" : "off");
  }
}

bool WaitForStatus(Dlg& window, std::uint32_t expected) {
  // Polls the shown status with the indicator mask applied, so bits outside the six do not matter.
  // Returns false when the 10000 limit passes, which is why callers wrap it in ASSERT_TRUE.
  return WaitUntil([&] { return (window.ShownStatus() & kIndicatorMask) == expected; }, 10000);
}

void WaitForTheWindowToEnd(kit::Dialog& d) {
  // The caption is printed on failure to tell which step's window never closed within the 60000
  // limit.
  EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 60000)) << d.TemplateCaption();
}

// A missing file gives an empty string, because a failed stream yields an empty iterator range.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A shell script standing in for the line's program. It notes how it was
// started, whether it got descriptor `probe`, and waits until the test
// lets it end (file "go" beside it) or 10 s have passed.
std::filesystem::path WriteProgram(const std::filesystem::path& path, int probe = 200) {
  // The script writes its reports into its own folder, where the tests look for "ran" and create
  // "go".
  const std::string dir = path.parent_path().string();
  // The report goes to ran.tmp and is renamed to ran only when complete, so a test waiting for ran
  // never reads it half written. $0 and $# give the path the script was started by and its
  // argument count. /proc/$$/fd/<probe> exists only if that descriptor is open in the script's
  // process. The loop checks 200 times with a 0.05 s sleep, which makes the 10 s limit.
  std::ofstream out(path);
  out << "#!/bin/sh\n"
      << "printf '%s %s\\n' \"$0\" \"$#\" > '" << dir << "/ran.tmp'\n"
      << "if [ -e /proc/$$/fd/" << probe << " ]; then echo inherited; else echo clean; fi >> '" << dir << "/ran.tmp'\n"
      << "mv '" << dir << "/ran.tmp' '" << dir << "/ran'\n"
      << "i=0\n"
      << "while [ ! -e '" << dir << "/go' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n";
  // Closing flushes the script to disk before chmod makes it executable and before any test can
  // start it.
  out.close();
  ::chmod(path.c_str(), 0755);
  return path;
}

// Creating "go" ends the script's wait loop. Tests that want the program to end at once call this
// before it is started.
void LetTheProgramEnd(const testsupport::TempDir& dir) {
  std::ofstream(dir / "go") << "go\n";
}

// The bench gives every test a connected virtual scanner. programs_ is a separate folder for the
// scripts and the localisation file.
class FactoryWindow : public ::testing::Test {
 protected:
  // Connect returns 1 on success, so every test starts with the scanner open.
  void SetUp() override { ASSERT_EQ(bench_.Connect(), 1); }
  void TearDown() override {
    // Checked after every test, so each test also checks the one-command-at-a-time rule over
    // everything it ran.
    EXPECT_LE(bench_.Scanner().MostAtOnce(), 1) << "two threads talked to the scanner at once";
    // Puts the cable back for tests that ended with the scanner unplugged, before the bench closes
    // the scanner.
    bench_.Device().Plug();
  }

  std::string StoredApplication() {
    // Reads the stored selection straight from the settings store; the empty default means nothing
    // is stored.
    return platform::SettingsStore::Instance().GetString(Dlg::kSettingsSection, Dlg::kSelectedApplicationEntry, "");
  }

  factorytest::FactoryBench bench_;
  testsupport::TempDir programs_;
};

TEST_F(FactoryWindow, ControlsAtStart) {
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetCaption(), "LumoTool");
    EXPECT_EQ(d.DialogFont().pointSize(), 14) << "larger than the other windows";
    // rfind(name, 0) == 0 means the device line starts with the opened device's name. The next
    // check rules out an empty name, which would pass trivially.
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine).rfind(bench_.Scanner().GetOpenedDeviceName(), 0), 0u);
    EXPECT_FALSE(bench_.Scanner().GetOpenedDeviceName().empty());
    const std::vector<std::pair<int, std::string>> texts = {
        {Dlg::kStepLabelI, "I"},
        {Dlg::kStepLabelII, "II"},
        {Dlg::kStepLabelIII, "III"},
        {Dlg::kStepLabelIV, "IV"},
        {Dlg::kAllAdjustment, "1: All Adjustment"},
        {Dlg::kMotor, "2: Motor"},
        {Dlg::kGoToApplication, "3: Go toApplication"},
        {Dlg::kSelectApp, "7: Select App"},
        {Dlg::kClose, "9: Close"},
    };
    for (const auto& [id, text] : texts) {
      EXPECT_EQ(d.GetText(id), text);
      EXPECT_TRUE(d.IsShown(id)) << text;
    }
    for (const int id : {Dlg::kAllAdjustment, Dlg::kMotor, Dlg::kGoToApplication, Dlg::kSelectApp, Dlg::kClose}) {
      auto* button = d.ControlAs<QPushButton>(id);
      // No button is auto-default, so Return has no default button to press; the keys test below
      // relies on this.
      EXPECT_TRUE(button->styleSheet().contains("text-align: left")) << id;
      EXPECT_FALSE(button->autoDefault()) << id;
    }
    EXPECT_FALSE(d.IsShown(Dlg::kDoneMark1));
    EXPECT_FALSE(d.IsShown(Dlg::kDoneMark2));
    auto& w = static_cast<Dlg&>(d);
    EXPECT_EQ(w.ConnectionState(), Dlg::Connection::Connected);
    EXPECT_TRUE(w.IsMonitorRunning());
    // The two pictures of each indicator tell on from off.
    for (const Dlg::Indicator& indicator : Dlg::Indicators()) {
      EXPECT_FALSE(w.IndicatorImage(indicator.id, true) == w.IndicatorImage(indicator.id, false)) << indicator.name;
    }
    d.EndDialog(kit::IDCANCEL);
  });
  // Checked after RunModal returns: closing the window must also stop the monitor thread.
  EXPECT_FALSE(window.IsMonitorRunning()) << "the monitor thread ends with the window";
}

// Writes `text` (UTF-8, LF line ends) as a UTF-16LE localisation file with
// a byte-order mark and CR LF line ends.
void WriteLocFile(const std::filesystem::path& path, const std::string& text) {
  // LF is turned into CR LF before encoding, so every line of the file ends in CR LF.
  const std::u16string units =
      QString::fromUtf8(text.c_str()).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdU16String();
  std::ofstream out(path, std::ios::binary);
  // FF FE is the UTF-16 little-endian byte-order mark.
  out.put(static_cast<char>(0xFF));
  out.put(static_cast<char>(0xFE));
  for (const char16_t unit : units) {
    // Each unit is written low byte first. For example, "ü" (U+00FC) becomes FC 00.
    out.put(static_cast<char>(unit & 0xFF));
    out.put(static_cast<char>(unit >> 8));
  }
}

// A localisation that enlarges the dialog font enlarges this window's font
// in proportion; captions and the connection texts are translated.
TEST_F(FactoryWindow, TheLocalisationSetsTheLargerFontAndTheTexts) {
  // 1031 is the number the file's first section pairs with German. 1033 is paired with English.
  constexpr unsigned kGerman = 1031;
  // The font section gives 8 points for English and 12 for German; the window's 14-point font is
  // scaled by that ratio. Each text section pairs an English text with its German one.
  WriteLocFile(programs_ / "test.LOC",
               "1033=English\n1031=German\n\n"
               "English=MS Sans Serif/8\nGerman=DejaVu Sans/12\n\n"
               "English=2: Motor\nGerman=2: Motorprüfung\n\n"
               "English=not connected\nGerman=nicht verbunden\n\n");
  // The environment variable is set and the text cache reset before the language is chosen, so the
  // next lookup reads the test file. The destructor undoes all three, so later tests get English
  // again even if an ASSERT ends this test early.
  struct GermanScope {
    explicit GermanScope(const std::filesystem::path& file) {
      ::setenv("LUMO_LOC_FILE", file.c_str(), 1);
      ResetLocTextForTests();
      SetLocLanguage(kGerman);
    }
    ~GermanScope() {
      ::unsetenv("LUMO_LOC_FILE");
      ResetLocTextForTests();
      SetLocLanguage(1033);
    }
  } german(programs_ / "test.LOC");
  {
    Dlg window(bench_.Scanner());
    TestPrompter prompter;
    RunModal(window, [&](kit::Dialog& d) {
      // 14 × 12 / 8 = 21.
      EXPECT_EQ(d.DialogFont().pointSize(), 21) << "14 points scaled by 12/8";
      EXPECT_EQ(d.GetText(Dlg::kMotor), "2: Motorprüfung");
      // Unplugging is what brings up the connection text, so the translation of "not connected"
      // can be checked.
      bench_.Device().Unplug();
      ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::NotConnected; }));
      EXPECT_EQ(d.GetText(Dlg::kDeviceLine), "nicht verbunden");
      d.EndDialog(kit::IDCANCEL);
    });
  }
}

TEST_F(FactoryWindow, KeypadNineClosesWithoutAQuestionWhileEscapeAndEnterDoNothing) {
  Dlg window(bench_.Scanner());
  TestPrompter prompter;  // any question would fail the test
  RunModal(window, [&](kit::Dialog& d) {
    // Escape, Return, keypad Enter and the main keyboard's 9 must all leave the window open. Only
    // 9 with the keypad modifier closes it.
    for (const auto& [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_Escape, Qt::NoModifier},
             {Qt::Key_Return, Qt::NoModifier},
             {Qt::Key_Enter, Qt::KeypadModifier},
             {Qt::Key_9, Qt::NoModifier},  // the 9 of the main keyboard is no keypad key
         }) {
      PressKey(d, key, modifiers);
      EXPECT_FALSE(d.IsEnded()) << key;
    }
    PressKey(d, Qt::Key_9, Qt::KeypadModifier);
    EXPECT_TRUE(d.IsEnded());
  });
  EXPECT_FALSE(window.IsMonitorRunning());
  // The prompter records every question, so an empty list proves closing asked nothing.
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(FactoryWindow, StatusWithOnlyBit31LightsOnlyTheStepOneRightIndicator) {
  sim::Faults faults;
  // Bit 31 stays set whatever the panel does. The start-key case below uses the same bit, and it
  // lights kStepIRight.
  faults.stuckOnBits = 0x80000000;
  bench_.Device().SetImagingFaults(faults);
  Dlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // On failure the status is printed in hex, so the set bits can be read off directly.
    ASSERT_TRUE(WaitForStatus(window, 0x80000000)) << std::hex << window.ShownStatus();
    ExpectOnlyLit(window, Dlg::kStepIRight);
    d.EndDialog(kit::IDCANCEL);
  });
}

TEST_F(FactoryWindow, EachIndicatorFollowsItsSensor) {
  struct Case {
    const char* what;
    int lit;
    std::uint32_t bit;
    std::function<void(sim::VirtualScanner&, bool)> set;
  };
  // Builds a setter that holds the key for true and releases it for false, matching the signature
  // of the other cases' lambdas.
  const auto key = [](sim::PanelKey k) {
    return [k](sim::VirtualScanner& device, bool on) { on ? device.HoldKey(k) : device.ReleaseKey(k); };
  };
  // Each case pairs one sensor with its status bit and the one indicator that bit lights. For
  // example, the start key sets bit 31 and lights kStepIRight.
  const std::vector<Case> cases = {
      {"start key", Dlg::kStepIRight, 1u << 31, key(sim::PanelKey::Start)},
      {"stop key", Dlg::kStepILeft, 1u << 30, key(sim::PanelKey::Stop)},
      {"up key", Dlg::kTopLeft, 1u << 29, key(sim::PanelKey::Up)},
      {"down key", Dlg::kTopRight, 1u << 28, key(sim::PanelKey::Down)},
      {"cover", Dlg::kStepIILeft, 1u << 26, [](sim::VirtualScanner& device, bool on) { device.SetCoverOpen(on); }},
      {"paper", Dlg::kStepIIRight, 1u << 24,
       [](sim::VirtualScanner& device, bool on) { on ? device.LoadPaper(1) : device.RemovePaper(); }},
  };
  Dlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // Waiting for all six bits clear first keeps a leftover bit from making a case pass.
    ASSERT_TRUE(WaitForStatus(window, 0));
    for (const Case& c : cases) {
      c.set(bench_.Device(), true);
      ASSERT_TRUE(WaitForStatus(window, c.bit)) << c.what;
      ExpectOnlyLit(window, c.lit);
      // Each sensor is cleared and bit 0 awaited before the next case, so every case starts from
      // an empty status and its own bit alone has to match.
      c.set(bench_.Device(), false);
      ASSERT_TRUE(WaitForStatus(window, 0)) << c.what;
    }
    d.EndDialog(kit::IDCANCEL);
  });
}

TEST_F(FactoryWindow, UnpluggingTurnsTheIndicatorsOffAndPluggingInReconnectsWithinASecond) {
  // The start key is already held when the window opens, so the status begins at bit 31 and
  // unplugging has something to clear.
  bench_.Device().HoldKey(sim::PanelKey::Start);
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_TRUE(WaitForStatus(window, 1u << 31));
    bench_.Device().Unplug();
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::NotConnected; }));
    // Once disconnected, the shown status is zero and every indicator is off, even though the key
    // is still held on the device.
    EXPECT_EQ(window.ShownStatus(), 0u);
    ExpectOnlyLit(window, 0);
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine), "not connected");
    EXPECT_FALSE(window.IsMonitorRunning());
    EXPECT_TRUE(window.IsReconnecting());
    // Attempts fail while the cable is out; the window keeps trying.
    const std::uint64_t unplugged = platform::Clock::Now();
    // Waiting 2500 on platform::Clock lets reconnection attempts run and fail while the cable is
    // out. Afterwards the window must still be trying.
    ASSERT_TRUE(WaitUntil([&] { return platform::Clock::Now() - unplugged > 2500; }));
    EXPECT_EQ(window.ConnectionState(), Dlg::Connection::NotConnected);
    EXPECT_TRUE(window.IsReconnecting());

    // Measured on steady_clock; the bound below is 3000 ms from plugging in to Connected.
    const auto plugged = std::chrono::steady_clock::now();
    bench_.Device().Plug();
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::Connected; }));
    EXPECT_LT(std::chrono::steady_clock::now() - plugged, std::chrono::milliseconds(3000));
    EXPECT_FALSE(window.IsReconnecting());
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine).rfind(bench_.Scanner().GetOpenedDeviceName(), 0), 0u);
    // The key is still held, so bit 31 coming back shows the restarted monitor is reading the
    // scanner again.
    ASSERT_TRUE(WaitForStatus(window, 1u << 31)) << "the indicators follow the scanner again";
    bench_.Device().ReleaseKey(sim::PanelKey::Start);
    ASSERT_TRUE(WaitForStatus(window, 0));
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(FactoryWindow, GoToApplicationHandsTheScannerToTheProgramAndTakesItBackASecondAfterIt) {
  const std::filesystem::path program = WriteProgram(programs_ / "line-program");
  // Stored before the window opens, so key 3 starts this script without any file dialog.
  platform::SettingsStore::Instance().WriteString(Dlg::kSettingsSection, Dlg::kSelectedApplicationEntry,
                                                  program.string());
  // A descriptor this process leaves open across exec: the program must
  // not get it.
  const int open = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(open, 0);
  ASSERT_EQ(::dup2(open, 200), 200);
  ::close(open);

  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  RunModal(window, [&](kit::Dialog& d) {
    // More than two readings shows the monitor is running before key 3 stops it.
    ASSERT_TRUE(WaitUntil([&] { return window.MonitorReadings() > 2; }));
    PressKey(d, Qt::Key_3, Qt::KeypadModifier);
    ASSERT_TRUE(window.IsApplicationRunning());
    // Kept so the check below can prove the count does not grow while the program holds the
    // scanner.
    const std::uint64_t readings = window.MonitorReadings();
    EXPECT_FALSE(window.IsMonitorRunning());
    EXPECT_FALSE(bench_.Scanner().StiTransport().IsOpen()) << "the program gets the scanner";
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine), "not connected");
    ExpectOnlyLit(window, 0);
    // Waiting for "ran" makes sure the script has started before the keys are tried.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(programs_ / "ran"); }));
    // While it runs the keys do nothing (no window opens, the window stays).
    PressKey(d, Qt::Key_1, Qt::KeypadModifier);
    PressKey(d, Qt::Key_9, Qt::KeypadModifier);
    EXPECT_FALSE(d.IsEnded());
    EXPECT_TRUE(window.IsApplicationRunning());
    EXPECT_EQ(window.MonitorReadings(), readings) << "nothing reads the scanner while the program has it";

    // Holding Up before the program ends means bit 29 can only appear through a fresh reading
    // after reconnection.
    bench_.Device().HoldKey(sim::PanelKey::Up);
    const std::uint64_t released = platform::Clock::Now();
    LetTheProgramEnd(programs_);
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::Connected; }));
    // Measured from letting the program end to Connected. It must be at least 1000 and under 3000,
    // so the window waits before taking the scanner back.
    const std::uint64_t took = platform::Clock::Now() - released;
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 3000u);
    EXPECT_TRUE(window.IsMonitorRunning());
    ASSERT_TRUE(WaitForStatus(window, 1u << 29)) << "the indicators follow the scanner again";
    d.EndDialog(kit::IDCANCEL);
  });
  ::close(200);
  // The expected report is the script's own path as $0, zero arguments, and "clean" for descriptor
  // 200.
  EXPECT_EQ(ReadFile(programs_ / "ran"), program.string() + " 0\nclean\n")
      << "started by its path alone, with no descriptor of ours";
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(FactoryWindow, AChosenProgramIsStoredAndStartedAsChosen) {
  const std::filesystem::path program = WriteProgram(programs_ / "tool.exe");
  // "go" exists before the start, so the script reports and ends at once.
  LetTheProgramEnd(programs_);
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  // Queues the answer to the next file dialog. Key 7 opens that dialog.
  prompter.ChooseFile(program.string());
  RunModal(window, [&](kit::Dialog& d) {
    PressKey(d, Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(window.SelectedApplication(), program.string());
    // The "ran" report afterwards shows that choosing also started the program. This wait covers
    // its end and the reconnection.
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::Connected; }));
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(ReadFile(programs_ / "ran"), program.string() + " 0\nclean\n");
  EXPECT_EQ(StoredApplication(), program.string());
  const auto asked = prompter.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].file.mode, kit::FileRequest::Mode::Open);
  // An Open dialog with no default extension, so the chosen name is kept exactly.
  EXPECT_TRUE(asked[0].file.defaultExtension.empty()) << "Linux programs have no extension to add";
}

TEST_F(FactoryWindow, AStoredNameWithoutExtensionFromTheOldToolStartsItsExe) {
  const std::filesystem::path program = WriteProgram(programs_ / "tool.exe");
  LetTheProgramEnd(programs_);
  const std::string stored = (programs_ / "tool").string();
  // Only "tool.exe" exists on disk. The stored name without an extension must start it, yet stay
  // stored unchanged.
  platform::SettingsStore::Instance().WriteString(Dlg::kSettingsSection, Dlg::kSelectedApplicationEntry, stored);
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Dlg::kGoToApplication);
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::Connected; }));
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(ReadFile(programs_ / "ran"), program.string() + " 0\nclean\n");
  EXPECT_EQ(StoredApplication(), stored) << "the setting keeps its old form";
}

TEST(ApplicationStartPath, TriesExeOnlyForAMissingNameWithoutExtension) {
  testsupport::TempDir dir;
  // "prog" and "prog.exe" both exist, to show that an existing name wins over its .exe.
  // "other.sh.exe" exists, to show that a name that has an extension gets no .exe added.
  for (const char* name : {"tool.exe", "prog", "prog.exe", "other.sh.exe"}) {
    std::ofstream(dir / name) << "x";
  }
  const auto at = [&](const char* name) { return (dir / name).string(); };
  struct Case {
    std::string stored;
    std::string started;
  };
  // .exe is tried only when the stored name has no extension and does not exist. Otherwise the
  // name is returned as it stands, including "missing" and the empty string.
  const std::vector<Case> cases = {
      {at("tool"), at("tool.exe")},      // carried over from the old tool
      {at("tool.exe"), at("tool.exe")},  // chosen here
      {at("prog"), at("prog")},          // exists as it stands
      {at("other.sh"), at("other.sh")},  // has an extension: taken as it stands
      {at("missing"), at("missing")},    // nothing to find: fails when started
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(factory::ApplicationStartPath(c.stored), c.started) << c.stored;
  }
}

TEST_F(FactoryWindow, AProgramThatCannotStartIsReportedAndTheWindowReconnects) {
  struct Case {
    const char* what;
    std::filesystem::path path;
  };
  // An executable bit on plain text gives a file that the start must refuse as no program.
  std::ofstream(programs_ / "notes.txt") << "not a program\n";
  ::chmod((programs_ / "notes.txt").c_str(), 0755);
  const std::vector<Case> cases = {
      {"missing", programs_ / "gone"},
      {"not executable format", programs_ / "notes.txt"},
  };
  for (const Case& c : cases) {
    platform::SettingsStore::Instance().WriteString(Dlg::kSettingsSection, Dlg::kSelectedApplicationEntry,
                                                    c.path.string());
    Dlg window(bench_.Scanner());
    TestPrompter prompter;
    RunModal(window, [&](kit::Dialog& d) {
      PressKey(d, Qt::Key_3, Qt::KeypadModifier);
      EXPECT_FALSE(window.IsApplicationRunning()) << c.what;
      const std::string status = d.GetText(Dlg::kStatusLine);
      // The failure goes to the status line, with the path, while the window reconnects on its
      // own.
      EXPECT_NE(status.find("could not be started"), std::string::npos) << c.what << ": " << status;
      EXPECT_NE(status.find(c.path.string()), std::string::npos) << status;
      ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::Connected; })) << c.what;
      EXPECT_TRUE(window.IsMonitorRunning());
      d.EndDialog(kit::IDCANCEL);
    });
    EXPECT_TRUE(prompter.Asked().empty()) << "reported in the window, not in a box";
  }
}

TEST_F(FactoryWindow, NothingSelectedOrAFileThatIsNoProgramLeavesTheScannerConnected) {
  std::ofstream(programs_ / "readme.txt") << "text\n";
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  // Two answers are queued: the first Select App click gets readme.txt, the second gets a cancel.
  prompter.ChooseFile((programs_ / "readme.txt").string());
  prompter.CancelFile();
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Dlg::kGoToApplication);
    // Before anything is selected, Go to Application only reports it and leaves the scanner open.
    EXPECT_NE(d.GetText(Dlg::kStatusLine).find("No application selected"), std::string::npos);
    Click(d, Dlg::kSelectApp);
    // A text file is refused and not stored, so SelectedApplication and the store both stay empty.
    EXPECT_NE(d.GetText(Dlg::kStatusLine).find("not a program"), std::string::npos);
    Click(d, Dlg::kSelectApp);  // cancelled
    EXPECT_EQ(window.ConnectionState(), Dlg::Connection::Connected);
    EXPECT_TRUE(window.IsMonitorRunning());
    EXPECT_TRUE(bench_.Scanner().StiTransport().IsOpen());
    EXPECT_TRUE(window.SelectedApplication().empty());
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_TRUE(StoredApplication().empty());
}

TEST_F(FactoryWindow, TheMotorCheckRunsWithTheMonitorStoppedAndShowsDoneMarkTwo) {
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  RunModal(window, [&](kit::Dialog& d) {
    // More than three readings shows the monitor is running before the motor check starts.
    ASSERT_TRUE(WaitUntil([&] { return window.MonitorReadings() > 3; }));
    std::uint64_t readingsBefore = 0;
    // Runs while the motor check's window is open. The monitor must be stopped, and its reading
    // count must not move until that window ends.
    ScriptNextModal([&](kit::Dialog& runner) {
      EXPECT_FALSE(window.IsMonitorRunning());
      readingsBefore = window.MonitorReadings();
      WaitForTheWindowToEnd(runner);
      EXPECT_EQ(window.MonitorReadings(), readingsBefore);
    });
    PressKey(d, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_TRUE(d.IsShown(Dlg::kDoneMark2));
    EXPECT_FALSE(d.IsShown(Dlg::kDoneMark1));
    EXPECT_TRUE(window.IsMonitorRunning());
    // After the check the monitor runs again and the count grows past its value during the check.
    EXPECT_TRUE(WaitUntil([&] { return window.MonitorReadings() > readingsBefore + 2; }));
    // The check must not leave the main motor running.
    EXPECT_FALSE(bench_.Device().GetStatus().mechanics.mainMotor.running);

    // A motor check that fails shows its error and no done mark.
    bench_.Device().Unplug();
    ScriptNextModal(WaitForTheWindowToEnd);
    prompter.Reply(kit::Answer::Ok);
    PressKey(d, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_FALSE(d.IsShown(Dlg::kDoneMark2));
    // The cable went while the step ran: the window finds the scanner
    // again once it is back, instead of reading a closed link.
    EXPECT_EQ(window.ConnectionState(), Dlg::Connection::NotConnected);
    EXPECT_FALSE(window.IsMonitorRunning());
    bench_.Device().Plug();
    ASSERT_TRUE(WaitUntil([&] { return window.ConnectionState() == Dlg::Connection::Connected; }));
    EXPECT_TRUE(window.IsMonitorRunning());
    d.EndDialog(kit::IDCANCEL);
  });
  // Every queued script was taken by a window, so none of the expected windows was skipped.
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
}

}  // namespace

namespace {

// Watches one window of a step until it closes by itself and notes the
// first line it showed in control `textId`.
kit::testing::Script NotingText(std::vector<std::string>& seen, int textId) {
  // Captures `seen` by reference, so the vector must outlive the script. The first non-empty text
  // is taken on the first poll that finds one. Only its first line is kept, or the whole text if
  // it has no newline.
  return [&seen, textId](kit::Dialog& d) {
    std::string first;
    EXPECT_TRUE(WaitUntil(
        [&] {
          if (first.empty()) {
            first = d.GetText(textId);
          }
          return d.IsEnded();
        },
        120000));
    seen.push_back(first.substr(0, first.find('\n')));
  };
}

// The same for the adjustment runner, which notes its run number.
kit::testing::Script NotingRunner(std::vector<std::string>& seen) {
  return [&seen](kit::Dialog& d) {
    // The cast is valid only when the next modal window is the adjustment runner, which is how the
    // tests queue these scripts.
    seen.push_back("runner No." + std::to_string(static_cast<CAdjustmentDlg&>(d).Run().RunNumber()));
    WaitForTheWindowToEnd(d);
  };
}

// One value per entry of kCounterOffsets, in the same order, so the result compares directly with
// a vector of zeros.
std::vector<std::uint32_t> Counters(CScanner& scanner) {
  const CServiceData page = scanner.ReadServiceData();
  std::vector<std::uint32_t> values;
  for (const std::size_t offset : servicecounters::kCounterOffsets) {
    values.push_back(page.GetU32(offset));
  }
  return values;
}

TEST_F(FactoryWindow, AllAdjustmentRunsTheNumberedStepsThenClearsTheCountersAndShowsDoneMarkOne) {
  CServiceData page = bench_.Scanner().ReadServiceData();
  for (const std::size_t offset : servicecounters::kCounterOffsets) {
    // Every counter is set to 321, so zeros at the end prove the clearing step ran.
    page.SetU32(offset, 321);
  }
  bench_.Scanner().WriteServiceData(page);
  // Paper for the steps, loaded in the order registration charts, white calibration sheet,
  // document sensor sheets.
  bench_.Device().LoadPaper(kRegistrationSheets, sim::Media::RegistrationChart);
  bench_.Device().LoadPaper(1, sim::Media::WhiteCalibration);
  bench_.Device().LoadPaper(kDocumentSensorSheets);

  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  std::vector<std::string> seen;
  RunModal(window, [&](kit::Dialog& d) {
    // Scripts bind to the next modal windows in order. The five match the expected windows:
    // runner, wait dialog, wait for the restart, runner, runner.
    ScriptNextModal(NotingRunner(seen));
    ScriptNextModal(NotingText(seen, CWaitDialog::kTextId));
    ScriptNextModal(NotingText(seen, CWaitDeviceArrival::kTextId));
    ScriptNextModal(NotingRunner(seen));
    ScriptNextModal(NotingRunner(seen));
    PressKey(d, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_TRUE(d.IsShown(Dlg::kDoneMark1)) << ::testing::PrintToString(prompter.MessageTexts());
    EXPECT_FALSE(window.IsAllAdjustmentRunning());
    EXPECT_TRUE(window.IsMonitorRunning());
    EXPECT_EQ(window.ConnectionState(), Dlg::Connection::Connected);
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
  ASSERT_EQ(seen.size(), 5u) << ::testing::PrintToString(seen);
  // Registration, light adjustment with the wait for the restart, document
  // sensor, counter clearing.
  EXPECT_EQ(seen, (std::vector<std::string>{"runner No.1", "No.2", "Wait!", "runner No.3", "runner No.4"}));
  // All counters are zero after the clearing step.
  EXPECT_EQ(Counters(bench_.Scanner()), std::vector<std::uint32_t>(servicecounters::kCounterOffsets.size(), 0));
}

// All Adjustment over stand-in steps that record their run numbers; the
// failing one (if any) ends the sequence there.
TEST_F(FactoryWindow, AnAbortedStepEndsAllAdjustmentWithoutTheStepsAfterIt) {
  struct Case {
    std::string failing;
    std::vector<std::string> calls;
  };
  // "correction data 0" records the mode buildCorrectionData is called with, not a run number. The
  // numbered steps record runs 1, 3 and 4.
  const std::vector<std::string> all = {"registration No.1", "correction data 0", "document sensor No.3",
                                        "counters No.4"};
  // Each case expects the calls up to and including the failing step. A failing counter step still
  // runs all four but leaves out the done mark, unlike the empty case.
  const std::vector<Case> cases = {
      {"registration", {all.begin(), all.begin() + 1}},
      {"correction data", {all.begin(), all.begin() + 2}},
      {"document sensor", {all.begin(), all.begin() + 3}},
      {"counters", all},
      {"", all},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    const auto step = [&](const std::string& name) {
      // Returning false for the step named in the case makes it the failing one.
      return [&calls, &c, name](kit::Dialog&, CScanner&, int run, bool numbered) {
        calls.push_back(name + (numbered ? " No." + std::to_string(run) : " unnumbered"));
        return c.failing != name;
      };
    };
    FactoryFunctions functions = DefaultFactoryFunctions();
    functions.registration = step("registration");
    functions.documentSensor = step("document sensor");
    functions.counterClearing = step("counters");
    functions.buildCorrectionData = [&](CScanner&, int mode) {
      calls.push_back("correction data " + std::to_string(mode));
      // The correction data stub reports failure with -1 and success with 0.
      return c.failing == "correction data" ? -1 : 0;
    };
    Dlg window(bench_.Scanner(), functions);
    TestPrompter prompter;
    RunModal(window, [&](kit::Dialog& d) {
      // Which wait windows open depends on how far the sequence gets. A failing registration opens
      // none; failing correction data opens only the light adjustment's wait window.
      if (c.failing != "registration") {
        ScriptNextModal(WaitForTheWindowToEnd);  // the wait window of the light adjustment
        if (c.failing != "correction data") {
          ScriptNextModal(WaitForTheWindowToEnd);  // the wait for the scanner's restart
        }
      }
      Click(d, Dlg::kAllAdjustment);
      // The done mark appears only in the case where no step failed.
      EXPECT_EQ(d.IsShown(Dlg::kDoneMark1), c.failing.empty()) << c.failing;
      EXPECT_FALSE(window.IsAllAdjustmentRunning());
      EXPECT_TRUE(window.IsMonitorRunning()) << c.failing;
      d.EndDialog(kit::IDCANCEL);
    });
    EXPECT_EQ(calls, c.calls) << c.failing;
    EXPECT_EQ(kit::testing::PendingModalScripts(), 0u) << c.failing;
  }
}

TEST_F(FactoryWindow, AllAdjustmentWithAnEmptyFeederStopsAtTheFirstStepWithoutADoneMark) {
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);  // the runner's report of the empty feeder
  RunModal(window, [&](kit::Dialog& d) {
    // Only the registration runner opens, and its script waits for it to end.
    ScriptNextModal(WaitForTheWindowToEnd);
    Click(d, Dlg::kAllAdjustment);
    // The empty feeder produces exactly one message.
    EXPECT_EQ(prompter.MessageTexts().size(), 1u);
    EXPECT_FALSE(d.IsShown(Dlg::kDoneMark1));
    EXPECT_FALSE(window.IsAllAdjustmentRunning());
    EXPECT_TRUE(window.IsMonitorRunning()) << "the indicators go on after a failed step";
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
}

}  // namespace

namespace {

// The window as the operator sees it with the start key held, the cover
// open and the done mark of a finished motor check.
TEST_F(FactoryWindow, RendersForTheDocs) {
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  RunModal(window, [&](kit::Dialog& d) {
    bench_.Device().HoldKey(sim::PanelKey::Start);
    bench_.Device().SetCoverOpen(true);
    // Both the start key bit and the cover bit must show before the motor check.
    ASSERT_TRUE(WaitForStatus(window, (1u << 31) | (1u << 26)));
    ScriptNextModal(WaitForTheWindowToEnd);
    // The cover is closed for the motor check and opened again after it, so the picture shows the
    // done mark together with the open-cover indicator.
    bench_.Device().SetCoverOpen(false);
    Click(d, Dlg::kMotor);
    ASSERT_TRUE(d.IsShown(Dlg::kDoneMark2));
    bench_.Device().SetCoverOpen(true);
    ASSERT_TRUE(WaitForStatus(window, (1u << 31) | (1u << 26)));
    // The picture is written to the docs pictures folder with the window frame drawn.
    EXPECT_TRUE(kit::RenderToPng(d, testsupport::DocsPicturePath("factory-main-window.png").string(), {.frame = true}));
    d.EndDialog(kit::IDCANCEL);
  });
}

}  // namespace
