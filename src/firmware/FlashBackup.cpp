/*
 * Saves flash blocks as a .bin file plus a JSON sidecar, finds free names for new backups, loads
 * backups back after checking them, and prunes old ones. WriteBackup concatenates the block bytes
 * and has Describe record each block's address, size and offset together with the SHA-256 of those
 * bytes. LoadBackup checks file sizes, format, checksum and the block list against the flash map
 * before it returns any block. PruneBackups and BackupFileName share SafeSerial and kPrefix, so
 * the names they build and the names they match agree.
 */
#include "firmware/FlashBackup.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/Localisation.h"
#include "link/VendorCommands.h"
#include "platform/AtomicFile.h"
#include "platform/Directories.h"

namespace firmware {

namespace {

constexpr const char* kPrefix = "flash-backup-";
constexpr const char* kFormat = "lumotool flash backup";
constexpr int kFormatVersion = 1;
// A description of every block of the flash takes a few kilobytes.
constexpr std::uintmax_t kMaxSidecarSize = 1 << 20;

std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest fills `digest` and sets `length`, which is 32 bytes for SHA-256. The digest is then
  // written as lowercase hex, two characters per byte.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw BackupError("SHA-256 is not available");
  }
  std::string text;
  for (unsigned int index = 0; index < length; ++index) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[index]);
    text += pair;
  }
  return text;
}

// Any character outside ASCII letters, digits and '_' becomes '_', so the result cannot add
// separators or dots to a path.
std::string SafeSerial(std::string_view serial) {
  std::string safe;
  for (const char c : serial) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    safe += plain ? c : '_';
  }
  // A '-' would run into the date that follows.
  return safe.empty() ? "unknown" : safe;
}

nlohmann::json Describe(const BlockList& blocks, const ScannerIdentity& identity, const std::string& sha256,
                        std::uint64_t bytes) {
  nlohmann::json modules = nlohmann::json::array();
  for (const auto& module : identity.modules) {
    modules.push_back({{"name", module.name}, {"version", module.version}});
  }
  nlohmann::json list = nlohmann::json::array();
  // Offsets are running totals in block order: blocks of 0x8000 and 0x2000 bytes get offsets 0 and
  // 0x8000, and `bytes` is 0xA000.
  std::uint64_t offset = 0;
  for (const auto& block : blocks) {
    list.push_back({{"address", Hex8(block->GetAddress())}, {"size", block->GetLength()}, {"offset", offset}});
    offset += block->GetLength();
  }
  const std::time_t now = std::time(nullptr);
  char created[32] = {};
  std::tm utc{};
  // The creation time is stored in UTC, unlike the local time used in the file name.
  gmtime_r(&now, &utc);
  std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return {{"format", kFormat},
          {"version", kFormatVersion},
          {"created", created},
          {"scanner",
           {{"serial", identity.serial},
            {"inquiry", identity.inquiry},
            {"revision", identity.revision},
            {"bootProgram", identity.bootProgram},
            {"modules", modules}}},
          {"blocks", list},
          {"bytes", bytes},
          {"sha256", sha256}};
}

// Every refusal names only the file name, not its folder, and throws BackupError.
[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& reason) {
  throw BackupError(LocText("The backup cannot be used:") + " " + file.filename().string() + ", " + reason);
}

// The index of the flash block that starts at `address`, if its size is `size`.
std::optional<int> WholeBlock(const CFlashMap& map, std::uint32_t address, std::uint64_t size) {
  for (int index = 0; map.GetBlockSize(index) != 0; ++index) {
    if (map.GetBlockAddress(index) == address) {
      // A block that starts at `address` with a different size ends the search with no match.
      return map.GetBlockSize(index) == size ? std::optional<int>(index) : std::nullopt;
    }
  }
  return std::nullopt;
}

std::uint32_t ParseAddress(const nlohmann::json& value) {
  const std::string text = value.get<std::string>();
  std::size_t used = 0;
  // std::stoul throws std::invalid_argument or std::out_of_range, both logic_errors, so LoadBackup
  // reports a bad address as a damaged description. Trailing characters and values above 32 bits
  // are refused here.
  const unsigned long address = std::stoul(text, &used, 16);
  if (used != text.size() || text.empty() || address > 0xFFFFFFFFul) {
    throw std::invalid_argument("address");
  }
  return static_cast<std::uint32_t>(address);
}

}  // namespace

std::filesystem::path DefaultBackupDirectory() {
  return platform::directories::UserDataDirectory() / "lumotool" / "flash-backups";
}

std::string BackupFileName(std::string_view serial, std::chrono::system_clock::time_point when) {
  const std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&time, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return kPrefix + SafeSerial(serial) + "-" + stamp + ".bin";
}

std::filesystem::path SidecarPath(const std::filesystem::path& binFile) {
  auto sidecar = binFile;
  sidecar.replace_extension(".json");
  return sidecar;
}

BlockList ReadFlashBlocks(CCommandObject& device, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
                          const BlockRead& progress) {
  BlockList blocks;
  for (std::size_t index = 0; index < ranges.size(); ++index) {
    const auto [address, size] = ranges[index];
    std::vector<std::uint8_t> bytes(size);
    // No status callback is passed, so progress is reported per block through `progress` only.
    vendor::ReadFlashWithProgress(device, address, bytes, {});
    blocks.push_back(std::make_unique<CAddressData>(address, bytes));
    if (progress) {
      progress(index, ranges.size());
    }
  }
  return blocks;
}

void WriteBackup(const std::filesystem::path& binFile, const BlockList& blocks, const ScannerIdentity& identity) {
  std::string bytes;
  for (const auto& block : blocks) {
    const auto data = block->GetData();
    bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
  }
  const std::string sidecar = Describe(blocks, identity, Sha256(bytes), bytes.size())
                                  .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                              "\n";
  if (!platform::WriteFileAtomically(binFile, bytes)) {
    throw BackupError(LocText("The backup of the flash could not be written:") + " " + binFile.string());
  }
  // The sidecar comes last: a backup without one is never offered for restoring.
  if (!platform::WriteFileAtomically(SidecarPath(binFile), sidecar)) {
    std::error_code ignored;
    // Removing the .bin after a failed sidecar write leaves no half backup on disk. A failure to
    // remove it is ignored.
    std::filesystem::remove(binFile, ignored);
    throw BackupError(LocText("The backup of the flash could not be written:") + " " + SidecarPath(binFile).string());
  }
}

std::filesystem::path WriteNewBackup(const std::filesystem::path& directory, const BlockList& blocks,
                                     const ScannerIdentity& identity) {
  const std::string name = BackupFileName(identity.serial, std::chrono::system_clock::now());
  std::filesystem::path file = directory / name;
  std::error_code error;
  // Both files are checked, so an orphan of either kind also makes the name taken. NAME.bin
  // becomes NAME-2.bin, then NAME-3.bin, and so on; the .bin extension is cut off with substr.
  for (int number = 2; std::filesystem::exists(file, error) || std::filesystem::exists(SidecarPath(file), error);
       ++number) {
    file = directory / (name.substr(0, name.size() - 4) + "-" + std::to_string(number) + ".bin");
  }
  WriteBackup(file, blocks, identity);
  return file;
}

BlockList LoadBackup(const std::filesystem::path& binFile, const CFlashMap& map) {
  // Neither file is read when it is larger than any backup of this flash can be.
  std::uint64_t flashSize = 0;
  for (int index = 0; map.GetBlockSize(index) != 0; ++index) {
    flashSize += map.GetBlockSize(index);
  }
  std::error_code sizeError;
  const auto binSize = std::filesystem::file_size(binFile, sizeError);
  // If the size cannot be found, the check is skipped and ReadWholeFile below reports the failure
  // instead.
  if (!sizeError && binSize > flashSize) {
    Refuse(binFile, LocText("the file is larger than the scanner's flash."));
  }
  const auto sidecarSize = std::filesystem::file_size(SidecarPath(binFile), sizeError);
  if (!sizeError && sidecarSize > kMaxSidecarSize) {
    Refuse(binFile, LocText("its description is damaged."));
  }
  const auto bytes = platform::ReadWholeFile(binFile);
  if (!bytes) {
    Refuse(binFile, LocText("the file cannot be read."));
  }
  const auto sidecarText = platform::ReadWholeFile(SidecarPath(binFile));
  if (!sidecarText) {
    Refuse(binFile, LocText("its description") + " " + SidecarPath(binFile).filename().string() + " " +
                        LocText("cannot be read."));
  }
  BlockList blocks;
  try {
    const nlohmann::json sidecar = nlohmann::json::parse(*sidecarText);
    // Refuse throws BackupError, which neither catch below handles, so the specific reasons reach
    // the caller unchanged.
    if (sidecar.at("format").get<std::string>() != kFormat || sidecar.at("version").get<int>() != kFormatVersion) {
      Refuse(binFile, LocText("its description is of an unknown kind."));
    }
    // The checksum covers the whole .bin before any block is trusted.
    if (sidecar.at("sha256").get<std::string>() != Sha256(*bytes)) {
      Refuse(binFile, LocText("its bytes do not match their checksum."));
    }
    std::set<int> seen;
    std::uint64_t next = 0;
    for (const auto& entry : sidecar.at("blocks")) {
      const std::uint32_t address = ParseAddress(entry.at("address"));
      const auto size = entry.at("size").get<std::uint64_t>();
      const auto offset = entry.at("offset").get<std::uint64_t>();
      const auto index = WholeBlock(map, address, size);
      if (!index) {
        Refuse(binFile,
               LocText("it holds data at") + " " + Hex8(address) + "h " + LocText("that is not a flash block."));
      }
      // `next` is where the previous entry ended, so any gap or overlap between entries fails
      // here. `seen` rejects the same flash block listed twice at two offsets.
      if (!seen.insert(*index).second || offset != next) {
        Refuse(binFile, LocText("its block list is damaged."));
      }
      next = offset + size;
      // Example: entries of 0x8000 bytes at offsets 0 and 0x8000 need a .bin of exactly 0x10000
      // bytes. A shorter file fails here, and a longer one fails the test after the loop.
      if (next > bytes->size()) {
        Refuse(binFile, LocText("the file is shorter than its description says."));
      }
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data()) + offset;
      blocks.push_back(std::make_unique<CAddressData>(address, std::span<const std::uint8_t>(data, size)));
    }
    // An empty block list is refused even when the .bin is empty too.
    if (next != bytes->size() || blocks.empty()) {
      Refuse(binFile, LocText("the file and its description do not agree."));
    }
  } catch (const nlohmann::json::exception&) {
    Refuse(binFile, LocText("its description is damaged."));
  } catch (const std::logic_error&) {
    Refuse(binFile, LocText("its description is damaged."));
  }
  // The loader writes blocks in flash order.
  std::ranges::sort(blocks, [](const auto& a, const auto& b) { return a->GetAddress() < b->GetAddress(); });
  return blocks;
}

std::vector<std::filesystem::path> PruneBackups(const std::filesystem::path& directory, std::string_view serial,
                                                std::size_t keep) {
  // The trailing '-' stops the prefix for serial "A" from matching serial "AB".
  const std::string prefix = kPrefix + SafeSerial(serial) + "-";
  struct Found {
    std::filesystem::file_time_type time;
    std::filesystem::path path;
  };
  std::vector<Found> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    // The date follows the serial directly: "<prefix>YYYYMMDD-..." keeps
    // serial "A" from matching the backups of serial "A_B".
    const bool ours = name.starts_with(prefix) && name.ends_with(".bin") && name.size() > prefix.size() + 8 &&
                      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                                  name.begin() + static_cast<std::ptrdiff_t>(prefix.size() + 8),
                                  [](char c) { return c >= '0' && c <= '9'; });
    if (ours && entry.is_regular_file(error)) {
      found.push_back({entry.last_write_time(error), entry.path()});
    }
  }
  std::ranges::sort(found, [](const Found& a, const Found& b) {
    // Sorted newest first by modification time, with ties broken by file name in descending order.
    // With keep 3 and five backups found, the entries at positions 3 and 4 are removed.
    return a.time != b.time ? a.time > b.time : a.path.filename().string() > b.path.filename().string();
  });
  std::vector<std::filesystem::path> removed;
  for (std::size_t index = keep; index < found.size(); ++index) {
    std::filesystem::remove(found[index].path, error);
    std::filesystem::remove(SidecarPath(found[index].path), error);
    removed.push_back(found[index].path);
  }
  return removed;
}

}  // namespace firmware
