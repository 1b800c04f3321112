#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "adjust/FeedFormulas.h"
#include "base/CMsgBuffer.h"

class CScanner;

// The registration ("Regist", stored as "resist" data) adjustment and the
// double-feed part that goes with it: one sheet fed through a lamp-adjusted
// page scan at 300 dpi. The registration finds the sheet's top and bottom
// edges in the image and stores the resist pair that makes the image start
// and end where the paper does; the double-feed part sets the DFD decision
// target from the adjust value the scanner measured during the feed. With
// both parts off only the sheet goes through (the DFD adjustment's second
// stage uses that). Runs on the calling worker thread; the scanner's
// command errors propagate, "Not enough memory." when the page or a column
// profile cannot be had.
//
// Profile value "DebugRegistAdjust" (section "Scanner") non-zero: the page
// image and both column profiles are written to the temporary directory
// ("DebugAdjust.bmp", "DebugAdjustL.txt", "DebugAdjustR.txt").

inline constexpr const char* kDebugRegistAdjustEntry = "DebugRegistAdjust";

// What a run found and stored.
struct RegistOutcome {
  std::optional<ResistPair> resist;  // the pair stored (registration part)
  int topEdge = 0;
  int bottomEdge = 0;
  std::optional<std::uint16_t> dfdTarget;  // the new decision target (DFD part)
  std::int32_t dfdCoefficient = 0;
};

RegistOutcome RegistAdjustment(CScanner& scanner, bool regist, bool dfd);

// The DFD data page read from the scanner, at least 64 bytes (a short
// answer is filled with 0).
CMsgBuffer ReadDfdPage(CScanner& scanner);
// Byte `index` of the AD reading; a reading too short to hold it is a
// command error.
std::uint8_t ReadAdByte(CScanner& scanner, std::size_t index);
// Bytes of the AD reading used by the feed adjustments.
inline constexpr std::size_t kAdSensorLevel = 2;   // the ultrasonic (document) sensor level
inline constexpr std::size_t kAdAverageLevel = 3;  // its average level
