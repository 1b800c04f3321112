#pragma once

#include <cstdint>
#include <string_view>

#include "base/CVxeArchive.h"

// An integer setting. Changing it never touches the settings store.
class CVxeArchiveLong : public CVxeArchive {
 public:
  CVxeArchiveLong() = default;
  explicit CVxeArchiveLong(std::int32_t value) : value_(value), loadedValue_(value) {}

  int GetType() const override { return kTypeLong; }
  bool IsModified() const override { return value_ != loadedValue_; }

  std::int32_t Get() const { return value_; }
  void Set(std::int32_t value) { value_ = value; }
  std::int32_t GetLoaded() const { return loadedValue_; }

 private:
  friend std::int32_t LoadLong(CVxeArchiveLong&, std::string_view, std::string_view, std::int32_t);

  std::int32_t value_ = 0;
  std::int32_t loadedValue_ = 0;
};

// Reads the integer (the default when absent), makes it both the current and
// the loaded value, records section and entry, and returns it.
std::int32_t LoadLong(CVxeArchiveLong& archive, std::string_view section, std::string_view entry,
                      std::int32_t defaultValue);

// Writes the current value when it differs from the loaded one. The loaded
// value stays as it was read. Returns whether a value was written.
bool SaveLong(const CVxeArchiveLong& archive);
