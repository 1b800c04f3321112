// The check wizard as the operator sees it, offscreen on the virtual
// scanner: its pages, a whole good run to " OK!", Skip and the summary.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/AccessCodeLevel.h"
#include "check/CheckHistory.h"
#include "check/CheckResults.h"
#include "checkwizard/CPspCmosCheckDlg.h"
#include "checkwizard/CPspFinalPageDlg.h"
#include "checkwizard/CPspMotorCheckDlg.h"
#include "checkwizard/CPspSensorCheckDlg.h"
#include "checkwizard/CPspUssCheckDlg.h"
#include "checkwizard/CheckWizard.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"
#include "ui/CLumoToolDlg.h"
#include "windows/ShellTestBench.h"

namespace {

using namespace std::chrono_literals;
using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::TestPrompter;

std::filesystem::path OutputFolder() {
  const char* binary = std::getenv("LUMO_BINARY_DIR");
  return binary != nullptr ? std::filesystem::path(binary) : std::filesystem::temp_directory_path();
}

// Lets the wizard work (its checks run on their threads) until `done`.
bool ProcessUntil(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    kit::testing::ProcessEvents();
    std::this_thread::sleep_for(1ms);
  }
  kit::testing::ProcessEvents();
  return true;
}

class CheckWizardWindow : public ::testing::Test {
 protected:
  explicit CheckWizardWindow(sim::Model model = sim::Model::Mx5270A) : bench_(3000ms, model) {
    EXPECT_EQ(bench_.Connect(), 1);
    const auto path = folder_.Path() / "lumotool.INI";
    std::ofstream(path) << "[Firmware Version Check]\nMAIN=1.05\nBOOT=1.00\nIMAGE PROC=2.10\nFPGA=0.30\n"
                           "PANEL=1.02\nDFD SUB=0.21\n";
    options_.settings = check::CheckSettings(path);
    options_.userLevel = 1;
  }

  // Drives one of the seven inputs of the sensor page.
  void SetInput(int bit, bool on) {
    auto& device = bench_.Device();
    if (bit == 26) {
      device.SetCoverOpen(on);
    } else if (bit == 25) {
      on ? device.PlaceSheetInPath() : device.RemovePaper();
    } else if (bit == 24) {
      on ? device.LoadPaper(1) : device.RemovePaper();
    } else {
      on ? device.HoldKey(static_cast<sim::PanelKey>(bit)) : device.ReleaseKey(static_cast<sim::PanelKey>(bit));
    }
  }

  shelltest::VirtualBench bench_;
  testsupport::TempDir folder_;
  checkwizard::WizardOptions options_;
};

TEST(CheckWizardPages, PagesAndTitleFollowTheScannerAndWhoOpensIt) {
  struct Case {
    sim::Model model;
    bool checkerTitle;
    std::vector<std::string> pages;
    std::string title;
  };
  const Case cases[] = {
      {sim::Model::Mx5270A,
       true,
       {"Sensor Check", "USS Check", "Motor Check", "CMOS Check", "Firmware Version Check", "Final"},
       "QT5-2093 checker"},
      {sim::Model::Mx5270A,
       false,
       {"Sensor Check", "USS Check", "Motor Check", "CMOS Check", "Firmware Version Check", "Final"},
       ""},
      {sim::Model::Mx5290A,
       false,
       {"Sensor Check", "Motor Check", "CMOS Check", "Firmware Version Check", "Final"},
       ""},
  };
  for (const Case& c : cases) {
    shelltest::VirtualBench bench(3000ms, c.model);
    ASSERT_EQ(bench.Connect(), 1);
    checkwizard::WizardOptions options;
    options.checkerTitle = c.checkerTitle;
    checkwizard::CheckWizard wizard(bench.Scanner(), options);
    std::vector<std::string> pages;
    for (int i = 0; i < wizard.Sheet().GetPageCount(); ++i) {
      pages.push_back(wizard.Sheet().GetPage(i)->TemplateCaption());
    }
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(wizard.Sheet().TemplateCaption(), c.title);
    EXPECT_EQ(wizard.UssPage() != nullptr, c.model == sim::Model::Mx5270A);
  }
}

// The whole run of a good scanner; the README's three pictures are taken on
// the way: the sensor page in phase II, the CMOS page and the final page.
TEST_F(CheckWizardWindow, AGoodScannerEndsOnOkAndIsRecordedInTheHistory) {
  TestPrompter prompter;
  prompter.ExpectMessage("Feed motor moving?", kit::Answer::Yes);
  prompter.ExpectMessage("Separation motor moving?", kit::Answer::Yes);
  options_.checkerTitle = true;
  checkwizard::CheckWizard wizard(bench_.Scanner(), options_);
  const std::filesystem::path history = check::DefaultHistoryPath();
  std::filesystem::remove(history);

  const int result = RunModal(wizard.Sheet(), [&](kit::Dialog& d) {
    auto& sheet = static_cast<kit::PropertySheet&>(d);
    CPspSensorCheckDlg& sensor = wizard.SensorPage();
    ASSERT_TRUE(ProcessUntil([&] { return sensor.Sensor().Phase() == 2; }));
    EXPECT_EQ(check::ResultOf(wizard.Results(), "Sensor Check"), std::nullopt);
    int driven = 0;
    for (const auto& input : CPspSensorCheckDlg::kInputs) {
      SetInput(input.bit, true);
      // The last input ends the phase, and the check clears what it passed.
      ASSERT_TRUE(ProcessUntil(
          [&] { return ((sensor.Sensor().PassedBits() >> input.bit) & 1u) != 0 || sensor.Sensor().Phase() == 0; }, 30s))
          << std::hex << sensor.Sensor().RawWord() << " " << sensor.Sensor().PassedBits() << " phase "
          << sensor.Sensor().Phase() << " " << sensor.GetText(CCheckTemplatePropertyPage::kStatusLine);
      SetInput(input.bit, false);
      if (++driven == 4) {
        // Four keys confirmed, the cover and the paper sensors still to come.
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        sensor.RefreshInputs();
        EXPECT_TRUE(kit::RenderToPng(sheet, (OutputFolder() / "check-wizard-sensor.png").string(), {.frame = true}));
      }
    }
    // The sensor page records OK and moves on; the ultrasonic page passes by itself.
    ASSERT_TRUE(ProcessUntil([&] { return sheet.GetActivePage() == &wizard.MotorPage(); }));
    EXPECT_EQ(check::ResultOf(wizard.Results(), "Sensor Check"), "OK");
    EXPECT_EQ(check::ResultOf(wizard.Results(), "USS Check"), "OK");
    // The motor questions come about a second after the page became active.
    ASSERT_TRUE(ProcessUntil([&] { return sheet.GetActivePage() == &wizard.CmosPage(); }));
    EXPECT_TRUE(kit::RenderToPng(sheet, (OutputFolder() / "check-wizard-cmos.png").string(), {.frame = true}));
    ASSERT_TRUE(ProcessUntil([&] { return sheet.GetActivePage() == &wizard.FinalPage(); }));
    EXPECT_TRUE(wizard.FinalPage().SummaryText().ends_with("QT5-2093 OK!")) << wizard.FinalPage().SummaryText();
    EXPECT_TRUE(d.IsShown(kit::ID_WIZFINISH));
    EXPECT_FALSE(wizard.FinalPage().IsEnabled(CCheckTemplatePropertyPage::kSkip));
    EXPECT_TRUE(kit::RenderToPng(sheet, (OutputFolder() / "check-wizard-final.png").string(), {.frame = true}));
    Click(d, kit::ID_WIZFINISH);
  });
  EXPECT_EQ(result, kit::ID_WIZFINISH);
  const auto finished = wizard.Finish(result);
  ASSERT_TRUE(finished.summary.has_value());
  EXPECT_TRUE(finished.summary->allOk);
  EXPECT_EQ(wizard.Results().GetLines(),
            (std::vector<std::string>{"Sensor Check.result=OK", "USS Check.result=OK", "Motor Check.result=OK",
                                      "CMOS Check.result=OK", "Firmware Version Check.result=OK"}));
  const auto records = check::ReadHistory(history).records;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].ok);
  EXPECT_EQ(records[0].partNumber, "QT5-2093");
  EXPECT_EQ(records[0].entries.size(), 5u);
}

TEST_F(CheckWizardWindow, SkipStopsARunningCheckNgAndPassesOverAPageWithoutOne) {
  TestPrompter prompter;
  prompter.ExpectMessage("Feed motor moving?", kit::Answer::No);
  prompter.ExpectMessage("Separation motor moving?", kit::Answer::Yes);
  checkwizard::CheckWizard wizard(bench_.Scanner(), options_);
  RunModal(wizard.Sheet(), [&](kit::Dialog& d) {
    auto& sheet = static_cast<kit::PropertySheet&>(d);
    ASSERT_TRUE(ProcessUntil([&] { return wizard.SensorPage().Sensor().Phase() == 2; }));
    Click(wizard.SensorPage(), CCheckTemplatePropertyPage::kSkip);
    ASSERT_TRUE(ProcessUntil([&] { return sheet.GetActivePage() == wizard.UssPage(); }));
    EXPECT_EQ(check::ResultOf(wizard.Results(), "Sensor Check"), "NG");
    EXPECT_EQ(wizard.SensorPage().GetText(CCheckTemplatePropertyPage::kResultList), "Sensor Check.result=NG\n");
    ASSERT_TRUE(ProcessUntil([&] { return sheet.GetActivePage() == &wizard.MotorPage(); }));
    // A "No" keeps the wizard on the motor page; Skip then passes over it
    // without another entry.
    ASSERT_TRUE(ProcessUntil([&] { return check::ResultOf(wizard.Results(), "Motor Check") == "NG"; }));
    EXPECT_EQ(sheet.GetActivePage(), &wizard.MotorPage());
    Click(wizard.MotorPage(), CCheckTemplatePropertyPage::kSkip);
    EXPECT_EQ(sheet.GetActivePage(), &wizard.CmosPage());
    EXPECT_EQ(check::ResultOf(wizard.Results(), "Motor Check"), "NG");
    // "Retry All" clears every result and goes back to the first page.
    Click(wizard.CmosPage(), CCheckTemplatePropertyPage::kRetryAll);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_TRUE(wizard.Results().GetLines().empty() ||
                wizard.Results().GetLines() == std::vector<std::string>{"Sensor Check.Sensor Off check.result=OK"});
    d.EndDialog(kit::IDCANCEL);
  });
  const auto finished = wizard.Finish(kit::IDCANCEL);
  EXPECT_FALSE(finished.summary.has_value());  // the final page was never reached: nothing recorded
}

}  // namespace

namespace {

// The ADMIN level's "&Board Check..." opens the same wizard without a title
// of its own: the sheet shows the active page's caption.
TEST(CheckWizardFromTheServiceWindow, BoardCheckOpensTheWizardUntitled) {
  shelltest::VirtualBench bench;
  ASSERT_EQ(bench.Connect(), 1);
  const int previous = GetUserLevel();
  SetUserLevel(kUserLevelAdmin);
  CLumoToolDlg window(bench.Scanner());
  std::string title;
  std::string caption;
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_TRUE(d.IsEnabled(CLumoToolDlg::kBoardCheck));
    kit::testing::ScriptNextModal([&](kit::Dialog& sheet) {
      title = sheet.TemplateCaption();
      caption = sheet.GetCaption();
      kit::testing::PressKey(sheet, Qt::Key_Escape);
    });
    Click(d, CLumoToolDlg::kBoardCheck);
    Click(d, CLumoToolDlg::kClose);
  });
  SetUserLevel(previous);
  EXPECT_EQ(title, "");
  EXPECT_EQ(caption, "Sensor Check");
}

}  // namespace
