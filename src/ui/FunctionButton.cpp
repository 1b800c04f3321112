/*
 * Decides whether a function button is shown, available and usable, from the user level,
 * ServiceFunctions and the boot-program state.
 */
#include "ui/FunctionButton.h"

#include "app/AccessCodeLevel.h"

bool FunctionButton::IsShownAt(int userLevel) const {
  switch (shown) {
    case Shown::Always:
      return true;
    case Shown::Admin:
      return userLevel == kUserLevelAdmin;
    case Shown::Factory:
      return userLevel == kUserLevelFactory;
    case Shown::Never:
      return false;
  }
  return false;
}

bool FunctionButton::IsAvailable(const ServiceFunctions& functions, int userLevel) const {
  // A set window wins over step, and step wins over available. Each counts as available only when
  // its function is set.
  if (window != nullptr) {
    return static_cast<bool>(functions.*window);
  }
  if (step != nullptr) {
    return static_cast<bool>(functions.*step);
  }
  return available == nullptr || available(functions, userLevel);
}

bool FunctionButton::IsUsable(const ServiceFunctions& functions, int userLevel, bool bootProgram) const {
  // While the boot program runs, only buttons marked inBootProgram can be used.
  return (!bootProgram || inBootProgram) && IsAvailable(functions, userLevel);
}
