/*
 * Serves ReadMemory (3Bh) and WriteMemory (3Ch) in the main program, with a 32-bit address at CDB
 * bytes 2..5 and a 24-bit length at bytes 6..8. Reads take RAM from the memory map and copy the
 * stored flash over any flash blocks they overlap, so flash bytes win where both exist. A write
 * that touches any flash block, or that the map refuses, fails as an invalid CDB field.
 */
#include "sim/MemoryCommands.h"

#include <algorithm>

#include "sim/DeviceCheck.h"

namespace sim {
namespace {

// One past the highest address; a request must end at or below it.
constexpr std::uint64_t kAddressSpace = 0x100000000ULL;

// Copies the flash over the parts of [address, address + out.size()) that it covers.
void OverlayFlash(const FlashMemory& flash, std::uint32_t address, std::span<std::uint8_t> out) {
  for (int i = 0; i < FlashMemory::kBlockCount; ++i) {
    const auto& block = FlashMemory::BlockTable()[static_cast<std::size_t>(i)];
    // The intersection is computed in 64 bits so address plus size cannot wrap; reading 100h bytes
    // at 80h below a block start copies the block's first 80h bytes to out[80h].
    const std::uint64_t start = std::max<std::uint64_t>(address, block.address);
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{address} + out.size(), std::uint64_t{block.address} + block.size);
    if (start < end) {
      flash.Read(static_cast<std::uint32_t>(start), out.subspan(start - address, end - start));
    }
  }
}

bool TouchesFlash(std::uint32_t address, std::size_t length) {
  for (int i = 0; i < FlashMemory::kBlockCount; ++i) {
    const auto& block = FlashMemory::BlockTable()[static_cast<std::size_t>(i)];
    // Two ranges overlap when each starts before the other ends, so a zero length never overlaps.
    if (std::uint64_t{address} < std::uint64_t{block.address} + block.size &&
        std::uint64_t{block.address} < std::uint64_t{address} + length) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool MemoryCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  auto& state = context.state;
  const std::uint8_t opcode = request.Opcode();
  if ((opcode != 0x3B && opcode != 0x3C) || state.program != Program::Main) {
    return false;
  }
  request.RequireCdbLength(10);
  const std::uint32_t address = request.U32(2);
  const std::size_t length = request.U24(6);
  // Address FFFFFFF0h with length 20h would end past 2^32 and is refused.
  if (std::uint64_t{address} + length > kAddressSpace) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  if (opcode == 0x3B) {
    if (request.Direction() != platform::DataDirection::FromDevice) {
      throw DeviceCheck(sense::kInvalidFieldInCdb);
    }
    // Read straight into the host's buffer: RAM first, the flash over it.
    const auto buffer = request.InBuffer(length);
    // A read wholly inside the flash skips RAM; the buffer may be shorter than the requested
    // length when the host's buffer is smaller.
    if (FlashMemory::Contains(address, buffer.size())) {
      state.stored.flash.Read(address, buffer);
    } else {
      state.memory.Read(address, buffer);
      OverlayFlash(state.stored.flash, address, buffer);
    }
    context.transferred = buffer.size();
    return true;
  }
  const auto bytes = request.Received(length);
  // The flash test comes first, so a write that overlaps flash puts nothing in RAM.
  if (TouchesFlash(address, length) || !state.memory.Write(address, bytes)) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  return true;
}

}  // namespace sim
