// Commands that read and write the scanner's memory and registers.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/Localisation.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "cli/CommandSet.h"
#include "scanner/HexText.h"

namespace {

// The largest transfer one memory command can carry (24-bit length).
constexpr std::uint64_t kMaxTransfer = 0xFFFFFF;

// The parser fills one instance per command; width 0 selects the byte-run path, and any other
// width selects the single-value path.
struct MemoryArguments {
  std::string address;
  std::string length;
  std::string outFile;
  std::vector<std::string> bytes;
  int width = 0;  // 8, 16 or 32: one byte, word or double word; 0: a run of bytes
};

std::uint32_t ParseAddress(const std::string& text) {
  // The maximum passed to ParseNumber is the full 32-bit range, so the cast cannot lose bits.
  return static_cast<std::uint32_t>(cli::ParseNumber(text, "ADDR", 0xFFFFFFFF));
}

// One byte, word or double word, shown as the Hardware window shows it.
int ReadMemoryValue(CliContext& context, const MemoryArguments& arguments) {
  // A single value has a fixed size, so LEN and --out, which belong to the byte-run read, are
  // refused with --width.
  if (!arguments.length.empty() || !arguments.outFile.empty()) {
    throw CliUsageError("--width reads one value: no LEN and no --out");
  }
  const std::uint32_t address = ParseAddress(arguments.address);
  CScannerLumo& scanner = context.Scanner();
  std::uint32_t value = 0;
  switch (arguments.width) {
    case 8:
      value = scanner.ReadMemoryByte(address);
      break;
    case 16:
      value = scanner.ReadMemoryWord(address);
      break;
    // Only 32 reaches the default: the parser limits --width to 8, 16 or 32, and width 0 never
    // calls this function.
    default:
      value = scanner.ReadMemoryDWord(address);
      break;
  }
  // The digit count follows the width, so each value is padded to the full width of its type in
  // hexadecimal.
  std::cout << hextext::FormatHex(value, hextext::DigitsForBits(arguments.width)) << '\n';
  return kExitOk;
}

int WriteMemoryValue(CliContext& context, const MemoryArguments& arguments) {
  // --width writes exactly one number, so zero or several BYTES items are refused.
  if (arguments.bytes.size() != 1) {
    throw CliUsageError("--width writes one VALUE");
  }
  const std::uint32_t address = ParseAddress(arguments.address);
  // The limit follows the width: 8 gives 0xFF, 16 gives 0xFFFF and 32 gives 0xFFFFFFFF, so the
  // narrowing casts below drop no bits.
  const std::uint64_t maximum = arguments.width == 32 ? 0xFFFFFFFFULL : (1ULL << arguments.width) - 1;
  const auto value = static_cast<std::uint32_t>(cli::ParseNumber(arguments.bytes[0], "VALUE", maximum));
  CScannerLumo& scanner = context.Scanner();
  switch (arguments.width) {
    case 8:
      scanner.WriteMemoryByte(address, static_cast<std::uint8_t>(value));
      break;
    case 16:
      scanner.WriteMemoryWord(address, static_cast<std::uint16_t>(value));
      break;
    default:
      scanner.WriteMemoryDWord(address, value);
      break;
  }
  std::cout << "write-memory: " << hextext::FormatHex(value, hextext::DigitsForBits(arguments.width)) << " ("
            << arguments.width << " bits) at 0x" << hextext::FormatHex(address, 8) << '\n';
  return kExitOk;
}

int ReadMemory(CliContext& context, const MemoryArguments& arguments) {
  if (arguments.width != 0) {
    return ReadMemoryValue(context, arguments);
  }
  if (arguments.length.empty()) {
    throw CliUsageError("LEN is required without --width");
  }
  const std::uint32_t address = ParseAddress(arguments.address);
  // LEN may run from 1 to kMaxTransfer; zero passes ParseNumber and is refused just below.
  const auto length = static_cast<std::size_t>(cli::ParseNumber(arguments.length, "LEN", kMaxTransfer));
  if (length == 0) {
    throw CliUsageError("LEN: at least one byte");
  }
  CMsgBuffer buffer(length);
  context.Scanner().ReadMemory(address, buffer);
  if (arguments.outFile.empty()) {
    cli::HexDump(std::cout, buffer.Bytes(), address);
    return kExitOk;
  }
  // An existing file is overwritten. Open and write errors both leave the stream failed, so the
  // check after close catches either with one message.
  std::ofstream file(arguments.outFile, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(buffer.Data()), static_cast<std::streamsize>(buffer.Size()));
  file.close();
  if (!file) {
    throw CliFailure(LocText("Cannot write the file.") + " " + arguments.outFile);
  }
  std::cout << "read-memory: " << buffer.Size() << " bytes to " << arguments.outFile << '\n';
  return kExitOk;
}

int WriteMemory(CliContext& context, const MemoryArguments& arguments) {
  if (arguments.width != 0) {
    return WriteMemoryValue(context, arguments);
  }
  const std::uint32_t address = ParseAddress(arguments.address);
  // ParseHexBytes turns the hexadecimal items into bytes; the count is then checked against the
  // 24-bit transfer limit before anything is sent.
  const std::vector<std::uint8_t> bytes = cli::ParseHexBytes(arguments.bytes);
  if (bytes.size() > kMaxTransfer) {
    throw CliUsageError("BYTES: too many bytes for one command");
  }
  context.Scanner().WriteMemory(address, CMsgBuffer(bytes.data(), bytes.size()));
  char text[16];
  // The address is printed as eight upper-case hexadecimal digits, so 0x1234 appears as
  // "00001234".
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(address));
  std::cout << "write-memory: " << bytes.size() << " bytes at 0x" << text << '\n';
  return kExitOk;
}

void RegisterMemoryCommands(CommandSet& commands) {
  CliContext& context = commands.Context();

  // Each command keeps one shared MemoryArguments that the parser fills and the callback reads;
  // context is captured by reference and must outlive the commands.
  auto read = std::make_shared<MemoryArguments>();
  auto* readCommand = commands.Add("read-memory", "Read scanner memory or registers (hex dump, or a binary file)",
                                   [&context, read] { return ReadMemory(context, *read); });
  readCommand->add_option("ADDR", read->address, "Address (decimal, or hexadecimal with 0x)")->required();
  // LEN is optional at parse time because --width reads need none; ReadMemory enforces it
  // otherwise.
  readCommand->add_option("LEN", read->length, "Number of bytes (at most 0xFFFFFF; not with --width)");
  readCommand->add_option("--out", read->outFile, "Write the bytes to this file instead of dumping them")
      ->type_name("FILE");
  readCommand
      ->add_option("--width", read->width, "Read one value of 8, 16 or 32 bits, shown in fixed-width hexadecimal")
      ->check(CLI::IsMember({8, 16, 32}));

  auto write = std::make_shared<MemoryArguments>();
  auto* writeCommand = commands.Add("write-memory", "Write bytes to scanner memory or registers",
                                    [&context, write] { return WriteMemory(context, *write); });
  writeCommand->add_option("ADDR", write->address, "Address (decimal, or hexadecimal with 0x)")->required();
  writeCommand
      ->add_option("BYTES", write->bytes,
                   "Bytes as hexadecimal pairs: 0102FF or 01 02 FF; with --width one VALUE (decimal, or "
                   "hexadecimal with 0x)")
      ->required();
  writeCommand->add_option("--width", write->width, "Write one value of 8, 16 or 32 bits (big-endian)")
      ->check(CLI::IsMember({8, 16, 32}));
}

const CommandGroup kMemoryCommands(20, RegisterMemoryCommands);

}  // namespace
