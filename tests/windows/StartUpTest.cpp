// Start-up: the key file, the options, the order in which the access code
// is looked for, and whole runs of the application with its real windows
// offscreen on the virtual scanner.
#include <QLineEdit>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/AccessCodeLevel.h"
#include "app/AccessCodeStore.h"
#include "app/SettingsProfile.h"
#include "app/StartUp.h"
#include "app/StartUpKeyFile.h"
#include "app/StartUpOptions.h"
#include "base/Log.h"
#include "factory/CFactoryLMToolDlg.h"
#include "kit/PropertySheet.h"
#include "kit/testing/GTestKit.h"
#include "lumotool/CLumoToolApp.h"
#include "platform/SettingsStore.h"
#include "ui/CConfig.h"
#include "ui/CLumoToolDlg.h"
#include "ui/CPasswordDlg.h"
#include "ui/DesktopStartUpWindows.h"
#include "windows/ShellTestBench.h"

namespace {

using Reason = StartUpWindows::PasswordReason;
using kit::testing::Click;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;

// Every SetCode in these tests gets this small value as its third argument, and the fixtures share
// it.
constexpr std::uint32_t kFastIterations = 16;

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // Binary mode writes the text byte for byte, so "\r\n" in a test case reaches the key file
  // unchanged.
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file; a file that cannot be opened yields an empty string, so the log checks
  // below also work when no log was written.
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// ---- key file --------------------------------------------------------------------

TEST(KeyFile, SitsBesideTheProgramUnderItsName) {
  struct Case {
    const char* program;
    const char* keyFile;
  };
  // ".EXE" is replaced by ".KEY" wherever it occurs, including in folder names, and only in upper
  // case; any other program name just gets ".KEY" appended.
  const Case cases[] = {
      {"/opt/lumo/bin/lumotool", "/opt/lumo/bin/lumotool.KEY"},
      {"/opt/lumo/bin/line-3-tool", "/opt/lumo/bin/line-3-tool.KEY"},  // the same program under another name
      {"/mnt/c/TOOLS/LUMOTOOL.EXE", "/mnt/c/TOOLS/LUMOTOOL.KEY"},
      {"/mnt/c/A.EXE/LUMOTOOL.EXE", "/mnt/c/A.KEY/LUMOTOOL.KEY"},      // every ".EXE"
      {"/mnt/c/tools/lumotool.exe", "/mnt/c/tools/lumotool.exe.KEY"},  // case-sensitive: no ".EXE" here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFilePath(c.program).string(), c.keyFile) << c.program;
  }
}

TEST(KeyFile, TheCodeIsTheFirstLine) {
  testsupport::TempDir dir;
  struct Case {
    std::string content;
    std::string code;
  };
  // Only the first line counts: a trailing CR is dropped, a missing newline is accepted, a blank
  // first line gives an empty code, and an overlong line is cut to kMaxKeyFileLine characters.
  const Case cases[] = {
      {"field-7\nsecond line\n", "field-7"},
      {"field-7\r\n", "field-7"},
      {"field-7", "field-7"},
      {"\nfield-7\n", ""},
      {std::string(kMaxKeyFileLine + 10, 'x'), std::string(kMaxKeyFileLine, 'x')},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "tool.KEY", c.content);
    EXPECT_EQ(ReadKeyFileCode(dir / "tool.KEY"), c.code) << c.content;
  }
  // A missing file and a folder both give an empty code rather than an error.
  EXPECT_EQ(ReadKeyFileCode(dir / "missing.KEY"), "");
  EXPECT_EQ(ReadKeyFileCode(dir.Path()), "") << "a folder is no key file";
}

// ---- options ------------------------------------------------------------------------

TEST(StartUpOptionsParsing, TakesItsOwnOptionsAndLeavesTheRest) {
  // With no options the defaults are: not virtual, model 5270A, trace data "short", and remaining
  // still holds the program name.
  const StartUpOptions plain = ParseStartUpOptions({"lumotool"});
  EXPECT_FALSE(plain.useVirtual);
  EXPECT_EQ(plain.model, "5270A");
  EXPECT_EQ(plain.remaining, std::vector<std::string>{"lumotool"});

  // Options are accepted both as "--name=value" and as "--name value"; "-style fusion" is not one
  // of start-up's own, so it is left in remaining in its original order.
  const StartUpOptions full = ParseStartUpOptions(
      {"lumotool", "--virtual=demo/scanner.state", "--model", "5290A", "--profile=demo/profile", "-style", "fusion"});
  EXPECT_TRUE(full.useVirtual);
  EXPECT_EQ(full.stateFile, "demo/scanner.state");
  EXPECT_EQ(full.model, "5290A");
  EXPECT_EQ(full.profile, "demo/profile");
  EXPECT_EQ(full.remaining, (std::vector<std::string>{"lumotool", "-style", "fusion"}));

  const StartUpOptions set = ParseStartUpOptions({"lumotool", "--profile", "p", "--set-access-code", "admin"});
  EXPECT_EQ(set.setAccessCodeLevel, "admin");
  EXPECT_EQ(set.profile, "p");
  // A bare "--virtual" turns virtual mode on with no state file, whereas "--virtual=" with an
  // empty value is refused below.
  EXPECT_TRUE(ParseStartUpOptions({"lumotool", "--virtual"}).stateFile.empty());
  EXPECT_TRUE(ParseStartUpOptions({"lumotool", "--help"}).help);
  const StartUpOptions traced = ParseStartUpOptions({"lumotool", "--trace", "t.jsonl", "--trace-data=replay"});
  EXPECT_EQ(traced.traceFile, "t.jsonl");
  EXPECT_EQ(traced.traceData, "replay");
  EXPECT_EQ(plain.traceData, "short");

  // The refused cases: an option missing its value, an empty value after "=", the same option
  // given twice in either form, and a trace-data value that is not accepted.
  const std::vector<std::vector<std::string>> refused = {
      {"lumotool", "--profile"},
      {"lumotool", "--profile="},
      {"lumotool", "--virtual="},
      {"lumotool", "--virtual", "--virtual"},
      {"lumotool", "--model", "5270A", "--model=5290A"},
      {"lumotool", "--set-access-code"},
      {"lumotool", "--trace"},
      {"lumotool", "--trace=a", "--trace=b"},
      {"lumotool", "--trace-data", "most"},
  };
  for (const auto& arguments : refused) {
    // The last argument is printed with a failure to show which case went wrong.
    EXPECT_THROW(ParseStartUpOptions(arguments), StartUpUsageError) << arguments.back();
  }
}

TEST(StartUpCandidates, AdminOffersTheFirstNameAgainAtTheEnd) {
  const std::vector<std::string> service = {"STI\\VEXOR MX-5270A USB", "STI\\VEXOR MX-5290A USB"};
  EXPECT_EQ(CandidateDeviceNames(kUserLevelService), service);
  EXPECT_EQ(CandidateDeviceNames(kUserLevelFactory), service);
  // Only admin gets a third candidate, which repeats the first name at the end; service and
  // factory share the two-name list.
  EXPECT_EQ(
      CandidateDeviceNames(kUserLevelAdmin),
      (std::vector<std::string>{"STI\\VEXOR MX-5270A USB", "STI\\VEXOR MX-5290A USB", "STI\\VEXOR MX-5270A USB"}));
}

// ---- where the code comes from ----------------------------------------------------------

// Start-up's windows as a script: the codes "typed" in turn, or a cancel.
class ScriptedWindows : public StartUpWindows {
 public:
  // Consumed from the front, one entry per question; std::nullopt stands for pressing Cancel.
  std::deque<std::optional<std::string>> typed;
  // Records the reason given for each question, in order, so tests can check why the window was
  // opened.
  std::vector<Reason> asked;

  std::optional<std::string> AskAccessCode(Reason reason) override {
    asked.push_back(reason);
    if (typed.empty()) {
      // A question beyond the script fails the test and answers as a cancel, so DetermineUserLevel
      // cannot loop for ever.
      ADD_FAILURE() << "the Password window was not expected";
      return std::nullopt;
    }
    auto next = typed.front();
    typed.pop_front();
    return next;
  }
  bool ConnectWithRescan(CScannerLumo&, const std::vector<std::string>&) override { return false; }
  void RunMainWindow(int, CScannerLumo&) override {}
};

class AccessCodeSources : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    // Called after the store has been pointed at this test's folder.
    SelectSettingsProfile();
  }
  void TearDown() override { platform::SettingsStore::Instance().SetDirectory({}); }

  void SetCodes() {
    // Service, admin and checker get codes; factory is left without one.
    codes_.SetCode(kUserLevelService, "field-7", kFastIterations);
    codes_.SetCode(kUserLevelAdmin, "lab-root", kFastIterations);
    codes_.SetCode(kUserLevelChecker, "line-3", kFastIterations);
  }
  void SetRegistryKey(const std::string& code) {
    // The "Key" value under "General" in the settings store is the second place a code is looked
    // for.
    platform::SettingsStore::Instance().WriteString("General", "Key", code);
  }
  // Gives the level found, or std::nullopt when the operator cancels the Password window.
  std::optional<int> Determine() { return DetermineUserLevel(codes_, keyFile_, windows_); }

  testsupport::TempDir profile_;
  // Passed to DetermineUserLevel directly, so it need not match KeyFilePath.
  std::filesystem::path keyFile_ = profile_ / "lumotool.KEY";
  AccessCodeStore codes_;
  ScriptedWindows windows_;
};

TEST_F(AccessCodeSources, TheKeyFileComesFirstInAnyLetterCase) {
  SetCodes();
  // "FIELD-7" matches the stored "field-7" regardless of case and wins over the admin code in the
  // settings, so the window is never asked.
  WriteFile(keyFile_, "FIELD-7\n");
  SetRegistryKey("lab-root");
  EXPECT_EQ(Determine(), kUserLevelService);
  EXPECT_TRUE(windows_.asked.empty());
}

TEST_F(AccessCodeSources, TheRegistryValueComesNextWhenTheKeyFileHasNoCode) {
  SetCodes();
  // An empty key file and a key file with an unknown code both fall through to the settings value.
  for (const char* keyFile : {"", "no-such-code\n"}) {
    WriteFile(keyFile_, keyFile);
    SetRegistryKey("Lab-Root");
    EXPECT_EQ(Determine(), kUserLevelAdmin) << keyFile;
  }
  // With no key file at all the settings value still decides.
  std::filesystem::remove(keyFile_);
  EXPECT_EQ(Determine(), kUserLevelAdmin);
  EXPECT_TRUE(windows_.asked.empty());
}

TEST_F(AccessCodeSources, ThePasswordWindowComesBackAfterEveryWrongCode) {
  SetCodes();
  WriteFile(keyFile_, "wrong-1\n");
  SetRegistryKey("wrong-2");
  // An empty entry counts as a wrong code too: the first question gives FirstAsk, and each of the
  // two wrong answers brings a WrongCode question.
  windows_.typed = {"wrong-3", "", "LINE-3"};
  EXPECT_EQ(Determine(), kUserLevelChecker);
  EXPECT_EQ(windows_.asked, (std::vector<Reason>{Reason::FirstAsk, Reason::WrongCode, Reason::WrongCode}));

  windows_.asked.clear();
  // Cancel after a wrong code ends with no level.
  windows_.typed = {"wrong-4", std::nullopt};
  EXPECT_EQ(Determine(), std::nullopt);
  EXPECT_EQ(windows_.asked, (std::vector<Reason>{Reason::FirstAsk, Reason::WrongCode}));
}

TEST_F(AccessCodeSources, WithoutCodesNothingOpensTheToolAndTheWindowSaysWhy) {
  // No SetCodes here: with no codes stored, even a code written in all three places does not
  // match, and every question gives NoCodesConfigured.
  WriteFile(keyFile_, "field-7\n");
  SetRegistryKey("field-7");
  windows_.typed = {"field-7", std::nullopt};
  EXPECT_EQ(Determine(), std::nullopt);
  EXPECT_EQ(windows_.asked, (std::vector<Reason>{Reason::NoCodesConfigured, Reason::NoCodesConfigured}));
}

// ---- whole runs with the real windows ---------------------------------------------------

class ApplicationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    SelectSettingsProfile();
    codes_.SetCode(kUserLevelService, "field-7", kFastIterations);
    codes_.SetCode(kUserLevelAdmin, "lab-root", kFastIterations);
    codes_.SetCode(kUserLevelFactory, "floor-9", kFastIterations);
    codes_.SetCode(kUserLevelChecker, "line-3", kFastIterations);
    // The log goes to a temporary folder of this test.
    const char* tmp = std::getenv("TMPDIR");
    savedTmp_ = tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
    ::setenv("TMPDIR", temp_.Path().c_str(), 1);
    // The WRITELOG setting is turned on so that Log() has a file to read.
    platform::SettingsStore::Instance().WriteInt("General", "WRITELOG", 1);
    // The user level is process-wide, as the global GetUserLevel check below shows, so it is reset
    // before and after each run.
    SetUserLevel(kUserLevelNone);
  }
  void TearDown() override {
    // The log file name is cleared before TMPDIR is restored.
    SetLogFile("");
    if (savedTmp_) {
      ::setenv("TMPDIR", savedTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    SetUserLevel(kUserLevelNone);
    platform::SettingsStore::Instance().SetDirectory({});
  }

  // program_ lies inside profile_, so KeyFilePath(program_) puts the key file in the test's own
  // folder.
  CLumoToolApp::Outcome Run() { return app_.Run(windows_, program_); }
  std::string Log() const { return ReadFile(temp_ / "LumoTool.log"); }
  std::string Settings() const { return ReadFile(platform::SettingsStore::Instance().FilePath()); }

  // No code in any letter case is in the log or the settings.
  void ExpectNoCodeWritten() const {
    const std::string log = Log();
    const std::string settings = Settings();
    // Each code is checked in lower and upper case, along with a wrong code that one test types,
    // in both the log and the settings file.
    for (const char* code : {"field-7", "FIELD-7", "lab-root", "LAB-ROOT", "floor-9", "FLOOR-9", "line-3", "LINE-3",
                             "wrong-1", "WRONG-1"}) {
      EXPECT_EQ(log.find(code), std::string::npos) << code << " in the log:\n" << log;
      EXPECT_EQ(settings.find(code), std::string::npos) << code << " in the settings:\n" << settings;
    }
  }

  static void ClosesTheMainWindow(kit::Dialog& d) {
    // The template caption is checked to make sure the window closed is the main window.
    EXPECT_EQ(d.TemplateCaption(), "5270Tool");
    Click(d, CLumoToolDlg::kClose);
  }

  testsupport::TempDir profile_;
  testsupport::TempDir temp_;
  std::optional<std::string> savedTmp_;
  std::filesystem::path program_ = profile_ / "lumotool";
  AccessCodeStore codes_;
  CLumoToolApp app_;
  DesktopStartUpWindows windows_;
};

TEST_F(ApplicationRun, TheKeyFileOpensTheServiceWindowAndOnlyTheLevelIsLogged) {
  shelltest::VirtualBench bench;
  // The bench's constructor points the settings store at its own folder, so it is pointed back
  // here, where the codes and resolution settings live.
  platform::SettingsStore::Instance().SetDirectory(profile_.Path());
  WriteFile(KeyFilePath(program_), "Field-7\n");
  bool adminButtonsShown = true;
  ScriptNextModal([&](kit::Dialog& d) {
    adminButtonsShown = d.IsShown(CLumoToolDlg::kHardware);
    // Set while the main window is open; closing it stores these values under "Scanner" in the
    // settings.
    app_.Scanner().SetResolution(300, 200);  // kept as the defaults when the window closes
    ClosesTheMainWindow(d);
  });
  EXPECT_EQ(Run(), CLumoToolApp::Outcome::Finished);
  EXPECT_EQ(platform::SettingsStore::Instance().GetInt("Scanner", "XResolution", 0), 300);
  EXPECT_EQ(platform::SettingsStore::Instance().GetInt("Scanner", "YResolution", 0), 200);
  EXPECT_EQ(app_.GetUserLevel(), kUserLevelService);
  EXPECT_EQ(GetUserLevel(), kUserLevelService);
  EXPECT_FALSE(adminButtonsShown);
  EXPECT_EQ(app_.Scanner().DeviceNames().size(), 2u);

  const std::string log = Log();
  // The first " : " in the log belongs to the UserLevel record, which makes that record the first
  // one; the level name is logged and the code is not.
  EXPECT_EQ(log.find(" : UserLevel = SERVICE\r\n"), log.find(" : ")) << "the first record:\n" << log;
  ExpectNoCodeWritten();
}

TEST_F(ApplicationRun, AdminFindsTheSameScannerWithThreeCandidates) {
  shelltest::VirtualBench bench;
  platform::SettingsStore::Instance().SetDirectory(profile_.Path());
  platform::SettingsStore::Instance().WriteString("General", "Key", "LAB-ROOT");
  bool adminButtonsShown = false;
  ScriptNextModal([&](kit::Dialog& d) {
    adminButtonsShown = d.IsShown(CLumoToolDlg::kHardware) && d.IsShown(CLumoToolDlg::kBoardCheck);
    ClosesTheMainWindow(d);
  });
  EXPECT_EQ(Run(), CLumoToolApp::Outcome::Finished);
  EXPECT_EQ(app_.GetUserLevel(), kUserLevelAdmin);
  EXPECT_TRUE(adminButtonsShown);
  // The admin run connects with all three candidate names and still opens the 5270A model.
  EXPECT_EQ(app_.Scanner().DeviceNames(), CandidateDeviceNames(kUserLevelAdmin));
  EXPECT_EQ(app_.Scanner().GetInquiryIdentity().substr(8, 8), "MX-5270A");
  EXPECT_NE(Log().find("UserLevel = ADMIN"), std::string::npos);
}

TEST_F(ApplicationRun, AWrongCodeBringsThePasswordWindowBackAndCancelEndsTheProgram) {
  ScriptNextModal([](kit::Dialog& d) {
    EXPECT_EQ(d.GetCaption(), "Password");
    EXPECT_EQ(d.GetText(CPasswordDlg::kHintId), "");
    // The code field is in password mode, so typed characters are hidden.
    EXPECT_EQ(d.ControlAs<QLineEdit>(CPasswordDlg::kCodeId)->echoMode(), QLineEdit::Password);
    TypeText(d, CPasswordDlg::kCodeId, "wrong-1");
    Click(d, kit::IDOK);
  });
  ScriptNextModal([](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CPasswordDlg::kHintId), CPasswordDlg::WrongCodeText());
    // After a wrong code the hint changes and the field is emptied.
    EXPECT_EQ(d.GetText(CPasswordDlg::kCodeId), "") << "the wrong code is not offered again";
    Click(d, kit::IDCANCEL);
  });
  EXPECT_EQ(Run(), CLumoToolApp::Outcome::Cancelled);
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
  EXPECT_EQ(app_.GetUserLevel(), kUserLevelNone);
  // A cancelled start logs no user level at all.
  EXPECT_EQ(Log().find("UserLevel"), std::string::npos);
  ExpectNoCodeWritten();
}

TEST_F(ApplicationRun, ThePasswordWindowSaysHowToConfigureCodesWhenThereAreNone) {
  // Removes the code for every level, so the window can only explain how to configure codes.
  for (const int level : kAccessCodeLevels) {
    codes_.RemoveCode(level);
  }
  ScriptNextModal([](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CPasswordDlg::kHintId), CPasswordDlg::NoCodesText());
    EXPECT_NE(d.GetText(CPasswordDlg::kHintId).find("lumotool --set-access-code"), std::string::npos);
    // With no codes both the OK button and the code field are disabled, so Cancel is the only way
    // out.
    EXPECT_FALSE(d.IsEnabled(kit::IDOK));
    EXPECT_FALSE(d.IsEnabled(CPasswordDlg::kCodeId));
    Click(d, kit::IDCANCEL);
  });
  EXPECT_EQ(Run(), CLumoToolApp::Outcome::Cancelled);
}

TEST_F(ApplicationRun, RescanFindsTheScannerThatAppearedAndStartUpGoesOn) {
  WriteFile(KeyFilePath(program_), "field-7\n");
  std::unique_ptr<shelltest::VirtualBench> bench;
  int configShown = 0;
  ScriptNextModal([&](kit::Dialog& d) {
    ++configShown;
    EXPECT_EQ(d.GetCaption(), "Config");
    // The bench is created inside the Config window, so the scanner appears only after the first
    // connect has failed; the settings folder is then pointed back at the fixture's own.
    bench = std::make_unique<shelltest::VirtualBench>();  // plugged in now
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    Click(d, CConfig::kRescanId);
  });
  std::string deviceLine;
  ScriptNextModal([&](kit::Dialog& d) {
    deviceLine = d.GetText(CLumoToolDlg::kDeviceLine);
    ClosesTheMainWindow(d);
  });
  EXPECT_EQ(Run(), CLumoToolApp::Outcome::Finished);
  EXPECT_EQ(configShown, 1);
  // The main window's device line starts with the name of the device that was actually opened.
  EXPECT_EQ(deviceLine.rfind(app_.Scanner().GetOpenedDeviceName(), 0), 0u) << deviceLine;
}

TEST_F(ApplicationRun, GivingUpInTheConfigWindowEndsWithoutAMainWindow) {
  WriteFile(KeyFilePath(program_), "field-7\n");
  // Escape in the Config window gives NoScanner, and no main window script is registered or left
  // pending.
  ScriptNextModal([](kit::Dialog& d) { kit::testing::PressKey(d, Qt::Key_Escape); });
  EXPECT_EQ(Run(), CLumoToolApp::Outcome::NoScanner);
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
}

TEST_F(ApplicationRun, FactoryLevelOpensTheFactoryWindowThatKeypadNineCloses) {
  shelltest::VirtualBench bench;
  platform::SettingsStore::Instance().SetDirectory(profile_.Path());
  // No newline at the end: a key file holding only the code is enough.
  WriteFile(KeyFilePath(program_), "floor-9");
  TestPrompter prompter;  // nothing to confirm
  std::string caption;
  ScriptNextModal([&](kit::Dialog& d) {
    caption = d.TemplateCaption();
    EXPECT_TRUE(d.HasControl(CFactoryLMToolDlg::kAllAdjustment));
    // Keypad 9 closes the factory window, so the run finishes without any confirmation; the
    // prompter expects none.
    kit::testing::PressKey(d, Qt::Key_9, Qt::KeypadModifier);
  });
  CLumoToolApp app;
  EXPECT_EQ(app.Run(windows_, program_), CLumoToolApp::Outcome::Finished);
  EXPECT_EQ(app.GetUserLevel(), kUserLevelFactory);
  EXPECT_EQ(caption, "LumoTool");
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
}

TEST_F(ApplicationRun, CheckerLevelOpensTheCheckWizardTitledWithThePartNumber) {
  shelltest::VirtualBench bench;
  platform::SettingsStore::Instance().SetDirectory(profile_.Path());
  WriteFile(KeyFilePath(program_), "line-3");
  std::string title;
  int pages = 0;
  ScriptNextModal([&](kit::Dialog& d) {
    title = d.GetCaption();
    // The checker window is a property sheet, so the cast gives access to its page count, which
    // must be six.
    pages = static_cast<kit::PropertySheet&>(d).GetPageCount();
    kit::testing::PressKey(d, Qt::Key_Escape);
  });
  CLumoToolApp app;
  EXPECT_EQ(app.Run(windows_, program_), CLumoToolApp::Outcome::Finished);
  EXPECT_EQ(app.GetUserLevel(), kUserLevelChecker);
  EXPECT_EQ(title, "QT5-2093 checker");
  EXPECT_EQ(pages, 6);
}

}  // namespace
