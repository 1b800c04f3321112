#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/Prompter.h"

namespace kit::testing {

// One question the prompter was asked.
struct AskedPrompt {
  enum class Kind { Message, File };
  Kind kind = Kind::Message;
  MessageRequest message;  // Kind::Message
  FileRequest file;        // Kind::File
};

// A prompter for tests: answers from a queue, in order, and records every
// question. A question with no queued answer, an answer of the wrong kind
// (a file for a message box, Yes for an OK box) or a message whose text
// differs from the expected one is reported through ReportFailure and gets
// the most cautious answer (Cancel, No, no file). Thread-safe.
class ScriptedPrompter : public Prompter {
 public:
  // The next message box is answered with `answer`.
  ScriptedPrompter& Reply(Answer answer);
  // The next message box must show exactly `text`; it is answered with `answer`.
  ScriptedPrompter& ExpectMessage(std::string text, Answer answer = Answer::Ok);
  // The next file dialog returns `path` / is cancelled.
  ScriptedPrompter& ChooseFile(std::string path);
  ScriptedPrompter& CancelFile();

  Answer Message(const MessageRequest& request, QWidget* owner) override;
  std::optional<std::string> File(const FileRequest& request, QWidget* owner) override;

  std::vector<AskedPrompt> Asked() const;
  // The texts of the message boxes shown so far, in order.
  std::vector<std::string> MessageTexts() const;
  // Answers queued and not used yet.
  std::size_t PendingAnswers() const;

 private:
  struct Scripted {
    AskedPrompt::Kind kind;
    Answer answer = Answer::Ok;
    std::optional<std::string> expectedText;
    std::optional<std::string> path;
  };

  mutable std::mutex mutex_;
  std::deque<Scripted> script_;
  std::vector<AskedPrompt> asked_;
};

}  // namespace kit::testing
