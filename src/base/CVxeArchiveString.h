#pragma once

#include <string>
#include <string_view>

#include "base/CVxeArchive.h"

// A text setting; compared byte by byte, so a change of letter case counts.
// Changing it never touches the settings store.
class CVxeArchiveString : public CVxeArchive {
 public:
  CVxeArchiveString() = default;
  explicit CVxeArchiveString(std::string value) : value_(value), loadedValue_(std::move(value)) {}

  int GetType() const override { return kTypeString; }
  bool IsModified() const override { return value_ != loadedValue_; }

  const std::string& Get() const { return value_; }
  void Set(std::string value) { value_ = std::move(value); }
  const std::string& GetLoaded() const { return loadedValue_; }

 private:
  friend std::string LoadString(CVxeArchiveString&, std::string_view, std::string_view, std::string_view);

  std::string value_;
  std::string loadedValue_;
};

// Reads the text (the default when absent), makes it both the current and
// the loaded value, records section and entry, and returns it.
std::string LoadString(CVxeArchiveString& archive, std::string_view section, std::string_view entry,
                       std::string_view defaultValue);

// Writes the current value when it differs from the loaded one. The loaded
// value stays as it was read. Returns whether a value was written.
bool SaveString(const CVxeArchiveString& archive);
