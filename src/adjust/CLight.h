#pragma once

#include <cstdint>

// A table of LED rows: for each row the level its front and back LED must
// produce above the dark level and the setting IDs of those LEDs.
class CLight {
 public:
  CLight() = default;
  CLight(const CLight&) = default;
  CLight& operator=(const CLight&) = default;
  virtual ~CLight() = default;

  virtual std::int32_t GetFrontTarget(int row) const = 0;
  virtual std::int32_t GetBackTarget(int row) const = 0;
  virtual std::int32_t GetFrontId(int row) const = 0;
  virtual std::int32_t GetBackId(int row) const = 0;
};
