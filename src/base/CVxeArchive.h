#pragma once

#include <string>

// A setting kept in the application's profile of the settings store. It
// remembers where it was read from and what it was, so that saving writes
// back only what changed.
class CVxeArchive {
 public:
  enum Type { kTypeBase = 0, kTypeLong = 1, kTypeString = 2 };

  CVxeArchive() = default;
  CVxeArchive(const CVxeArchive&) = default;
  CVxeArchive& operator=(const CVxeArchive&) = default;
  virtual ~CVxeArchive() = default;

  virtual int GetType() const { return kTypeBase; }
  virtual bool IsModified() const { return false; }

  const std::string& GetSection() const { return section_; }
  const std::string& GetEntry() const { return entry_; }
  // Whether a load has recorded section and entry; only then can a save write.
  bool IsLoaded() const { return loaded_; }

 protected:
  void SetOrigin(std::string section, std::string entry);

 private:
  std::string section_;
  std::string entry_;
  bool loaded_ = false;
};
