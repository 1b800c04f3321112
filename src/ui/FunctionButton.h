#pragma once

#include "ui/ServiceFunctions.h"

// One function button of a main window (the service window now, the factory
// window later): its caption, where it sits, which user levels see it, and
// what it does. A row names exactly one of
//  - `window`: the ServiceFunctions window it opens (`refresh`: the device
//    line is read again afterwards);
//  - `step`: the ServiceFunctions runner step it runs;
//  - neither: an action of the main window itself, available when
//    `available` says so (always when it is null).
struct FunctionButton {
  enum class Shown { Always, Admin, Factory, Never };

  int id;
  const char* caption;
  int column;
  Shown shown;
  ServiceFunctions::Window ServiceFunctions::*window = nullptr;
  ServiceFunctions::RunnerStep ServiceFunctions::*step = nullptr;
  bool refresh = false;
  bool (*available)(const ServiceFunctions& functions, int userLevel) = nullptr;
  // Whether the button works while the scanner runs its boot program (after
  // a load that broke off, nothing but loading firmware again does).
  bool inBootProgram = false;

  // Whether a user of `userLevel` sees the button.
  bool IsShownAt(int userLevel) const;
  // Whether this build has what the button needs.
  bool IsAvailable(const ServiceFunctions& functions, int userLevel) const;
  // Whether the button can be used now: this build has what it needs, and
  // the scanner's program (`bootProgram`: its boot program) runs it.
  bool IsUsable(const ServiceFunctions& functions, int userLevel, bool bootProgram) const;
};
