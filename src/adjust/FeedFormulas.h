#pragma once

#include <cstdint>
#include <span>

// The arithmetic of the feed adjustments (registration, double feed,
// document sensor), free of the scanner so that every edge can be checked
// on its own. Integer divisions truncate toward zero; products are 64-bit
// so that no value of the scanner's range overflows.

// ---- edge search on a column profile (8-bit values, top row first) ----------

// Threshold of the registration's edge searches.
inline constexpr int kEdgeThreshold = 20;

// The first i (2 .. size - 3) where profile[i - 2] - profile[i + 2] exceeds
// `threshold`, plus 2: the row where the edge begins. 0 when there is none
// or the profile has 4 values or fewer. Logs the hit or the failure.
int SearchTopEdge(std::span<const std::uint8_t> profile, int threshold);
// The same test from i = size - 3 down to 2; the first hit gives
// size - i - 3, the distance of the edge from the bottom. 0 when none.
int SearchBottomEdge(std::span<const std::uint8_t> profile, int threshold);
// The searches of the left and right profile, added and halved.
int AverageTopEdge(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right, int threshold);
int AverageBottomEdge(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right, int threshold);

// ---- registration ----------------------------------------------------------

// The resist pair as the scanner stores it (two 16-bit values; the
// registration writes signed numbers into them).
struct ResistPair {
  std::int32_t first = 0;
  std::int32_t second = 0;
};

// The preset P = yResolution * resistMax / 600; the pair sent before the
// scan is (P, -P).
std::int32_t RegistrationPreset(std::int32_t yResolution, std::int32_t resistMax);
// The pair from the edges found: first = P - bottom * 600 / yResolution,
// second = top * 600 / yResolution - P (a resolution of 0 counts as 600).
ResistPair RegistrationResult(std::int32_t preset, std::int32_t top, std::int32_t bottom, std::int32_t yResolution);

// ---- double-feed detection --------------------------------------------------

// R = (target - average) / 2, rounded toward zero.
std::int32_t DfdRevision(std::int32_t target, std::int32_t average);
// N = target * coefficient / lightTarget as an unsigned 32-bit division (a
// negative coefficient wraps as the scanner's arithmetic does); a light
// target of 0 leaves the target as it was.
std::uint32_t DfdNewTarget(std::int32_t target, std::int32_t coefficient, std::int32_t lightTarget);
// The decision target of the next pass of the DFD stage 2: t + 2e on the
// first pass, t + e on later ones, kept to one byte (wrapping).
std::uint8_t DfdNextTarget(std::uint8_t target, std::int32_t error, bool firstPass);

// ---- document sensor ---------------------------------------------------------

// Readings of the document sensor adjustment.
inline constexpr int kDocumentSensorReadings = 10;
// (sum * 11 + 99) / 100: the average of ten readings raised by 10 % and
// rounded up.
std::uint32_t DocumentSensorValue(std::uint32_t sum);
