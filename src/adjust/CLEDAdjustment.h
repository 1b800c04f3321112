#pragma once

#include <array>
#include <cstdint>

#include "adjust/CLight.h"

// The six rows of the LED adjustment: light group 1 red, green, blue (rows
// 0..2, IDs 23/24, 25/26, 27/28) and light group 2 red, green, blue (rows
// 3..5, IDs 29/30, 31/32, 33/34). Targets start at 0. A row outside 0..5
// reads as 0.
class CLEDAdjustment : public CLight {
 public:
  static constexpr int kRowCount = 6;

  CLEDAdjustment();

  std::int32_t GetFrontTarget(int row) const override;
  std::int32_t GetBackTarget(int row) const override;
  std::int32_t GetFrontId(int row) const override;
  std::int32_t GetBackId(int row) const override;

  // Both targets of one row; a row outside 0..5 is ignored.
  void SetTargets(int row, std::int32_t frontTarget, std::int32_t backTarget);

 private:
  struct Row {
    std::int32_t frontTarget = 0;
    std::int32_t backTarget = 0;
    std::int32_t frontId = 0;
    std::int32_t backId = 0;
  };
  const Row* Find(int row) const;

  std::array<Row, kRowCount> rows_{};
};
