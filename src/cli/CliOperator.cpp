/*
 * Turns operator prompts into messages on stderr. With --yes it goes on at once; otherwise it
 * waits for Enter and throws CCmdError when stdin ends. With a virtual scanner, the prompt text is
 * then passed to the device action.
 */
#include "cli/CliOperator.h"

#include <iostream>
#include <string>
#include <utility>

#include "cli/CliContext.h"
#include "link/CCmdError.h"

CliOperator::CliOperator(CliContext& context, bool yes, DeviceAction actOnDevice)
    : context_(context), yes_(yes), actOnDevice_(std::move(actOnDevice)) {}

OperatorPrompt CliOperator::Prompt() {
  return [this](const std::string& text, const std::string& title) { Ask(text, title); };
}

void CliOperator::Ask(const std::string& text, const std::string& title) {
  // The title is left off when it is empty or the same as the text.
  const std::string shown = title.empty() || title == text ? text : title + ": " + text;
  if (yes_) {
    std::cerr << shown << " (--yes)" << std::endl;
  } else {
    std::cerr << shown << " - press Enter when done" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line)) {
      throw CCmdError("Cancelled: no answer to \"" + text + "\" (give --yes to go on without asking)");
    }
  }
  if (context_.HasVirtualDevice() && actOnDevice_) {
    actOnDevice_(text);
  }
}
