#pragma once

#include <QFont>
#include <string_view>

namespace kit {

// A font by the old face name and point size. Faces that this system lacks
// fall back to a font of the same kind: fixed-pitch faces ("FixedSys",
// "Courier", "Terminal", ...) to an installed family that really is
// fixed-pitch, all others to the system's sans-serif font.
QFont MakeFont(std::string_view face, int pointSize);

// The dialog font: the translation of "MS Sans Serif/8" (face and points).
QFont LocalisedDialogFont();

}  // namespace kit
