/*
 * Records where a setting was read from and marks it loaded.
 */
#include "base/CVxeArchive.h"

#include <utility>

void CVxeArchive::SetOrigin(std::string section, std::string entry) {
  section_ = std::move(section);
  entry_ = std::move(entry);
  loaded_ = true;
}
