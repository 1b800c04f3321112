/*
 * Keeps an append-only file of flash erases and writes beside the state file. Serialize and Parse
 * define the record format: Append writes it and FoldInto replays it onto a FlashMemory. Fits
 * makes each parsed record pass the same range checks the scanner's commands apply. Size and
 * DropFirst let the caller drop the part of the journal that a newly written state file already
 * holds, while keeping records appended after it.
 */
#include "sim/FlashJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/AtomicFile.h"
#include "sim/FlashCommands.h"
#include "sim/StateFile.h"

namespace sim {
namespace {

constexpr std::uint32_t kRecordMagic = 0x4C4A4C46;  // "FLJL"
constexpr std::size_t kHeaderSize = 16;             // magic, kind, 3 spare, address, length
constexpr std::size_t kChecksumSize = 4;

// Little-endian: 0x12345678 is appended as 78 56 34 12, and GetU32 reads it back the same way.
void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

std::uint32_t GetU32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Whether the change names a place in the flash the scanner itself would
// have accepted.
bool Fits(const FlashChange& change) {
  // An erase must carry no bytes and name the first address of a block. A write must carry 1 to
  // kMaxTransfer bytes lying inside one bank.
  if (change.kind == FlashChange::Kind::Erase) {
    const auto block = FlashMemory::BlockAt(change.address);
    return change.bytes.empty() && block &&
           FlashMemory::BlockTable()[static_cast<std::size_t>(*block)].address == change.address;
  }
  return !change.bytes.empty() && change.bytes.size() <= FlashCommands::kMaxTransfer &&
         FlashMemory::Contains(change.address, change.bytes.size());
}

// Closes the descriptor when it goes out of scope, on every return or throw from Append.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FlashJournal::FlashJournal(const std::filesystem::path& stateFile) : path_(PathFor(stateFile)) {}

std::filesystem::path FlashJournal::PathFor(const std::filesystem::path& stateFile) {
  std::filesystem::path path = stateFile;
  path += ".flash-journal";
  return path;
}

std::string FlashJournal::Serialize(const FlashChange& change) {
  // Layout: magic at offset 0, kind at 4, three zero bytes, address at 8, length at 12, then the
  // bytes, then the checksum of everything before it.
  std::string record;
  record.reserve(kHeaderSize + change.bytes.size() + kChecksumSize);
  PutU32(record, kRecordMagic);
  record.push_back(static_cast<char>(change.kind));
  record.append(3, '\0');
  PutU32(record, change.address);
  PutU32(record, static_cast<std::uint32_t>(change.bytes.size()));
  record.append(change.bytes.begin(), change.bytes.end());
  PutU32(record, StateFile::Checksum(record));
  return record;
}

std::vector<FlashChange> FlashJournal::Parse(std::string_view bytes) {
  std::vector<FlashChange> changes;
  std::size_t at = 0;
  // Each pass needs room for at least an empty record (20 bytes); fewer trailing bytes end the
  // parse.
  while (bytes.size() - at >= kHeaderSize + kChecksumSize) {
    if (GetU32(bytes, at) != kRecordMagic) {
      break;
    }
    const auto kind = static_cast<unsigned char>(bytes[at + 4]);
    const std::uint32_t length = GetU32(bytes, at + 12);
    // The length is checked by subtracting from what remains, so a huge length field cannot
    // overflow a sum.
    if ((kind != 1 && kind != 2) || length > FlashCommands::kMaxTransfer ||
        bytes.size() - at - kHeaderSize - kChecksumSize < length) {
      break;
    }
    const std::string_view record = bytes.substr(at, kHeaderSize + length);
    if (GetU32(bytes, at + kHeaderSize + length) != StateFile::Checksum(record)) {
      break;
    }
    FlashChange change;
    change.kind = static_cast<FlashChange::Kind>(kind);
    change.address = GetU32(bytes, at + 8);
    change.bytes.assign(record.begin() + kHeaderSize, record.end());
    // Any failed check ends the parse there; later records are ignored even if they are whole.
    if (!Fits(change)) {
      break;
    }
    changes.push_back(std::move(change));
    at += record.size() + kChecksumSize;
  }
  return changes;
}

void FlashJournal::Append(const FlashChange& change) const {
  const std::string record = Serialize(change);
  // The file is opened for each record with O_APPEND, so every record lands at the end of whatever
  // file is at the path, including one rewritten by DropFirst.
  const FileDescriptor file(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (file.Get() < 0) {
    throw StateFileError("virtual scanner flash journal " + path_.string() + ": " + std::strerror(errno));
  }
  // One write: a process that dies leaves the record whole or not at all;
  // only a machine that stops can leave it cut short.
  const ssize_t written = ::write(file.Get(), record.data(), record.size());
  if (written != static_cast<ssize_t>(record.size())) {
    // A write that is short but reports no error is taken to mean a full disk.
    const std::string why = written < 0 ? std::strerror(errno) : "the disk is full";
    throw StateFileError("virtual scanner flash journal " + path_.string() + ": " + why);
  }
}

std::size_t FlashJournal::FoldInto(FlashMemory& flash) const {
  const auto bytes = platform::ReadWholeFile(path_);
  if (!bytes) {
    return 0;
  }
  const auto changes = Parse(*bytes);
  for (const FlashChange& change : changes) {
    if (change.kind == FlashChange::Kind::Erase) {
      // The dereference holds because Parse keeps only erases that Fits found at a block's first
      // address.
      flash.EraseBlock(*FlashMemory::BlockAt(change.address));
    } else {
      flash.Program(change.address, change.bytes);
    }
  }
  // A missing journal yields 0; the count covers only the records before the first bad one.
  return changes.size();
}

std::uintmax_t FlashJournal::Size() const {
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  // A missing or unreadable file counts as empty.
  return error ? 0 : size;
}

void FlashJournal::DropFirst(std::uintmax_t length) const {
  if (length == 0) {
    return;
  }
  const auto bytes = platform::ReadWholeFile(path_);
  // When the prefix covers the whole file, nothing was appended after it, so the file is removed
  // rather than rewritten.
  if (!bytes || bytes->size() <= length) {
    Remove();
    return;
  }
  // The bytes after the first `length` are written back in place of the whole journal; if that
  // fails, a StateFileError is thrown.
  if (!platform::WriteFileAtomically(path_, std::string_view(*bytes).substr(static_cast<std::size_t>(length)))) {
    throw StateFileError("virtual scanner flash journal " + path_.string() + ": cannot be shortened");
  }
}

void FlashJournal::Remove() const {
  std::error_code ignored;
  // Errors, including a journal that does not exist, are ignored.
  std::filesystem::remove(path_, ignored);
}

}  // namespace sim
