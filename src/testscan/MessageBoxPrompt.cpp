/*
 * Wraps a modal OK message box, owned by `owner`, as an operator prompt taking text and title.
 */
#include "testscan/MessageBoxPrompt.h"

#include "kit/Prompter.h"

OperatorPrompt MessageBoxPrompt(QWidget* owner) {
  return [owner](const std::string& text, const std::string& title) {
    kit::MessageBox(text, kit::Buttons::Ok, kit::Icon::None, owner, title);
  };
}
