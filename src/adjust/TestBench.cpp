/*
 * Runs the Test window's link checks without windows: a scanner reconnection with counted retries,
 * timed repeated memory reads, the ultrasonic waveform read and a whole-file write.
 * ReselectAndReconnect resets the link and hands Connect(0) to ConnectWithRetries. TimeReadBuffer
 * times its reads on the steady clock and fills its result through ReadBufferText and
 * ReadBufferCaption. Failures come out as CCmdError.
 */
#include "adjust/TestBench.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "base/CMsgBuffer.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"

namespace testbench {

// A non-zero connect() result counts as success. A last attempt that fails without an exception
// still waits 1000 ms before false is returned.
bool ConnectWithRetries(const std::function<int()>& connect, const std::function<void(int left)>& showLeft) {
  for (int attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
    if (showLeft) {
      showLeft(kReconnectAttempts - attempt);
    }
    try {
      if (connect() != 0) {
        return true;
      }
    } catch (const CCmdError&) {
      if (attempt == kReconnectAttempts) {
        throw;
      }
    }
    platform::Clock::Sleep(std::chrono::milliseconds(kReconnectRetryMs));
  }
  return false;
}

bool ReselectAndReconnect(CScanner& scanner, const std::function<void(int left)>& showLeft) {
  scanner.Reselect();
  scanner.Close();
  platform::Clock::Sleep(std::chrono::milliseconds(kReconnectSettleMs));
  return ConnectWithRetries([&scanner] { return scanner.Connect(0); }, showLeft);
}

double ReadBufferTiming::MegabytesPerSecond(std::size_t size, std::size_t count) const {
  // Keeps a zero elapsed time from dividing: it reports 0. Example: 2097152 bytes x 10 in 2.0 s
  // gives 20971520 / 2.0 / 1e6 = 10.48576.
  if (seconds <= 0.0) {
    return 0.0;
  }
  return static_cast<double>(size) * static_cast<double>(count) / seconds / 1e6;
}

std::string ReadBufferText(std::uint64_t milliseconds) {
  // Smaller values are shown as signed 32-bit numbers: 3000000000 ms comes out as -1294967296
  // [msec].
  if (milliseconds > std::numeric_limits<std::uint32_t>::max()) {
    return "Cannot display";
  }
  // The old "%d" showed the 32-bit value as a signed number.
  return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(milliseconds))) + " [msec]";
}

std::string ReadBufferCaption(std::size_t size, std::size_t count) {
  return "ReadBuffer " + std::to_string(size) + "[Bytes] x " + std::to_string(count);
}

ReadBufferTiming TimeReadBuffer(CScanner& scanner, std::size_t size, std::size_t count) {
  // Checked before the buffer is allocated, so an oversized request sends nothing.
  if (size > kReadBufferMaxSize) {
    throw CCmdError("ReadBuffer: " + std::to_string(size) + " bytes is more than the scanner returns at once (" +
                    std::to_string(kReadBufferMaxSize) + ")");
  }
  CMsgBuffer buffer(size);
  const auto started = std::chrono::steady_clock::now();
  // A read of no bytes is not a command the scanner takes: nothing is sent.
  for (std::size_t i = 0; size != 0 && i < count; ++i) {
    scanner.ReadMemory(kReadBufferAddress, buffer);
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ReadBufferTiming timing;
  // duration_cast truncates to whole milliseconds, while seconds keeps the fraction that
  // MegabytesPerSecond divides by.
  timing.milliseconds =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  timing.seconds = std::chrono::duration<double>(elapsed).count();
  timing.text = ReadBufferText(timing.milliseconds);
  timing.caption = ReadBufferCaption(size, count);
  return timing;
}

std::string ReadDfdWave(CScanner& scanner) {
  // The string is the byte buffer that ReadVendorData fills; it starts as kDfdWaveBytes zero
  // bytes.
  std::string bytes(kDfdWaveBytes, '\0');
  scanner.ReadVendorData(0x80, 0xFF, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  // Cleared so that a stale errno is not reported; a stream failure that sets none is reported as
  // EIO.
  errno = 0;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Closing flushes, so a failed flush also leaves `out` failed for the check below.
      out.close();
    }
    if (!out) {
      const int error = errno != 0 ? errno : EIO;
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw CCmdError("Cannot write the file " + path.string() + ": " + std::strerror(error));
    }
  }
  std::error_code error;
  // The target is touched only here, after the temporary is complete; until then any earlier file
  // stays as it was.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw CCmdError("Cannot write the file " + path.string() + ": " + error.message());
  }
}

}  // namespace testbench
