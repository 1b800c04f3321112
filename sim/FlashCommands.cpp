/*
 * Serves the flash erase, write and read commands. Each one checks the CDB and the running
 * program, acts on the stored flash, and tells the context how long the scanner stays busy. Erase
 * and write also report the change they made. FlashRange and RequireBootProgram raise a
 * DeviceCheck before any flash byte is touched, so a refused command leaves the flash and
 * storedChanged as they were.
 */
#include "sim/FlashCommands.h"

#include "sim/DeviceCheck.h"

namespace sim {
namespace {

// Address and length of an address-form CDB, checked against the flash.
std::pair<std::uint32_t, std::size_t> FlashRange(const Request& request) {
  // The address is taken from CDB bytes 2-5 and the length from bytes 6-8. A range longer than
  // kMaxTransfer, or one that leaves a bank, is refused as an invalid field.
  request.RequireCdbLength(10);
  const std::uint32_t address = request.U32(2);
  const std::size_t length = request.U24(6);
  if (length > FlashCommands::kMaxTransfer || !FlashMemory::Contains(address, length)) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  return {address, length};
}

void RequireBootProgram(const DeviceState& state) {
  if (state.program != Program::Boot) {
    throw DeviceCheck(sense::kCommandSequence);
  }
}

}  // namespace

std::chrono::milliseconds FlashCommands::TransferTime(std::size_t length, std::chrono::milliseconds perKiB) {
  // Rounds up to whole KiB: 1025 bytes count as 2 KiB, so at 5 ms per KiB they take 10 ms, while 0
  // bytes take no time.
  const auto kib = static_cast<std::chrono::milliseconds::rep>((length + 1023) / 1024);
  return perKiB * kib;
}

bool FlashCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  auto& state = context.state;
  auto& flash = state.stored.flash;
  switch (request.Opcode()) {
    case 0x2C: {
      request.RequireCdbLength(10);
      request.RequireNoData();
      RequireBootProgram(state);
      const std::uint32_t address = request.U32(2);
      const auto block = FlashMemory::BlockAt(address);
      // Only the exact first address of a block is accepted; an address inside a block is refused.
      if (!block || FlashMemory::BlockTable()[static_cast<std::size_t>(*block)].address != address) {
        throw DeviceCheck(sense::kInvalidFieldInCdb);
      }
      flash.EraseBlock(*block);
      state.storedChanged = true;
      context.busy = kBlockEraseTime;
      context.flashChange = FlashChange{FlashChange::Kind::Erase, address, {}};
      return true;
    }
    case 0x2D: {
      const auto [address, length] = FlashRange(request);
      RequireBootProgram(state);
      const auto bytes = request.Received(length);
      flash.Program(address, bytes);
      state.storedChanged = true;
      // A zero-length write changes nothing, so it yields no flash change to journal.
      if (!bytes.empty()) {
        context.flashChange = FlashChange{FlashChange::Kind::Write, address, {bytes.begin(), bytes.end()}};
      }
      context.busy = TransferTime(length, kWriteTimePerKiB);
      return true;
    }
    case 0x2E: {
      const auto [address, length] = FlashRange(request);
      // Reading needs a data-in transfer but, unlike erase and write, runs under either program.
      if (request.Direction() != platform::DataDirection::FromDevice) {
        throw DeviceCheck(sense::kInvalidFieldInCdb);
      }
      std::vector<std::uint8_t> bytes(length);
      flash.Read(address, bytes);
      context.transferred = request.Answer(bytes, length);
      context.busy = TransferTime(length, kReadTimePerKiB);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace sim
