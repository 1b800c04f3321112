/*
 * Forwards status texts to the page; AddStatusLines sends the growing text each time, e.g.
 * "A\r\n", then "A\r\nB\r\n".
 */
#include "check/CCheckProcStatusManager.h"

#include "base/Localisation.h"

void CCheckProcStatusManager::AddStatus(const std::string& text) {
  page_.AddStatus(text);
}

void CCheckProcStatusManager::AddStatusLines(const std::vector<std::string>& lines) {
  std::string shown;
  for (const std::string& line : lines) {
    shown += LocText(line) + "\r\n";
    AddStatus(shown);
  }
}
