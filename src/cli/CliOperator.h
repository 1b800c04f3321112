#pragma once

#include <functional>
#include <string>

#include "adjust/OperatorPrompt.h"

class CliContext;

// What the operator does by hand on lumoctl's command line. The prompt is
// printed on stderr; with --yes the command goes on at once, otherwise it
// waits for Enter on the standard input (an end of input cancels the
// command). On the virtual scanner the same prompt also makes `actOnDevice`
// do the operator's part (lay a sheet in, insert a plate), reported on
// stderr, so that a measurement there sees what it asked for.
class CliOperator {
 public:
  using DeviceAction = std::function<void(const std::string& text)>;

  CliOperator(CliContext& context, bool yes, DeviceAction actOnDevice);

  // The prompt to hand to an operation; called on its worker thread.
  OperatorPrompt Prompt();

 private:
  void Ask(const std::string& text, const std::string& title);

  CliContext& context_;
  bool yes_;
  DeviceAction actOnDevice_;
};
