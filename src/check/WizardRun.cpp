/*
 * Runs the wizard's checks one page after another without windows. Each check's thread runs with a
 * ConsoleReporter, and the calling thread waits for it to end. The motor and firmware checks then
 * run their interactive parts on the calling thread, and the page result is read back from the
 * shared result set. At the end FinalCheck builds the summary from that same set.
 */
#include "check/WizardRun.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "base/CResultSet.h"
#include "check/CheckResults.h"
#include "check/CmosCheck.h"
#include "check/FirmwareVersionCheck.h"
#include "check/MotorCheck.h"
#include "check/SensorCheck.h"
#include "check/UssCheck.h"
#include "check/WizardPlan.h"
#include "platform/Event.h"

namespace check {
namespace {

// Reports one page's check to the run's callbacks and wakes the run when
// the check thread ends.
class ConsoleReporter : public CheckReporter {
 public:
  // The options are held by reference; a reporter lives only for one loop pass of RunWizard, so
  // the options outlive it.
  ConsoleReporter(std::string checkName, const RunOptions& options)
      : checkName_(std::move(checkName)), options_(options) {}

  void AddStatus(const std::string& text) override {
    {
      std::lock_guard lock(mutex_);
      last_ = text;
    }
    if (options_.status) {
      options_.status(checkName_, text);
    }
  }
  void ResultsChanged() override {}
  // The result code is dropped; this only wakes WaitForEnd.
  void CheckEnded(int) override { ended_.Set(); }
  void ShowError(const std::string& text) override {
    AddStatus(text);
    if (options_.error) {
      options_.error(checkName_, text);
    }
  }

  void WaitForEnd() { ended_.Wait(); }
  std::string LastStatus() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::string checkName_;
  const RunOptions& options_;
  platform::Event ended_;
  mutable std::mutex mutex_;
  std::string last_;
};

}  // namespace

// The same order in which RunWizard builds its checks.
std::vector<std::string> CheckNames(bool ultrasonic) {
  std::vector<std::string> names = {SensorCheck::kName};
  if (ultrasonic) {
    names.emplace_back(UssCheck::kName);
  }
  names.insert(names.end(), {MotorCheck::kName, CmosCheck::kName, FirmwareVersionCheck::kName});
  return names;
}

RunOutcome RunWizard(CScanner& scanner, const CheckSettings& settings, const RunOptions& options) {
  RunOutcome outcome;
  const WizardPlan plan = PlanWizard(scanner);
  outcome.inquiryError = plan.inquiryError;

  CResultSet results;
  std::vector<std::unique_ptr<Check>> checks;
  checks.push_back(std::make_unique<SensorCheck>(scanner, results, settings));
  if (plan.ultrasonic) {
    checks.push_back(std::make_unique<UssCheck>(scanner, results, settings));
  }
  checks.push_back(std::make_unique<MotorCheck>(scanner, results, settings));
  checks.push_back(std::make_unique<CmosCheck>(scanner, results, settings));
  auto firmware = std::make_unique<FirmwareVersionCheck>(scanner, results, settings);
  // The DFD SUB comparison is on exactly when the ultrasonic page is present.
  firmware->SetDfdSub(plan.ultrasonic);
  checks.push_back(std::move(firmware));

  for (const auto& check : checks) {
    PageOutcome page;
    page.checkName = check->GetCheckName();
    // A skipped page starts no thread and reads no result, so its result stays "".
    if (options.skip.contains(page.checkName)) {
      page.skipped = true;
      outcome.pages.push_back(page);
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    ConsoleReporter reporter(page.checkName, options);
    check->SetReporter(&reporter);
    check->ResetResult();
    // When the thread cannot start, the page is recorded NG and the run goes on. The motor and
    // firmware parts below still run for such a page.
    if (!check->StartCheckThread()) {
      reporter.ShowError("The check thread could not be started.");
      check->RecordNG();
    } else {
      // Waits for CheckEnded, then joins the thread, so the thread has finished before the stack
      // reporter goes away and the next check starts.
      reporter.WaitForEnd();
      check->WaitCheckThread();
    }
    if (auto* motor = dynamic_cast<MotorCheck*>(check.get())) {
      // A fixed answer in options.answers wins. Otherwise `ask` decides, and with neither every
      // question is answered no. The caption is ignored.
      motor->RunMotorCheck([&options](const std::string& question, const std::string&) {
        if (options.answers) {
          return *options.answers;
        }
        return options.ask ? options.ask(question) : false;
      });
    } else if (auto* versions = dynamic_cast<FirmwareVersionCheck*>(check.get())) {
      versions->RunVersionCheck(options.userLevel);
    }
    // Detached before the reporter is destroyed at the end of this pass.
    check->SetReporter(nullptr);
    page.result = ResultOf(results, page.checkName).value_or("");
    page.lastStatus = reporter.LastStatus();
    // The time includes the motor questions and the version comparison.
    page.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.pages.push_back(page);
  }

  FinalCheck final(scanner, results, settings);
  outcome.summary = final.BuildSummary();
  outcome.entries = results.GetLines();
  outcome.ok = outcome.summary.allOk;
  return outcome;
}

}  // namespace check
