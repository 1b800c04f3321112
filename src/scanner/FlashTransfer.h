#pragma once

#include "link/CCommandObject.h"
#include "srecord/CAddressData.h"

// Flash transfers of whole address ranges, in commands of at most 1024 bytes.
// The progress forms report every chunk through ShowStatus ("Write Flash :"
// or "Read Flash :" followed by the chunk's address and offset); every
// failed command throws its CCmdError.

// Writes the bytes of `range` at its start address.
void WriteFlashWithProgress(CCommandObject& device, const CAddressData& range);
// Reads the flash under `range` into its bytes.
void ReadFlashWithProgress(CCommandObject& device, CAddressData& range);
// Erases the block that starts at the range's start address, then writes
// the range with progress.
void EraseAndWriteFlash(CCommandObject& device, const CAddressData& range);
