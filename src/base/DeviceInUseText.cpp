/*
 * Builds the localised scanner-busy message, adding the holder's process number when one is known.
 */
#include "base/DeviceInUseText.h"

#include "base/Localisation.h"

std::string DeviceInUseText(long holderProcess) {
  if (holderProcess <= 0) {
    return LocText("The scanner is in use by another program.");
  }
  std::string text = LocText("The scanner is in use by another program (process %1).");
  // A translation without %1 shows no number.
  if (const auto at = text.find("%1"); at != std::string::npos) {
    text.replace(at, 2, std::to_string(holderProcess));
  }
  return text;
}
