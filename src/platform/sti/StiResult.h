#pragma once

#include <cstdint>

namespace platform::sti {

// Result of a still-image service call: zero or positive on success, a
// negative 32-bit code on failure (the codes the old platform used, so that
// logs and tests can name them).
using Result = std::int32_t;

constexpr Result MakeResult(std::uint32_t code) {
  return static_cast<Result>(code);
}

inline constexpr Result kOk = 0;
inline constexpr Result kFailure = MakeResult(0x80004005u);             // generic failure
inline constexpr Result kNotImplemented = MakeResult(0x80004001u);      // the driver has no such function
inline constexpr Result kInvalidArgument = MakeResult(0x80070057u);     // malformed request or buffer
inline constexpr Result kNotFound = MakeResult(0x80070002u);            // no device or value of that name
inline constexpr Result kAccessDenied = MakeResult(0x80070005u);        // lock folder not usable
inline constexpr Result kBufferTooSmall = MakeResult(0x8007007Au);      // caller's buffer cannot hold the value
inline constexpr Result kNotLocked = MakeResult(0x8007009Eu);           // unlock without a lock
inline constexpr Result kDeviceBusy = MakeResult(0x800700AAu);          // another handle holds the device lock
inline constexpr Result kDeviceNotConnected = MakeResult(0x8007048Fu);  // the device went away
inline constexpr Result kLockTimeout = MakeResult(0x800705B4u);         // lock not granted within the time-out
inline constexpr Result kLibraryNotLoaded = MakeResult(0x80029C4Au);    // the service library is missing

constexpr bool Succeeded(Result result) {
  return result >= 0;
}
constexpr bool Failed(Result result) {
  return result < 0;
}

}  // namespace platform::sti
