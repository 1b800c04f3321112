#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/FlashMemory.h"

namespace sim {

// One completed erase or write of the flash.
struct FlashChange {
  enum class Kind : std::uint8_t { Erase = 1, Write = 2 };
  Kind kind = Kind::Erase;
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;  // what was written; none for an erase
};

// The flash's changes since the state file was last written, kept beside it
// ("NAME.flash-journal"): a real scanner's flash keeps every erase and write
// that completed, whatever happens to the program that sent them, and so
// does the virtual one. Each change is appended with one write before the
// command answers, so it outlives the process; the next start folds the
// journal into the state it loads. A record holds kind, address, length,
// the written bytes and a CRC-32; a record cut short or damaged (the write
// that was under way when the machine stopped) ends the journal there.
//
// Folding a journal again into a state that already holds some of its
// records gives the same flash (an erase sets the block whatever it held,
// a write ANDs), so a state file written just before the journal was
// emptied is folded into safely.
class FlashJournal {
 public:
  explicit FlashJournal(const std::filesystem::path& stateFile);

  static std::filesystem::path PathFor(const std::filesystem::path& stateFile);
  const std::filesystem::path& Path() const { return path_; }

  // Appends `change`; throws StateFileError naming the journal when it
  // cannot be written completely.
  void Append(const FlashChange& change) const;

  // The changes of the whole records, in order; stops at the first record
  // that is cut short, damaged or outside the flash.
  static std::vector<FlashChange> Parse(std::string_view bytes);
  static std::string Serialize(const FlashChange& change);
  // Applies the journal's changes to `flash`; the number applied.
  std::size_t FoldInto(FlashMemory& flash) const;

  // The journal's length in bytes (0 when there is none).
  std::uintmax_t Size() const;
  // Forgets the first `length` bytes (their changes are in the state file
  // now) and keeps what was appended after them.
  void DropFirst(std::uintmax_t length) const;
  void Remove() const;

 private:
  std::filesystem::path path_;
};

}  // namespace sim
