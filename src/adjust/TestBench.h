#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class CScanner;

// The link measurements and raw reads of the Test window, without windows,
// so that lumoctl can run them too.
namespace testbench {

inline constexpr std::uint32_t kReadBufferAddress = 0x10000000;
// The largest memory read the scanner answers in one command.
inline constexpr std::size_t kReadBufferMaxSize = 2097152;
inline constexpr int kReadBufferMaxCount = 10000;
inline constexpr int kReconnectAttempts = 10;
inline constexpr int kReconnectSettleMs = 6000;
inline constexpr int kReconnectRetryMs = 1000;
inline constexpr std::size_t kDfdWaveBytes = 1024;

// Up to ten Connect(0) attempts; before each, `showLeft` gets the attempts
// left after it (9 down to 0). A command error of any attempt but the last
// is dropped; after a failed attempt the loop waits 1000 ms. Returns whether
// an attempt succeeded; the last attempt's command error is thrown.
bool ConnectWithRetries(const std::function<int()>& connect, const std::function<void(int left)>& showLeft);

// The whole "&Test" reconnection: Reselect, Close, 6000 ms, the attempts.
bool ReselectAndReconnect(CScanner& scanner, const std::function<void(int left)>& showLeft);

// The timed memory reads of "ReadBuffer".
struct ReadBufferTiming {
  std::uint64_t milliseconds = 0;
  double seconds = 0.0;
  std::string text;     // "%d [msec]", or "Cannot display"
  std::string caption;  // "ReadBuffer %d[Bytes] x %d"
  double MegabytesPerSecond(std::size_t size, std::size_t count) const;
};

// The result text of a time in milliseconds: "%d [msec]", or "Cannot
// display" when it doesn't fit in 32 bits.
std::string ReadBufferText(std::uint64_t milliseconds);
std::string ReadBufferCaption(std::size_t size, std::size_t count);

// Reads `count` times `size` bytes of scanner memory at 10000000h, timed on
// the steady clock. A size above kReadBufferMaxSize is refused with a
// command error before anything is sent; a size of 0 sends nothing (the
// scanner refuses an empty read) and still gives a timing.
ReadBufferTiming TimeReadBuffer(CScanner& scanner, std::size_t size, std::size_t count);

// The 1024 bytes of the ultrasonic waveform (vendor data 80h, FFh).
std::string ReadDfdWave(CScanner& scanner);
// Writes exactly `bytes` to `path` through a temporary file beside it that
// is renamed when complete; a command error naming the file when it can't.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testbench
