#pragma once

// GoogleTest glue for window tests; include it from test code only. It
// creates one QApplication for the test program (offscreen unless
// QT_QPA_PLATFORM says otherwise), turns kit script failures into test
// failures and makes every modal dialog take a queued script.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "kit/Prompter.h"
#include "kit/testing/FailureReport.h"
#include "kit/testing/ModalDriver.h"
#include "kit/testing/ScriptedPrompter.h"

namespace kit::testing {

class QtTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (QApplication::instance() == nullptr) {
      application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    SetFailureReporter([](const std::string& message) { ADD_FAILURE() << message; });
    InstallModalDriver();
  }
  void TearDown() override {
    SetFailureReporter({});
    application_.reset();
  }

 private:
  static inline char name_[] = "lumo-test";
  static inline char* argv_[] = {name_, nullptr};
  static inline int argc_ = 1;
  std::unique_ptr<QApplication> application_;
};

// Registered once per test program that includes this header.
inline ::testing::Environment* const kQtTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);  // GoogleTest takes ownership

// A scripted prompter that is the current one for its lifetime and fails the
// test when answers are left unused.
class TestPrompter : public ScriptedPrompter {
 public:
  TestPrompter() : scope_(*this) {}
  ~TestPrompter() override { EXPECT_EQ(PendingAnswers(), 0u) << "scripted answers were never asked for"; }
  TestPrompter(const TestPrompter&) = delete;
  TestPrompter& operator=(const TestPrompter&) = delete;

 private:
  PrompterScope scope_;
};

}  // namespace kit::testing
