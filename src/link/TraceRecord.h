#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/CCmdError.h"
#include "link/CommandTrace.h"

// One line of a command trace (JSON Lines: one object a line) and the
// reading and writing of it. A line is either a command that reached a
// transport, with what it sent, what came back and how it ended, or an
// attempt of a transport to open a device.
namespace trace {

// A trace file that cannot be read or written, or a line that is not a
// trace record; the text names the file and line.
class TraceFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How much of the data a trace keeps.
enum class DataMode {
  Short,   // data beyond kShortData bytes as a hash plus its first and last bytes
  Replay,  // data-in whole (a replay answers with it), data-out as in Short
  Full,    // everything whole
};
// "short", "replay", "full"; nothing for another text.
std::optional<DataMode> DataModeFromName(std::string_view name);

inline constexpr std::size_t kEdgeBytes = 64;
inline constexpr std::size_t kShortData = 2 * kEdgeBytes;

// The bytes of one direction as a trace keeps them: whole, or for long data
// the length, SHA-256 and the first and last kEdgeBytes.
//
// A short read (the device moved fewer bytes than asked for and said so with
// a residue) may keep only the bytes that moved: whole, with fewer bytes
// than its length.
struct TracedData {
  std::size_t length = 0;
  bool whole = true;
  std::vector<std::uint8_t> bytes;  // whole: all of them (or those moved); else the first kEdgeBytes
  std::vector<std::uint8_t> last;   // not whole: the last kEdgeBytes
  std::string sha256;               // not whole: lower-case hex

  static TracedData Of(std::span<const std::uint8_t> data, bool keepWhole);
  // The first `moved` bytes of a read buffer of data.size() bytes, whole.
  static TracedData Moved(std::span<const std::uint8_t> data, std::size_t moved);
  // Whether `data` is what this stands for (length and bytes, or hash).
  bool Matches(std::span<const std::uint8_t> data) const;
};

enum class Status { Good, Check, Failed };

struct Record {
  enum class Kind { Command, Open };
  Kind kind = Kind::Command;
  std::uint64_t number = 0;  // from 1, commands and opens counted together
  std::size_t line = 0;      // line in the file it was read from (0: not read)
  std::string time;          // UTC, ISO 8601 with milliseconds
  std::string transport;

  // A command.
  std::vector<std::uint8_t> cdb;
  Direction direction = Direction::None;
  TracedData out;  // Direction::Out
  TracedData in;   // Direction::In: the read buffer as the command left it
  Status status = Status::Good;
  // The command error that a failed command threw: its bytes (80-byte
  // request record or 4-byte code; none for a text) and its text.
  std::vector<std::uint8_t> errorBytes;
  std::string errorText;
  double milliseconds = 0;
  std::string operation;  // the catalogue's name; filled when read, written from the CDB

  // An open.
  bool opened = false;
  std::string device;  // the candidate name it opened

  // Check condition: the sense bytes of the error record.
  std::vector<std::uint8_t> Sense() const;
  // The bytes not transferred of a short read (sense information with the
  // incorrect-length indicator); 0 otherwise.
  std::uint32_t Residue() const;
  // The error the command threw, rebuilt.
  CCmdError Error() const;
  void SetError(const CCmdError& error);
};

std::string Hex(std::span<const std::uint8_t> bytes);
// Hex with a blank between bytes, for people.
std::string SpacedHex(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string DirectionName(Direction direction);

// One JSON line (without the line end).
std::string ToLine(const Record& record);
// Throws TraceFileError naming `source` and `line`.
Record FromLine(std::string_view text, std::string_view source, std::size_t line);
// Every record of a trace file; blank lines are skipped.
std::vector<Record> ReadTraceFile(const std::filesystem::path& path);

}  // namespace trace
