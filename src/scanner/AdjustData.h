#pragma once

#include <cstdint>
#include <filesystem>

#include "link/CCommandObject.h"
#include "scanner/CFlashMap.h"

class CScanner;

// The adjust data area of the flash: blocks 8 to 18, 512 KB.
inline constexpr std::uint32_t kAdjustDataAddress = 0x10080000;
inline constexpr std::uint32_t kAdjustDataAreaSize = 0x80000;

// Fixed waits of the adjust data write, in milliseconds.
inline constexpr int kChangeBootModeWaitMs = 2000;
inline constexpr int kReadBackWaitMs = 500;

// Copies the file at `path` byte for byte into the adjust data area (at most
// its first 512 KB) and proves every block by reading it back. Each flash
// block the file reaches is erased whole, written as far as the file goes,
// read back and compared before the next one; blocks behind the file's end
// are not touched.
//
// `bootMode` is the scanner object's boot-mode flag: a scanner running its
// main program is first switched with ChangeBootMode (the flag is not
// changed). `flashMap` is the scanner object's map; null means the scanner
// was never initialised.
//
// Every failure is thrown as a CCmdError: the file error's text when the file
// cannot be opened, "no memory" for an empty file, "adjust data file is not
// be read" when the file ends early, "no flash data" without a map, "adjust
// data file doesn't correspond with read data" when a block reads back
// differently, and the command error of any failed command.
void WriteAdjustDataToScanner(CCommandObject& device, bool bootMode, const CFlashMap* flashMap,
                              const std::filesystem::path& path);

// The same on the scanner object: its transport, boot-mode flag and flash map.
void WriteAdjustDataToScanner(CScanner& scanner, const std::filesystem::path& path);
