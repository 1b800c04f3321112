#include "sim/SituationMerge.h"

#include <algorithm>
#include <cstdint>

namespace sim {
namespace {

template <class T>
bool Take(T& ours, const T& base, const T& theirs) {
  if (theirs == base || theirs == ours) {
    return false;
  }
  ours = theirs;
  return true;
}

}  // namespace

SituationChanges MergeSituation(Situation& ours, const Situation& base, const Situation& theirs) {
  SituationChanges changes;
  if (theirs.sheetsInFeeder != base.sheetsInFeeder) {
    const std::int64_t count = std::int64_t{ours.sheetsInFeeder} + theirs.sheetsInFeeder - base.sheetsInFeeder;
    const auto merged = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, UINT32_MAX));
    changes.paper = merged != ours.sheetsInFeeder;
    ours.sheetsInFeeder = merged;
  }
  changes.paper |= Take(ours.feederMedia, base.feederMedia, theirs.feederMedia);
  changes.paper |= Take(ours.whitePlate, base.whitePlate, theirs.whitePlate);
  Take(ours.jammedSheet, base.jammedSheet, theirs.jammedSheet);
  Take(ours.coverOpen, base.coverOpen, theirs.coverOpen);
  Take(ours.imprinterCoverOpen, base.imprinterCoverOpen, theirs.imprinterCoverOpen);
  changes.cable = Take(ours.unplugged, base.unplugged, theirs.unplugged);
  Take(ours.imprinterInstalled, base.imprinterInstalled, theirs.imprinterInstalled);
  Take(ours.jamNextSheet, base.jamNextSheet, theirs.jamNextSheet);
  // Keys: only the keys the other program pressed or let go.
  const std::uint32_t keysTheyChanged = theirs.heldKeys ^ base.heldKeys;
  ours.heldKeys = (ours.heldKeys & ~keysTheyChanged) | (theirs.heldKeys & keysTheyChanged);
  Take(ours.faults, base.faults, theirs.faults);
  return changes;
}

}  // namespace sim
