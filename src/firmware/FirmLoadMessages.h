#pragma once

// Identifiers of the messages a firmware load posts to its window queue.
namespace firmload {

inline constexpr int kBackupBytes = 47;    // long: n more bytes read for the backup
inline constexpr int kBlockCount = 48;     // long: the number of blocks the writer is given
inline constexpr int kWrittenBytes = 49;   // long: n more bytes written
inline constexpr int kErasedBytes = 50;    // long: a block of n bytes was erased for writing
inline constexpr int kComparedBytes = 51;  // long: n more bytes compared
inline constexpr int kProgressRange = 52;  // long: new range of both progress bars
inline constexpr int kLoadingStatus = 56;  // text for the "Loading Status" line
inline constexpr int kCompareStatus = 57;  // text for the "Compare Status" line

}  // namespace firmload
