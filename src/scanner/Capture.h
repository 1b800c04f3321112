#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CScanner;
class CSumBuf;

// Short scans for the sensor adjustments: the scanner reads a few lines with
// the current scan settings, and the captures leave the per-pixel average of
// those lines, without the sensor's dummy pixels, in a sum buffer. At 600 dpi
// a side-plane keeps 5104 of its 5616 pixels, at 300 dpi 2552 of 2808; the
// values are ordered plane 1 (front, back), plane 2 (front, back), plane 3.
// Every capture runs on the calling thread.

// Read modes (scan option words) of the captures: 253 and 254 read white
// (whatever faces the sensors), 255 reads dark (lights off), 509 reads with
// the paper moving.
inline constexpr int kReadModeWhite = 253;
inline constexpr int kReadModeNearWhite = 254;
inline constexpr int kReadModeDark = 255;
inline constexpr int kReadModeAdjust = 509;

// Flag of CaptureLines: read with mode 509 instead of the settings' scan
// option word.
inline constexpr int kCaptureAdjustReadMode = 0x04;

// Lines of an adjustment read unless the caller says otherwise.
inline constexpr int kAdjustReadLines = 8;
// Profile value (section "Scanner") with the lines of CaptureAdjustLines.
inline constexpr const char* kAdjustScanLineEntry = "AdjustScanLine";
inline constexpr int kAdjustScanLineDefault = 64;
// More lines than this are not read in one capture (a profile value beyond
// it falls back to the default).
inline constexpr int kMaxCaptureLines = 4096;

// One short scan with the current settings. With `defineWindows` the first
// mode switch is cleared and the scan mode pages and both windows are sent
// first; otherwise those of the previous scan stay. The sensor setting page
// always goes before the scan. The line length of the settings is set from
// the geometry before anything is sent. Returns 0.
//
// Throws the scanner's CCmdError, or the text error "Software error" at an X
// resolution other than 300 and 600 dpi; `sumBuffer` then holds the averages
// with the dummy pixels.
int CaptureLines(CScanner& scanner, CSumBuf& sumBuffer, int defineWindows, int flags);

// An adjustment read at the current X resolution with the caller's scan
// option word: the first five image-processing switches are off during the
// capture and restored afterwards (also when it fails).
void CaptureRawLines(CScanner& scanner, CSumBuf& sumBuffer);

// An adjustment read of "AdjustScanLine" lines (default 64) in read mode 509,
// with the first five image-processing switches cleared (they stay cleared).
void CaptureAdjustLines(CScanner& scanner, CSumBuf& sumBuffer);

// The settings of an adjustment read: duplex when the RGB value is 16 (line
// order), otherwise simplex; both resolutions = the current X resolution; 12
// bits; the base-rule maximum width (dummy pixels included) with its line
// length; `lines` lines; the window vendor flag off. The filter mode of the
// captures is always 0.
void SetupAdjustRead(CScanner& scanner, int lines = kAdjustReadLines);

// Reads the data of the scan just started: 1 MiB blocks through a local
// message queue until the short read that ends the data, joined into one
// buffer and cut down to whole lines of `lineBytes` bytes (nothing is cut
// when `lineBytes` is 0). `progress` gets the bytes read so far after each
// block.
using ReadProgress = std::function<void(std::size_t bytes)>;
std::vector<std::uint8_t> ReadScanData(CScanner& scanner, std::size_t lineBytes, const ReadProgress& progress = {});

// Reads the data of the scan just started and hands it on as it comes, in
// whole lines of `lineBytes` bytes: `sink` gets the whole lines of each
// block (a line split between two blocks is joined first and handed on by
// itself); a partial line at the end is dropped. With `lineBytes` 0 each
// block goes to `sink` as it is. Only the block being read and one partial
// line are held. `progress` gets the bytes read so far after each block.
// Returns the bytes handed on.
using LineSink = std::function<void(std::span<const std::uint8_t> lines)>;
std::size_t ReadScanLines(CScanner& scanner, std::size_t lineBytes, const LineSink& sink,
                          const ReadProgress& progress = {});
