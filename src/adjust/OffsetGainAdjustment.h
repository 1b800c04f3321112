#pragma once

#include <array>
#include <cstdint>

class CScanner;

// The iterative offset and gain adjustment of the analog front end, the
// "Anapro Adjustment..." step of the sensor adjustment sequence. Channel 0
// is the front (or the flatbed's red), channel 1 the back (or blue / gray
// even pixels), channel 2 the flatbed's green / gray odd pixels. These
// adjustments work on the channel bytes only: the sensor setting page
// carries channels 0 and 1 in its spare bytes, and the front end applies a
// channel to every sensor part of its side whose own byte is 0 (the
// gain-offset sequence clears them). All of it runs on the calling worker
// thread; the scanner's command errors propagate.

// The dark minimum of each channel as the last offset measurement found it.
using DarkMinima = std::array<std::uint32_t, 3>;

// Passes of the gain loop before it gives up with "Adjustment failed.".
inline constexpr int kGainLoopPassLimit = 64;
// The gain loop's white targets: line order, and pixel order.
inline constexpr std::int32_t kGainLoopTargetLineOrder = 3685;
inline constexpr std::int32_t kGainLoopTargetPixelOrder = 4000;

// Measures the dark level at `offset` on every channel in use and sets each
// channel's offset so that the dark level lies between "Offset ADJ Min
// Data" and "Offset ADJ Max Data". Throws "Adjustment failed." for a dark
// level below the minimum on channel 0 or 2, or a channel whose new offset
// would be negative. Returns the dark minima.
DarkMinima OffsetAdjustmentSinglePass(CScanner& scanner, std::int32_t offset);

// "Offset Adjustment ...": a dark read at "VBOffsetMin", the single pass,
// and the result kept in offset record 1.
DarkMinima AdjustOffset(CScanner& scanner);

// Raises the gains from `minGain` until every channel in use lies between
// the two gains, at most kGainLoopPassLimit passes ("Adjustment failed."
// after that).
void GainAdjustmentLoop(CScanner& scanner, std::int32_t minGain, std::int32_t maxGain);

// "Gain Adjustment...": a white read with the adjusted LED values and
// offsets, the image mode of the colour mode, the gain loop, and the result
// kept in gain record 1. Other colour modes than 1 and 3 do nothing.
void AdjustGain(CScanner& scanner);

// The gain-offset sequence: every record cleared, the lights off, then
// offset, gain and offset again, and the adjusted gains made active.
void AdjustGainOffset(CScanner& scanner);
