#pragma once

// Identifiers of the messages a firmware load posts to its window queue.
namespace firmload {

inline constexpr int kWrittenBytes = 49;   // long: n more bytes written
inline constexpr int kComparedBytes = 51;  // long: n more bytes compared
inline constexpr int kProgressRange = 52;  // long: new range of both progress bars
inline constexpr int kLoadingStatus = 56;  // text for the "Loading Status" line
inline constexpr int kCompareStatus = 57;  // text for the "Compare Status" line

}  // namespace firmload
