/*
 * Answers prompts from a mutex-guarded queue of scripted entries and logs each question in asked_.
 * The builder methods append entries. Message and File pop the front entry whatever its kind and
 * check it against the request. They report any mismatch through ReportFailure only after the lock
 * is released, so a reporter can call back into the prompter.
 */
#include "kit/testing/ScriptedPrompter.h"

#include "kit/testing/FailureReport.h"

namespace kit::testing {

namespace {

// Used whenever no valid scripted answer applies: it gives the declining answer, for example
// Cancel for OkCancel, and Cancel for values outside the switch.
Answer CautiousAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::OkCancel:
      return Answer::Cancel;
    case Buttons::YesNo:
      return Answer::No;
  }
  return Answer::Cancel;
}

// Whether the box shows a button for the answer; for example, Yes is not offered by OkCancel.
bool Offers(Buttons buttons, Answer answer) {
  switch (buttons) {
    case Buttons::Ok:
      return answer == Answer::Ok;
    case Buttons::OkCancel:
      return answer == Answer::Ok || answer == Answer::Cancel;
    case Buttons::YesNo:
      return answer == Answer::Yes || answer == Answer::No;
  }
  return false;
}

std::string Describe(const MessageRequest& request) {
  return "message box \"" + request.text + "\" (title \"" + request.title + "\", buttons " + ToString(request.buttons) +
         ")";
}

std::string Describe(const FileRequest& request) {
  return std::string(request.mode == FileRequest::Mode::Open ? "file-open" : "file-save") + " dialog (filter \"" +
         request.filter + "\", initial \"" + request.initialPath + "\")";
}

}  // namespace

ScriptedPrompter& ScriptedPrompter::Reply(Answer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back({AskedPrompt::Kind::Message, answer, std::nullopt, std::nullopt});
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectMessage(std::string text, Answer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back({AskedPrompt::Kind::Message, answer, std::move(text), std::nullopt});
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ChooseFile(std::string path) {
  std::lock_guard lock(mutex_);
  script_.push_back({AskedPrompt::Kind::File, Answer::Ok, std::nullopt, std::move(path)});
  return *this;
}

ScriptedPrompter& ScriptedPrompter::CancelFile() {
  std::lock_guard lock(mutex_);
  script_.push_back({AskedPrompt::Kind::File, Answer::Cancel, std::nullopt, std::nullopt});
  return *this;
}

Answer ScriptedPrompter::Message(const MessageRequest& request, QWidget* /*owner*/) {
  std::string failure;
  // Starts as the cautious answer and is replaced only when the entry's kind and button pass. A
  // text mismatch still keeps the scripted answer.
  Answer answer = CautiousAnswer(request.buttons);
  {
    std::lock_guard lock(mutex_);
    // The question is recorded before any check, so Asked and MessageTexts include unscripted
    // questions too.
    asked_.push_back({AskedPrompt::Kind::Message, request, {}});
    if (script_.empty()) {
      failure = "unscripted " + Describe(request);
    } else {
      // The entry is consumed even when it doesn't match, so the questions that follow still meet
      // their own entries.
      const Scripted next = script_.front();
      script_.pop_front();
      if (next.kind != AskedPrompt::Kind::Message) {
        failure = "a file dialog was scripted but the window showed a " + Describe(request);
      } else if (!Offers(request.buttons, next.answer)) {
        failure = std::string("scripted answer ") + ToString(next.answer) + " is not offered by " + Describe(request);
      } else {
        answer = next.answer;
        if (next.expectedText && *next.expectedText != request.text) {
          failure = "expected message box \"" + *next.expectedText + "\" but the window showed " + Describe(request);
        }
      }
    }
  }
  if (!failure.empty()) {
    ReportFailure(failure);
  }
  return answer;
}

std::optional<std::string> ScriptedPrompter::File(const FileRequest& request, QWidget* /*owner*/) {
  std::string failure;
  std::optional<std::string> path;
  {
    std::lock_guard lock(mutex_);
    asked_.push_back({AskedPrompt::Kind::File, {}, request});
    if (script_.empty()) {
      failure = "unscripted " + Describe(request);
    } else {
      const Scripted next = script_.front();
      script_.pop_front();
      if (next.kind != AskedPrompt::Kind::File) {
        failure = "a message box was scripted but the window showed a " + Describe(request);
      } else {
        // A CancelFile entry holds no path, so it returns nullopt just as a mismatch does.
        path = next.path;
      }
    }
  }
  if (!failure.empty()) {
    ReportFailure(failure);
  }
  return path;
}

std::vector<AskedPrompt> ScriptedPrompter::Asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

std::vector<std::string> ScriptedPrompter::MessageTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const AskedPrompt& asked : asked_) {
    if (asked.kind == AskedPrompt::Kind::Message) {
      texts.push_back(asked.message.text);
    }
  }
  return texts;
}

// TestPrompter checks this on destruction to flag answers that were never asked for.
std::size_t ScriptedPrompter::PendingAnswers() const {
  std::lock_guard lock(mutex_);
  return script_.size();
}

}  // namespace kit::testing
