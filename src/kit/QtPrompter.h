#pragma once

#include "kit/Prompter.h"

namespace kit {

// The desktop prompter: real Qt message boxes and file dialogs, shown on
// the user-interface thread whichever thread asks.
class QtPrompter : public Prompter {
 public:
  Answer Message(const MessageRequest& request, QWidget* owner) override;
  std::optional<std::string> File(const FileRequest& request, QWidget* owner) override;
};

}  // namespace kit
