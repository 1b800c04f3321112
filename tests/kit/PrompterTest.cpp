/*
 * Drives the prompter calls through a ScriptedPrompter installed with PrompterScope. Scripted
 * replies, expected messages and file choices are consumed in the order the code asks, and each
 * question is recorded with its text, title, buttons, icon or file request. Questions the script
 * did not plan get the cautious answer and are reported through the failure reporter. Further
 * tests cover worker threads, nested scopes, unused answers, and the conversion of pipe-separated
 * file filters to Qt name filters.
 */
#include <gtest/gtest-spi.h>

#include <thread>

#include "kit/FileFilter.h"
#include "kit/Prompter.h"
#include "kit/testing/GTestKit.h"

namespace {

using kit::Answer;
using kit::Buttons;
using kit::testing::ScriptedPrompter;

// Collects script failures instead of failing the test.
class CollectFailures {
 public:
  // Replaces the global failure reporter so each script failure is stored. The destructor installs
  // a reporter that adds a test failure, which is not necessarily the reporter that was active
  // before.
  CollectFailures() {
    kit::testing::SetFailureReporter([this](const std::string& message) { messages.push_back(message); });
  }
  ~CollectFailures() {
    kit::testing::SetFailureReporter([](const std::string& message) { ADD_FAILURE() << message; });
  }
  std::vector<std::string> messages;
};

TEST(ScriptedPrompter, AnswersMessageBoxesInOrderAndRecordsThem) {
  ScriptedPrompter prompter;
  kit::PrompterScope scope(prompter);
  // Three entries for three questions: Cancel for the OK/Cancel box, a check of the information
  // message's text, and Yes for the yes/no box.
  prompter.Reply(Answer::Cancel).ExpectMessage("Completed").Reply(Answer::Yes);

  EXPECT_FALSE(kit::AskOkCancel("Write to flash?"));
  kit::ShowMessage("Completed", kit::Icon::Information);
  EXPECT_TRUE(kit::AskYesNo("Overwrite?"));

  const auto asked = prompter.Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].message.text, "Write to flash?");
  // Calls made without a title get the tool's default title.
  EXPECT_EQ(asked[0].message.title, "5270CTool");
  EXPECT_EQ(asked[0].message.buttons, Buttons::OkCancel);
  EXPECT_EQ(asked[1].message.icon, kit::Icon::Information);
  EXPECT_EQ(asked[2].message.buttons, Buttons::YesNo);
  EXPECT_EQ(prompter.MessageTexts(), (std::vector<std::string>{"Write to flash?", "Completed", "Overwrite?"}));
  EXPECT_EQ(prompter.PendingAnswers(), 0u);

  prompter.Reply(Answer::Ok);
  // An explicit title argument replaces the default, including its leading space.
  EXPECT_EQ(kit::MessageBox("No Shading Data.", Buttons::Ok, kit::Icon::None, nullptr, " Tarnik.exe"), Answer::Ok);
  EXPECT_EQ(prompter.Asked().back().message.title, " Tarnik.exe");
}

TEST(ScriptedPrompter, AnswersFileDialogs) {
  ScriptedPrompter prompter;
  kit::PrompterScope scope(prompter);
  // File answers queue like message replies: the first dialog gets the path and the second is
  // cancelled.
  prompter.ChooseFile("/data/firm.mot").CancelFile();
  EXPECT_EQ(kit::GetOpenFileName("MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||", "MOT", "/data/last.mot"),
            std::optional<std::string>("/data/firm.mot"));
  EXPECT_EQ(kit::GetSaveFileName("Dat File(*.DAT)|*.Dat|All Files(*.*)|*.*||", "DAT", "00000080_00000100.dat"),
            std::nullopt);
  const auto asked = prompter.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, kit::testing::AskedPrompt::Kind::File);
  EXPECT_EQ(asked[0].file.mode, kit::FileRequest::Mode::Open);
  EXPECT_EQ(asked[0].file.defaultExtension, "MOT");
  EXPECT_EQ(asked[0].file.initialPath, "/data/last.mot");
  EXPECT_EQ(asked[1].file.mode, kit::FileRequest::Mode::Save);
  // The recorded request keeps the filter in its original pipe-separated form.
  EXPECT_EQ(asked[1].file.filter, "Dat File(*.DAT)|*.Dat|All Files(*.*)|*.*||");
}

TEST(ScriptedPrompter, QuestionsOutsideTheScriptFailLoudlyAndGetTheCautiousAnswer) {
  ScriptedPrompter prompter;
  kit::PrompterScope scope(prompter);
  CollectFailures failures;

  // With an empty script, a yes/no box gets No, an OK/Cancel box gets Cancel and a file dialog
  // gets nothing. Each of these adds one failure.
  EXPECT_EQ(kit::MessageBox("Erase?", Buttons::YesNo), Answer::No);
  EXPECT_EQ(kit::MessageBox("Go on?", Buttons::OkCancel), Answer::Cancel);
  EXPECT_EQ(kit::GetOpenFileName("", ""), std::nullopt);
  prompter.Reply(Answer::Yes);
  EXPECT_EQ(kit::MessageBox("Not Paper"), Answer::Ok);  // Yes isn't offered by an OK box
  prompter.ChooseFile("/x");
  EXPECT_EQ(kit::MessageBox("Cover Open.", Buttons::OkCancel), Answer::Cancel);  // a file was scripted
  prompter.ExpectMessage("Completed");
  // The scripted check names a different text, so the box still gets Ok but the mismatch becomes
  // the sixth failure.
  EXPECT_EQ(kit::MessageBox("Failed"), Answer::Ok);

  // One failure per question above, in call order; index 1 is "Go on?" and index 4 is the message
  // asked where a file was scripted.
  ASSERT_EQ(failures.messages.size(), 6u);
  EXPECT_NE(failures.messages[0].find("unscripted message box \"Erase?\""), std::string::npos);
  EXPECT_NE(failures.messages[2].find("unscripted file-open dialog"), std::string::npos);
  EXPECT_NE(failures.messages[3].find("not offered"), std::string::npos);
  EXPECT_NE(failures.messages[5].find("expected message box \"Completed\""), std::string::npos);
}

TEST(ScriptedPrompter, WorkerThreadsAskThroughTheSamePrompter) {
  ScriptedPrompter prompter;
  kit::PrompterScope scope(prompter);
  prompter.ExpectMessage("Adjustment failed.").ExpectMessage(" Cover Open.");
  // Calls from another thread reach the prompter installed by the scope, so the scope is not
  // limited to the thread that created it.
  std::thread worker([] {
    kit::ShowMessage("Adjustment failed.");
    kit::ShowMessage(" Cover Open.");
  });
  worker.join();
  EXPECT_EQ(prompter.PendingAnswers(), 0u);
}

TEST(PrompterScope, ScopesNestAndRestoreThePreviousPrompter) {
  kit::Prompter& desktop = kit::CurrentPrompter();
  ScriptedPrompter outer;
  ScriptedPrompter inner;
  {
    kit::PrompterScope outerScope(outer);
    EXPECT_EQ(&kit::CurrentPrompter(), &outer);
    {
      kit::PrompterScope innerScope(inner);
      EXPECT_EQ(&kit::CurrentPrompter(), &inner);
    }
    EXPECT_EQ(&kit::CurrentPrompter(), &outer);
  }
  EXPECT_EQ(&kit::CurrentPrompter(), &desktop);
  // Outside every scope, the current prompter is the desktop one, which is not a scripted
  // prompter.
  EXPECT_EQ(dynamic_cast<ScriptedPrompter*>(&desktop), nullptr);
}

TEST(TestPrompter, UnusedAnswersFailTheTest) {
  // A TestPrompter destroyed with answers left over reports a non-fatal failure that names them.
  EXPECT_NONFATAL_FAILURE(
      {
        kit::testing::TestPrompter prompter;
        prompter.Reply(Answer::Ok);
      },
      "never asked for");
}

TEST(FileFilter, OldFiltersBecomeQtNameFilters) {
  struct Case {
    const char* old;
    QStringList expected;
  };
  // Each old filter is a list of name|patterns pairs ended by ||. Every pattern is followed by its
  // other-case form unless that form is already listed, so *.Dat gives *.Dat *.dat *.DAT. The
  // pattern *.* and a name without patterns both become *. Patterns are split at ';' and
  // surrounding spaces. An empty filter, or one made only of bars, gives no entries.
  const Case cases[] = {
      {"MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||", {"MOT File(*.MOT) (*.mot *.MOT)", "All Files(*.*) (*)"}},
      {"Dat File(*.DAT)|*.Dat|All Files(*.*)|*.*||", {"Dat File(*.DAT) (*.Dat *.dat *.DAT)", "All Files(*.*) (*)"}},
      {"Text file (.txt)|*.txt|All files (*.*)|*.*|", {"Text file (.txt) (*.txt *.TXT)", "All files (*.*) (*)"}},
      {"Images|*.tif; *.BMP||", {"Images (*.tif *.TIF *.BMP *.bmp)"}},
      {"Odd|", {"Odd (*)"}},
      {"Log|*.log", {"Log (*.log *.LOG)"}},
      {"", {}},
      {"||", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::ConvertFileFilter(c.old), c.expected) << c.old;
  }
}

}  // namespace
