/*
 * Folds the situation another program wrote into ours with the common base as reference. Most
 * fields are taken over whole through Take, but the sheet count is merged as a difference and held
 * keys bit by bit. The returned flags report whether paper, cable or imaging fields in ours
 * actually changed.
 */
#include "sim/SituationMerge.h"

#include <algorithm>
#include <cstdint>

namespace sim {
namespace {

// A field added to the situation must be merged below too, or a change that
// another program makes to it would be lost.
static_assert(sizeof(Situation) == 112, "merge the new field of Situation in MergeSituation, then update this size");

template <class T>
bool Take(T& ours, const T& base, const T& theirs) {
  // No change when they kept the base value or already agree with us; the return value says
  // whether ours changed.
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
    // Example: ours 10, base 12, theirs 9 means they fed 3, so ours becomes 7; the 64-bit sum lets
    // a result below zero be clamped to 0 instead of wrapping.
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
  Take(ours.imprinterSupplyOff, base.imprinterSupplyOff, theirs.imprinterSupplyOff);
  Take(ours.jamNextSheet, base.jamNextSheet, theirs.jamNextSheet);
  // Keys: only the keys the other program pressed or let go.
  const std::uint32_t keysTheyChanged = theirs.heldKeys ^ base.heldKeys;
  // Example: base 0b01 and theirs 0b10 mark both bits changed, so ours takes both from theirs;
  // bits they left alone keep our value.
  ours.heldKeys = (ours.heldKeys & ~keysTheyChanged) | (theirs.heldKeys & keysTheyChanged);
  Take(ours.faults, base.faults, theirs.faults);
  changes.imaging = Take(ours.imagingFaults, base.imagingFaults, theirs.imagingFaults);
  changes.paper |= Take(ours.doubledInFeeder, base.doubledInFeeder, theirs.doubledInFeeder);
  changes.paper |= Take(ours.sheetsAtScanLine, base.sheetsAtScanLine, theirs.sheetsAtScanLine);
  changes.paper |= Take(ours.scanLineMedia, base.scanLineMedia, theirs.scanLineMedia);
  return changes;
}

}  // namespace sim
