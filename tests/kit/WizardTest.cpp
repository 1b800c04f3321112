/*
 * Exercises PropertySheet in wizard mode with TracePage pages that append each callback to one
 * shared trace, so tests can compare the exact order of init, activation, next/back, kill, finish
 * and destroy. Each test runs the sheet modally with RunModal and presses its buttons. They check
 * that the sheet is sized for its largest page, that pages can refuse to be left or finished, that
 * a queued button press waits for the event loop, and that an exception from a page ends the run.
 */
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "kit/PropertySheet.h"
#include "kit/testing/GTestKit.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;

// Pages that write what happens to them into one shared trace.
class TracePage : public kit::PropertyPage {
 public:
  // The trace is held by reference, so it must outlive the page.
  TracePage(std::string name, std::vector<std::string>& trace, kit::DluSize size = {200, 100})
      : PropertyPage(name, size), name_(std::move(name)), trace_(trace) {
    AddStatic(1298, "status", {7, 7, 150, 8});
  }
  bool refuseToLeave = false;
  bool refuseToFinish = false;

  void OnSetActive() override { trace_.push_back(name_ + " active"); }
  bool OnKillActive() override {
    trace_.push_back(name_ + " kill");
    // Returning false keeps the sheet on this page.
    return !refuseToLeave;
  }
  int OnWizardNext() override {
    trace_.push_back(name_ + " next");
    // kWizardAdjacentPage lets the sheet move to the neighbouring page rather than to a chosen
    // one.
    return kit::kWizardAdjacentPage;
  }
  int OnWizardBack() override {
    trace_.push_back(name_ + " back");
    return kit::kWizardAdjacentPage;
  }
  bool OnWizardFinish() override {
    trace_.push_back(name_ + " finish");
    return !refuseToFinish;
  }

 protected:
  void OnInitDialog() override { trace_.push_back(name_ + " init"); }
  void OnDestroy() override { trace_.push_back(name_ + " destroy"); }

 private:
  std::string name_;
  std::vector<std::string>& trace_;
};

// Members are built in declaration order. The trace therefore exists before the pages that hold a
// reference to it, and the pages exist before the sheet that receives them. The motor page is the
// largest of the three.
struct Wizard {
  std::vector<std::string> trace;
  TracePage sensor{"Sensor Check", trace};
  TracePage motor{"Motor Check", trace, {220, 120}};
  TracePage final{"Final", trace};
  kit::PropertySheet sheet;

  Wizard() {
    sheet.AddPage(sensor);
    sheet.AddPage(motor);
    sheet.AddPage(final);
  }
};

TEST(Wizard, GoesNextBackAndFinishes) {
  Wizard wizard;
  const int result = RunModal(wizard.sheet, [&](kit::Dialog& d) {
    auto& sheet = static_cast<kit::PropertySheet&>(d);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.GetCaption(), "Sensor Check");  // no title of its own: the page's
    EXPECT_FALSE(d.IsEnabled(kit::ID_WIZBACK));
    EXPECT_TRUE(d.IsShown(kit::ID_WIZNEXT));
    EXPECT_FALSE(d.IsShown(kit::ID_WIZFINISH));
    EXPECT_TRUE(wizard.sensor.isVisible());

    Click(d, kit::ID_WIZNEXT);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_FALSE(wizard.sensor.isVisible());
    EXPECT_TRUE(wizard.motor.isVisible());
    EXPECT_TRUE(d.IsEnabled(kit::ID_WIZBACK));
    Click(d, kit::ID_WIZBACK);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    Click(d, kit::ID_WIZNEXT);
    Click(d, kit::ID_WIZNEXT);
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    EXPECT_FALSE(d.IsShown(kit::ID_WIZNEXT));
    EXPECT_TRUE(d.IsShown(kit::ID_WIZFINISH));
    Click(d, kit::ID_WIZFINISH);
  });
  EXPECT_EQ(result, kit::ID_WIZFINISH);
  // Init runs only on a page's first activation, so Sensor Check is not initialised again after
  // Back. Next or back is called before kill on the page being left, while on the last page Finish
  // runs without a kill. All three pages are destroyed in page order when the run ends, before
  // RunModal returns.
  const std::vector<std::string> expected = {
      "Sensor Check init",  "Sensor Check active", "Sensor Check next",    "Sensor Check kill",   "Motor Check init",
      "Motor Check active", "Motor Check back",    "Motor Check kill",     "Sensor Check active", "Sensor Check next",
      "Sensor Check kill",  "Motor Check active",  "Motor Check next",     "Motor Check kill",    "Final init",
      "Final active",       "Final finish",        "Sensor Check destroy", "Motor Check destroy", "Final destroy",
  };
  EXPECT_EQ(wizard.trace, expected);
}

TEST(Wizard, SheetIsSizedForItsLargestPageAndButtonsFollowThePage) {
  Wizard wizard;
  RunModal(wizard.sheet, [&](kit::Dialog& d) {
    const QSize motor = wizard.motor.size();
    EXPECT_GE(d.width(), motor.width());
    // The sheet has room for the largest page plus the button row, which lies below the page.
    EXPECT_GE(d.height(), motor.height() + d.ControlRect(kit::IDCANCEL).height());
    EXPECT_GT(d.ControlRect(kit::IDCANCEL).top(), wizard.motor.geometry().bottom());
    // A page offers what it wants: Finish only on the last page, none otherwise.
    auto& sheet = static_cast<kit::PropertySheet&>(d);
    // The flags decide which wizard buttons show and are enabled, replacing what the sheet chose
    // for the current page.
    sheet.SetWizardButtons(kit::kWizNone);
    EXPECT_FALSE(d.IsEnabled(kit::ID_WIZBACK));
    EXPECT_FALSE(d.IsEnabled(kit::ID_WIZNEXT));
    sheet.SetWizardButtons(kit::kWizDisabledFinish);
    EXPECT_TRUE(d.IsShown(kit::ID_WIZFINISH));
    EXPECT_FALSE(d.IsEnabled(kit::ID_WIZFINISH));
    d.EndDialog(kit::IDCANCEL);
  });
}

TEST(Wizard, PagesMayRefuseToBeLeftOrFinishedAndRetryActivatesAgain) {
  Wizard wizard;
  wizard.sensor.refuseToLeave = true;
  const int result = RunModal(wizard.sheet, [&](kit::Dialog& d) {
    auto& sheet = static_cast<kit::PropertySheet&>(d);
    Click(d, kit::ID_WIZNEXT);
    // Next was called but kill refused, so the index stays 0 and no other page is activated.
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    wizard.sensor.refuseToLeave = false;
    // "Retry": the active page is made active again.
    wizard.trace.clear();
    EXPECT_TRUE(sheet.SetActivePage(0));
    EXPECT_EQ(wizard.trace, (std::vector<std::string>{"Sensor Check kill", "Sensor Check active"}));
    // "Retry All" from a later page.
    sheet.SetActivePage(2);
    wizard.final.refuseToFinish = true;
    Click(d, kit::ID_WIZFINISH);
    // Finish was refused, so the run continues.
    EXPECT_FALSE(d.IsEnded());
    // A page moves the wizard on by itself: a queued button press.
    sheet.SetActivePage(1);
    sheet.PressButton(kit::ID_WIZNEXT);
    // The press is queued, so nothing moves until events are processed.
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    kit::testing::ProcessEvents();
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    Click(d, kit::IDCANCEL);
  });
  EXPECT_EQ(result, kit::IDCANCEL);
}

TEST(Wizard, SheetTitleStartPageAndOwnedPages) {
  std::vector<std::string> trace;
  kit::PropertySheet sheet("MX-5270A checker");
  sheet.AddPage(std::make_unique<TracePage>("one", trace));
  sheet.AddPage(std::make_unique<TracePage>("two", trace));
  EXPECT_EQ(sheet.GetPageCount(), 2);
  EXPECT_TRUE(sheet.SetActivePage(1));  // before it runs: the start page
  EXPECT_FALSE(sheet.SetActivePage(5));
  RunModal(sheet, [](kit::Dialog& d) {
    EXPECT_EQ(d.GetCaption(), "MX-5270A checker");
    EXPECT_EQ(static_cast<kit::PropertySheet&>(d).GetActiveIndex(), 1);
    kit::testing::PressKey(d, Qt::Key_Escape);
  });
  // Escape ends the run as Cancel would.
  EXPECT_EQ(sheet.Result(), kit::IDCANCEL);
  // Page one was never shown, so it was neither initialised nor destroyed.
  EXPECT_EQ(trace, (std::vector<std::string>{"two init", "two active", "two destroy"}));
}

TEST(Wizard, AnExceptionInAPageEndsTheSheet) {
  class Throws : public kit::PropertyPage {
   public:
    Throws() : PropertyPage("Throws", {100, 50}) { AddButton(1165, "Ski&p", {7, 7, 50, 14}); }

   protected:
    void OnCommand(int id, kit::Notify code) override {
      if (id == 1165) {
        throw std::runtime_error("check thread could not start");
      }
      // Other commands keep the page's normal handling.
      PropertyPage::OnCommand(id, code);
    }
  };
  Throws page;
  kit::PropertySheet sheet;
  sheet.AddPage(page);
  // The exception leaves the click, ends the modal run and comes out of RunModal. The sheet's
  // result is then kDialogFailed.
  EXPECT_THROW(RunModal(sheet, [&](kit::Dialog&) { Click(page, 1165); }), std::runtime_error);
  EXPECT_EQ(sheet.Result(), kit::kDialogFailed);
}

}  // namespace
