#pragma once

#include <string>
#include <vector>

#include "check/CheckReporter.h"

// Feeds one page's status line. AddStatusLines shows a list of texts line
// by line: each localised text and a line end are added to what the line
// already shows, so the operator sees the lines appear one after another.
class CCheckProcStatusManager {
 public:
  explicit CCheckProcStatusManager(check::CheckReporter& page) : page_(page) {}
  virtual ~CCheckProcStatusManager() = default;

  virtual void AddStatus(const std::string& text);
  virtual void AddStatusLines(const std::vector<std::string>& lines);

 private:
  check::CheckReporter& page_;
};

// The messengers of the sensor, ultrasonic, motor and CMOS pages.
class CKeyDetectedStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};

class CUssStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};

class CMotorCheckStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};

class CCmosCheckStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};
