/*
 * Routes message boxes and file dialogs through the current Prompter: an atomic slot holds the one
 * set by the innermost PrompterScope, and while it is empty a QtPrompter built on first use
 * serves. The free helpers build a request and pass it to that prompter, turning answers into bool
 * where asked. ToString names the enum values and gives "?" for anything else.
 */
#include "kit/Prompter.h"

#include <atomic>

#include "kit/QtPrompter.h"

namespace kit {

namespace {

// A function-local static, so the slot exists before any scope uses it, whatever the order of
// static initialisation.
std::atomic<Prompter*>& CurrentSlot() {
  static std::atomic<Prompter*> current{nullptr};
  return current;
}

Prompter& DesktopPrompter() {
  static QtPrompter desktop;
  return desktop;
}

}  // namespace

Prompter& CurrentPrompter() {
  Prompter* current = CurrentSlot().load(std::memory_order_acquire);
  return current != nullptr ? *current : DesktopPrompter();
}

// The exchange saves the prompter that was current, so scopes must end in reverse order of their
// start: with A and then B inside it, B's end puts back A, and A's end puts back null, which
// selects the desktop prompter again.
PrompterScope::PrompterScope(Prompter& prompter)
    : previous_(CurrentSlot().exchange(&prompter, std::memory_order_acq_rel)) {}

PrompterScope::~PrompterScope() {
  CurrentSlot().store(previous_, std::memory_order_release);
}

Answer MessageBox(const std::string& text, Buttons buttons, Icon icon, QWidget* owner, const std::string& title) {
  return CurrentPrompter().Message(MessageRequest{text, title, buttons, icon}, owner);
}

void ShowMessage(const std::string& text, Icon icon, QWidget* owner) {
  MessageBox(text, Buttons::Ok, icon, owner);
}

// Any answer other than Ok, Cancel included, gives false.
bool AskOkCancel(const std::string& text, Icon icon, QWidget* owner) {
  return MessageBox(text, Buttons::OkCancel, icon, owner) == Answer::Ok;
}

bool AskYesNo(const std::string& text, Icon icon, QWidget* owner) {
  return MessageBox(text, Buttons::YesNo, icon, owner) == Answer::Yes;
}

std::optional<std::string> GetOpenFileName(const std::string& filter, const std::string& defaultExtension,
                                           const std::string& initialPath, QWidget* owner) {
  FileRequest request;
  request.mode = FileRequest::Mode::Open;
  request.filter = filter;
  request.defaultExtension = defaultExtension;
  request.initialPath = initialPath;
  return CurrentPrompter().File(request, owner);
}

// overwritePrompt is set only for saves; open requests keep the default.
std::optional<std::string> GetSaveFileName(const std::string& filter, const std::string& defaultExtension,
                                           const std::string& initialPath, QWidget* owner, bool overwritePrompt) {
  FileRequest request;
  request.mode = FileRequest::Mode::Save;
  request.filter = filter;
  request.defaultExtension = defaultExtension;
  request.initialPath = initialPath;
  request.overwritePrompt = overwritePrompt;
  return CurrentPrompter().File(request, owner);
}

const char* ToString(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return "Ok";
    case Buttons::OkCancel:
      return "OkCancel";
    case Buttons::YesNo:
      return "YesNo";
  }
  return "?";
}

const char* ToString(Icon icon) {
  switch (icon) {
    case Icon::None:
      return "None";
    case Icon::Information:
      return "Information";
    case Icon::Warning:
      return "Warning";
    case Icon::Error:
      return "Error";
    case Icon::Question:
      return "Question";
  }
  return "?";
}

const char* ToString(Answer answer) {
  switch (answer) {
    case Answer::Ok:
      return "Ok";
    case Answer::Cancel:
      return "Cancel";
    case Answer::Yes:
      return "Yes";
    case Answer::No:
      return "No";
  }
  return "?";
}

}  // namespace kit
