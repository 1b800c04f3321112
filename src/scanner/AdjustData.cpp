#include "scanner/AdjustData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/Localisation.h"
#include "base/Log.h"
#include "base/ShowStatus.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"
#include "scanner/FlashTransfer.h"
#include "srecord/CAddressData.h"

namespace {

constexpr std::size_t kMaxFileErrorText = 255;

class ReadOnlyFile {
 public:
  // Not blocking: a FIFO without a writer must not hang the open.
  explicit ReadOnlyFile(const std::filesystem::path& path)
      : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

[[noreturn]] void ThrowFileError(int error) {
  std::string text = std::strerror(error);
  if (text.size() > kMaxFileErrorText) {
    text.resize(kMaxFileErrorText);
  }
  throw CCmdError(text);
}

// Length of the open file; throws the file error for anything that is not a
// regular file (a directory opens, but cannot be read as data).
std::uint64_t FileLength(const ReadOnlyFile& file) {
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) {
    ThrowFileError(errno);
  }
  if (S_ISDIR(status.st_mode)) {
    ThrowFileError(EISDIR);
  }
  if (!S_ISREG(status.st_mode)) {
    // A FIFO or a device such as /dev/zero would never end.
    throw CCmdError(std::string("not a regular file"));
  }
  return static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
}

// Reads up to buffer.size() bytes; returns how many arrived.
std::size_t ReadFully(const ReadOnlyFile& file, std::vector<std::uint8_t>& buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t count = ::read(file.Get(), buffer.data() + got, buffer.size() - got);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  return got;
}

// The first 512 KB of the file (the area holds no more).
std::vector<std::uint8_t> ReadAdjustDataFile(const std::filesystem::path& path) {
  const ReadOnlyFile file(path);
  if (file.Get() < 0) {
    ThrowFileError(errno);
  }
  LogPrint("AdjDataFile read OK\r\n");
  const std::uint64_t length = FileLength(file);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kAdjustDataAreaSize)));
  if (buffer.empty()) {
    throw CCmdError(std::string("no memory"));
  }
  LogPrint("make AdjData OK\r\n");
  if (ReadFully(file, buffer) < buffer.size()) {
    throw CCmdError(std::string("adjust data file is not be read"));
  }
  LogPrint("read AdjDataFile OK\r\n");
  return buffer;
}

void WriteAndVerifyBlock(CCommandObject& device, const CAddressData& writeRecord) {
  ShowStatus(LocText("Write Flash ..."));
  EraseAndWriteFlash(device, writeRecord);
  LogPrint("write flash OK\r\n");

  ShowStatus(LocText("Read Flash ..."));
  CAddressData readBack(writeRecord.GetAddress(), nullptr, writeRecord.GetLength());
  platform::Clock::Sleep(platform::Clock::Milliseconds(kReadBackWaitMs));
  ReadFlashWithProgress(device, readBack);
  LogPrint("read flash OK\r\n");

  ShowStatus(LocText("Compare data..."));
  if (!std::ranges::equal(readBack.GetData(), writeRecord.GetData())) {
    throw CCmdError(std::string("adjust data file doesn't correspond with read data"));
  }
}

}  // namespace

void WriteAdjustDataToScanner(CCommandObject& device, bool bootMode, const CFlashMap* flashMap,
                              const std::filesystem::path& path) {
  LogPrint("CScanner::WriteAdjustDataToScanner Start\r\n");
  // The file is read and checked whole before the scanner is sent anything:
  // a file that cannot be used leaves the scanner running as it was.
  const std::vector<std::uint8_t> bytes = ReadAdjustDataFile(path);
  if (flashMap == nullptr) {
    throw CCmdError(std::string("no flash data"));
  }
  if (!bootMode) {
    LogPrint("change boot mode\r\n");
    ShowStatus(LocText("Change Boot Mode..."));
    vendor::ChangeBootMode(device);
    platform::Clock::Sleep(platform::Clock::Milliseconds(kChangeBootModeWaitMs));
    LogPrint("change boot mode OK\r\n");
  }
  ShowStatus(LocText("Touch Scanner..."));
  vendor::TouchScanner(device);
  LogPrint("touch scanner OK\r\n");

  const CAddressData fileRecord(kAdjustDataAddress, bytes);

  for (int index = 0; flashMap->GetBlockSize(index) != 0; ++index) {
    const CAddressData block(flashMap->GetBlockAddress(index), nullptr, flashMap->GetBlockSize(index));
    const std::uint32_t overlap = GetOverlapLength(block, fileRecord);
    if (overlap == 0) {
      continue;
    }
    const std::uint32_t start = std::max(block.GetAddress(), fileRecord.GetAddress());
    const CAddressData writeRecord(start, fileRecord.GetData().subspan(fileRecord.GetOffsetOf(start), overlap));
    WriteAndVerifyBlock(device, writeRecord);
  }
  LogPrint("CScanner::WriteAdjustDataToScanner End\r\n");
}

void WriteAdjustDataToScanner(CScanner& scanner, const std::filesystem::path& path) {
  WriteAdjustDataToScanner(scanner, scanner.IsBootMode(), scanner.GetFlashMap(), path);
}
