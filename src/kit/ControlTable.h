#pragma once

#include <string_view>

#include "kit/DialogTypes.h"

namespace kit {

// One control of a window as its control table lists it: id, kind, text,
// rectangle in dialog units, style and, for up-down arrows, the edit they
// belong to. A window's controls are one constexpr array of these, in tab
// order, handed to Dialog::AddControls.
struct ControlSpec {
  int id = kNoId;
  Kind kind = Kind::Static;
  std::string_view text;
  Dlu rect;
  unsigned style = kNone;
  int buddy = kNoId;
};

}  // namespace kit
