/*
 * Serves READ(10) (0x28) and SEND(10) (0x2A) requests whose data-type byte picks a service data
 * page, the operator panel or the adjust value, and only while the main program runs. Execute
 * returns false for any request it does not handle and true once it has answered or stored one.
 * Bad lengths, qualifiers or parameter values throw DeviceCheck with a sense code. Panel reads
 * consume the key events pending in the mechanics state, and service-page writes set storedChanged
 * on the device state.
 */
#include "sim/ServiceCommands.h"

#include <algorithm>

#include "sim/Bytes.h"
#include "sim/DeviceCheck.h"

namespace sim {
namespace {

constexpr std::uint8_t kPanel = 0x84;
constexpr std::uint8_t kService = 0x8C;
constexpr std::uint8_t kAdjustValue = 0x99;
constexpr std::size_t kPanelSize = 8;

// Qualifier 0 selects the counters page and 1 the settings page; any other qualifier is an invalid
// CDB field.
std::array<std::uint8_t, ServicePages::kSize>& ServicePage(DeviceState& state, std::uint16_t qualifier) {
  switch (qualifier) {
    case 0:
      return state.stored.service.counters;
    case 1:
      return state.stored.service.settings;
    default:
      throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
}

std::size_t ReadPanel(CommandContext& context) {
  auto& mechanics = context.state.mechanics;
  std::array<std::uint8_t, kPanelSize> answer{};
  // The panel reports key events once; an idle panel answers all zeros.
  answer[0] = mechanics.pendingPanelKeys;
  answer[3] = mechanics.pendingPanelDigit;
  mechanics.pendingPanelKeys = 0;
  mechanics.pendingPanelDigit = 0;
  return context.request.Answer(answer, context.request.U24(6));
}

void WritePanel(CommandContext& context) {
  const auto data = context.request.Received(kPanelSize);
  // The digit is checked before anything is stored, so a refused SEND leaves both the LED and the
  // digit as they were.
  if (data[3] > 9) {
    throw DeviceCheck(sense::kInvalidFieldInParameters);
  }
  auto& mechanics = context.state.mechanics;
  // Only value 2 in byte 2 turns blinking on; any other value turns it off.
  mechanics.powerLedBlinking = data[2] == 2;
  mechanics.panelDigit = data[3];
}

}  // namespace

bool ServiceCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  auto& state = context.state;
  const std::uint8_t opcode = request.Opcode();
  if ((opcode != 0x28 && opcode != 0x2A) || state.program != Program::Main) {
    return false;
  }
  request.RequireCdbLength(10);
  const std::uint8_t dataType = request.Byte(2);
  const std::size_t length = request.U24(6);
  if (dataType == kService) {
    auto& page = ServicePage(state, request.U16(4));
    // Pages move whole: a length other than 128 is refused, so no partial read or write of a page
    // can happen.
    if (length != ServicePages::kSize) {
      throw DeviceCheck(sense::kInvalidFieldInCdb);
    }
    if (opcode == 0x28) {
      context.transferred = request.Answer(page, length);
    } else {
      const auto data = request.Received(length);
      std::copy(data.begin(), data.end(), page.begin());
      state.storedChanged = true;
    }
    return true;
  }
  if (dataType == kPanel) {
    if (length != kPanelSize) {
      throw DeviceCheck(sense::kInvalidFieldInCdb);
    }
    if (opcode == 0x28) {
      context.transferred = ReadPanel(context);
    } else {
      WritePanel(context);
    }
    return true;
  }
  // The adjust value can only be read; a SEND with this data type falls through and returns false.
  if (dataType == kAdjustValue && opcode == 0x28) {
    std::array<std::uint8_t, 16> answer{};
    // Old firmware reported the value at byte 3, newer firmware at byte 7; both are given.
    const std::uint16_t value = context.engine.DfdAdjustValue();
    PutU16(answer, 3, value);
    PutU16(answer, 7, value);
    context.transferred = request.Answer(answer, length);
    return true;
  }
  return false;
}

}  // namespace sim
