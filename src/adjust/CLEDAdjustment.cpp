/*
 * Keeps six LED rows in a fixed array: the constructor numbers each row's setting IDs, SetTargets
 * writes the two targets, and every getter goes through Find, which turns an out-of-range row into
 * a null pointer that the getter reports as 0.
 */
#include "adjust/CLEDAdjustment.h"

CLEDAdjustment::CLEDAdjustment() {
  for (int i = 0; i < kRowCount; ++i) {
    // Row i gets IDs 23 + 2i and 24 + 2i; for example, row 2 gets 27 and 28, and row 5 gets 33 and
    // 34.
    rows_[static_cast<std::size_t>(i)].frontId = 23 + 2 * i;
    rows_[static_cast<std::size_t>(i)].backId = 24 + 2 * i;
  }
}

const CLEDAdjustment::Row* CLEDAdjustment::Find(int row) const {
  if (row < 0 || row >= kRowCount) {
    return nullptr;
  }
  return &rows_[static_cast<std::size_t>(row)];
}

std::int32_t CLEDAdjustment::GetFrontTarget(int row) const {
  const Row* found = Find(row);
  return found != nullptr ? found->frontTarget : 0;
}

std::int32_t CLEDAdjustment::GetBackTarget(int row) const {
  const Row* found = Find(row);
  return found != nullptr ? found->backTarget : 0;
}

std::int32_t CLEDAdjustment::GetFrontId(int row) const {
  const Row* found = Find(row);
  return found != nullptr ? found->frontId : 0;
}

std::int32_t CLEDAdjustment::GetBackId(int row) const {
  const Row* found = Find(row);
  return found != nullptr ? found->backId : 0;
}

void CLEDAdjustment::SetTargets(int row, std::int32_t frontTarget, std::int32_t backTarget) {
  // Rows outside 0..kRowCount-1 are dropped silently, using the same range test as Find.
  if (row < 0 || row >= kRowCount) {
    return;
  }
  rows_[static_cast<std::size_t>(row)].frontTarget = frontTarget;
  rows_[static_cast<std::size_t>(row)].backTarget = backTarget;
}
