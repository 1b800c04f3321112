/*
 * Sends the address-form ten-byte commands: flash erase, write and read, and scanner memory reads
 * and writes. AddressCdb builds each block from an operation code and an address. Flash transfers
 * are split into pieces of at most kFlashChunkSize bytes, each with its own address and length,
 * and can report progress through Report after each piece. The byte, word and double-word
 * accessors wrap ReadMemory and WriteMemory with a buffer of 1, 2 or 4 bytes.
 */
#include <algorithm>
#include <cstdio>

#include "base/Localisation.h"
#include "base/Log.h"
#include "link/VendorCommandSupport.h"
#include "link/VendorCommands.h"

namespace vendor {

namespace {

CCDB AddressCdb(std::uint8_t operationCode, std::uint32_t address) {
  CCDB cdb{operationCode, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  cdb.SetAddress(address);
  return cdb;
}

constexpr std::uint8_t kEraseFlash = 0x2C;
constexpr std::uint8_t kWriteFlash = 0x2D;
constexpr std::uint8_t kReadFlash = 0x2E;
constexpr std::uint8_t kReadMemory = 0x3B;
constexpr std::uint8_t kWriteMemory = 0x3C;

// Does nothing for an empty callback; the formatted text is cut to fit 96 bytes and appended to
// the localised prefix.
void Report(const ProgressCallback& progress, const char* prefix, const char* format, std::uint32_t address,
            std::size_t offset, std::size_t total) {
  if (!progress) {
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(address), static_cast<int>(offset),
                static_cast<int>(total));
  progress(LocText(prefix) + text);
}

void WriteFlashChunks(CCommandObject& device, std::uint32_t address, std::span<const std::uint8_t> bytes,
                      const ProgressCallback* progress) {
  // The reported offset is the one before each piece. For example, 2500 bytes at 0x1000 go as 1024
  // bytes at 0x1000, 1024 at 0x1400 and 452 at 0x1800, and they report 0/2500, 1024/2500 and
  // 2048/2500. An empty span sends nothing.
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const auto count = std::min(kFlashChunkSize, bytes.size() - offset);
    const auto chunkAddress = static_cast<std::uint32_t>(address + offset);
    auto cdb = AddressCdb(kWriteFlash, chunkAddress);
    detail::SetLength(cdb, count);
    device.WriteData(cdb, bytes.data() + offset, count);
    // A null pointer, as WriteFlashData passes, skips reporting; each report follows its piece
    // only after the write returned.
    if (progress != nullptr) {
      Report(*progress, "Write Flash :", "addres 0x%x , write %d/%d[byte]", chunkAddress, offset, bytes.size());
    }
    offset += count;
  }
}

}  // namespace

void EraseFlashBlock(CCommandObject& device, std::uint32_t address) {
  device.ExecuteCommand(AddressCdb(kEraseFlash, address));
}

void WriteFlashData(CCommandObject& device, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  WriteFlashChunks(device, address, bytes, nullptr);
}

void WriteFlashWithProgress(CCommandObject& device, std::uint32_t address, std::span<const std::uint8_t> bytes,
                            const ProgressCallback& progress) {
  WriteFlashChunks(device, address, bytes, &progress);
}

void ReadFlashWithProgress(CCommandObject& device, std::uint32_t address, std::span<std::uint8_t> destination,
                           const ProgressCallback& progress) {
  std::size_t offset = 0;
  while (offset < destination.size()) {
    const auto count = std::min(kFlashChunkSize, destination.size() - offset);
    const auto chunkAddress = static_cast<std::uint32_t>(address + offset);
    auto cdb = AddressCdb(kReadFlash, chunkAddress);
    detail::SetLength(cdb, count);
    device.ReadData(cdb, destination.data() + offset, count);
    // The callback is always passed on, and Report itself skips an empty one.
    Report(progress, "Read Flash :", "addres 0x%x , read %d/%d[byte]", chunkAddress, offset, destination.size());
    offset += count;
  }
}

void ReadMemory(CCommandObject& device, std::uint32_t address, CMsgBuffer& buffer) {
  const auto expected = buffer.Size();
  auto cdb = AddressCdb(kReadMemory, address);
  detail::SetLength(cdb, expected);
  device.ReadData(cdb, buffer);
  // The transport may shrink `buffer` to what arrived; anything less than was requested becomes a
  // short-answer error, so the fixed-size readers below get all 1, 2 or 4 bytes or an exception.
  if (buffer.Size() < expected) {
    detail::ThrowShortAnswer("ReadMemory", buffer.Size(), expected);
  }
}

void WriteMemory(CCommandObject& device, std::uint32_t address, const CMsgBuffer& buffer) {
  detail::WritePage(device, AddressCdb(kWriteMemory, address), buffer);
}

std::uint8_t ReadMemoryByte(CCommandObject& device, std::uint32_t address) {
  CMsgBuffer buffer(1);
  ReadMemory(device, address, buffer);
  return buffer.GetByte(0);
}

std::uint16_t ReadMemoryWord(CCommandObject& device, std::uint32_t address) {
  CMsgBuffer buffer(2);
  ReadMemory(device, address, buffer);
  return buffer.GetU16(0);
}

std::uint32_t ReadMemoryDWord(CCommandObject& device, std::uint32_t address) {
  CMsgBuffer buffer(4);
  ReadMemory(device, address, buffer);
  return buffer.GetU32(0);
}

void WriteMemoryByte(CCommandObject& device, std::uint32_t address, std::uint8_t value) {
  CMsgBuffer buffer(1);
  buffer.SetByte(0, value);
  WriteMemory(device, address, buffer);
}

void WriteMemoryWord(CCommandObject& device, std::uint32_t address, std::uint16_t value) {
  CMsgBuffer buffer(2);
  buffer.SetU16(0, value);
  WriteMemory(device, address, buffer);
}

void WriteMemoryDWord(CCommandObject& device, std::uint32_t address, std::uint32_t value) {
  CMsgBuffer buffer(4);
  buffer.SetU32(0, value);
  WriteMemory(device, address, buffer);
}

void LogAnaproDump(CCommandObject& device) {
  // Each word comes from ReadMemoryWord, so a failed read ends the dump after the lines already
  // logged.
  LogPrint("Anapro Dump->\n");
  LogPrint("SH PortB = %04X\n", ReadMemoryWord(device, 0x05FFFFC2));
  LogPrint("Bypass Mode = %04X\n", ReadMemoryWord(device, 0x0E000056));
  LogPrint("Anapro Dump<-\n");
}

}  // namespace vendor
