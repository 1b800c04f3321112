#pragma once

#include <optional>
#include <string>

#include "base/Product.h"

class QWidget;

namespace kit {

// The title of every message box unless its caller names another.
inline constexpr const char* kDefaultMessageTitle = product::kProgramName;

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };

struct MessageRequest {
  std::string text;
  std::string title = kDefaultMessageTitle;
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
};

struct FileRequest {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  std::string title;             // empty: the platform's "Open" / "Save As"
  std::string filter;            // the old form: "MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||"
  std::string defaultExtension;  // without the dot: "MOT"; added when the operator types none
  std::string initialPath;       // proposed file (with or without folder), or a folder
  bool overwritePrompt = true;   // save: ask before replacing a file
};

// Every question the tool asks the operator goes through the current
// prompter: message boxes and file dialogs. The desktop prompter shows real
// dialogs; tests install a scripted one. Texts arrive already localised.
//
// A prompter may be called from worker threads: the desktop prompter then
// shows the dialog on the user-interface thread and blocks the worker until
// it is answered, so the user-interface thread must never block waiting
// for a worker that may ask something (poll on a timer instead).
class Prompter {
 public:
  virtual ~Prompter() = default;
  // `owner` is the window the box belongs to, or null; only used on the
  // user-interface thread.
  virtual Answer Message(const MessageRequest& request, QWidget* owner) = 0;
  // The chosen path (UTF-8), or nothing when the operator cancelled.
  virtual std::optional<std::string> File(const FileRequest& request, QWidget* owner) = 0;
};

// The process-wide prompter: the desktop one unless a scope replaced it.
Prompter& CurrentPrompter();

// Replaces the current prompter for its lifetime (tests), restoring the
// previous one afterwards. Scopes nest; the prompter must outlive the scope.
class PrompterScope {
 public:
  explicit PrompterScope(Prompter& prompter);
  ~PrompterScope();
  PrompterScope(const PrompterScope&) = delete;
  PrompterScope& operator=(const PrompterScope&) = delete;

 private:
  Prompter* previous_;
};

// Shorthands through the current prompter.
Answer MessageBox(const std::string& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                  QWidget* owner = nullptr, const std::string& title = kDefaultMessageTitle);
void ShowMessage(const std::string& text, Icon icon = Icon::None, QWidget* owner = nullptr);
bool AskOkCancel(const std::string& text, Icon icon = Icon::Question, QWidget* owner = nullptr);
bool AskYesNo(const std::string& text, Icon icon = Icon::Question, QWidget* owner = nullptr);
std::optional<std::string> GetOpenFileName(const std::string& filter, const std::string& defaultExtension,
                                           const std::string& initialPath = {}, QWidget* owner = nullptr);
std::optional<std::string> GetSaveFileName(const std::string& filter, const std::string& defaultExtension,
                                           const std::string& initialPath = {}, QWidget* owner = nullptr,
                                           bool overwritePrompt = true);

const char* ToString(Buttons buttons);
const char* ToString(Icon icon);
const char* ToString(Answer answer);

}  // namespace kit
