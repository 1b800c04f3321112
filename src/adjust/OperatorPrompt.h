#pragma once

#include <functional>
#include <string>

// Asks the operator to do something by hand (insert a plate, lay a sheet
// in) and returns when it is done: the windows show a message box with
// `text` and `title`, lumoctl waits for Enter or goes on with --yes. The
// texts arrive localised.
using OperatorPrompt = std::function<void(const std::string& text, const std::string& title)>;
