/*
 * Answers the identity commands from DeviceState. Execute dispatches on the opcode and returns
 * false for anything it does not serve, including commands the running program lacks.
 * StandardInquiry and VendorPage build fixed-size answers, which Inquiry passes to request.Answer
 * with the allocation length. The running program shapes the answers: under the boot program the
 * revision is kBootRevision, and vital product data, diagnostic results and module versions are
 * not served.
 */
#include "sim/IdentityCommands.h"

#include <algorithm>
#include <cstring>

#include "sim/Bytes.h"
#include "sim/DeviceCheck.h"

namespace sim {
namespace {

constexpr std::uint8_t kScannerDeviceType = 0x06;
constexpr std::uint8_t kVendorPageCode = 0xF0;
constexpr std::size_t kModuleAnswerSize = 24;

void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width, const std::string& text) {
  // Fills exactly `width` bytes, padding short text with spaces and cutting longer text off.
  for (std::size_t i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

std::size_t ModuleVersion(CommandContext& context) {
  const auto& request = context.request;
  const auto& modules = context.state.mainProgram.modules;
  // The module index comes from CDB bytes 4-5 and the allocation length from bytes 6-8.
  const std::size_t index = request.U16(4);
  std::array<std::uint8_t, kModuleAnswerSize> answer{};
  // An index past the table answers 24 zero bytes rather than an error. The name fills bytes 0-15
  // and the version bytes 16-23, each truncated and zero-padded.
  if (index < modules.size()) {
    const auto& module = modules[index];
    std::memcpy(answer.data(), module.name.data(), std::min<std::size_t>(module.name.size(), 16));
    std::memcpy(answer.data() + 16, module.version.data(), std::min<std::size_t>(module.version.size(), 8));
  }
  return request.Answer(answer, request.U24(6));
}

std::size_t Inquiry(CommandContext& context) {
  const auto& request = context.request;
  const std::size_t allocation = request.Byte(4);
  // Bit 0 of byte 1 asks for vital product data; without it, the page code in byte 2 must be 0.
  const bool vitalProductData = (request.Byte(1) & 0x01) != 0;
  if (!vitalProductData) {
    if (request.Byte(2) != 0) {
      throw DeviceCheck(sense::kInvalidFieldInCdb);
    }
    return request.Answer(IdentityCommands::StandardInquiry(context.state), allocation);
  }
  // The boot program knows only the standard inquiry data.
  if (context.state.program == Program::Boot) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  switch (request.Byte(2)) {
    case 0x00: {
      // The supported-pages list: a header giving page length 2, then pages 00h and F0h.
      const std::uint8_t pages[] = {kScannerDeviceType, 0x00, 0x00, 0x02, 0x00, kVendorPageCode};
      return request.Answer(pages, allocation);
    }
    case kVendorPageCode:
      return request.Answer(IdentityCommands::VendorPage(context.state), allocation);
    default:
      throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
}

}  // namespace

std::vector<std::uint8_t> IdentityCommands::StandardInquiry(const DeviceState& state) {
  std::vector<std::uint8_t> data(48, 0);
  data[0] = kScannerDeviceType;
  data[2] = 0x02;  // SCSI-2
  data[3] = 0x02;  // response data format
  // Additional length: the 43 bytes that follow byte 4.
  data[4] = static_cast<std::uint8_t>(data.size() - 5);
  PutText(data, 8, 8, kVendorName);
  PutText(data, 16, 16, ProductName(state.stored.model));
  const std::string revision = state.program == Program::Boot ? kBootRevision : state.mainProgram.revision;
  PutText(data, 32, 4, revision);
  return data;
}

std::vector<std::uint8_t> IdentityCommands::VendorPage(const DeviceState& state) {
  std::vector<std::uint8_t> page(48, 0);
  page[0] = kScannerDeviceType;
  page[1] = kVendorPageCode;
  // Page length: the 44 bytes that follow byte 3.
  page[3] = static_cast<std::uint8_t>(page.size() - 4);
  PutU16(page, 5, kBaseResolution);
  PutU16(page, 7, kBaseResolution);
  PutU16(page, 10, 50);   // smallest resolution
  PutU16(page, 12, 600);  // largest resolution
  PutU32(page, 20, kMaxWidthDots);
  // The scan length follows the maximum document length setting (micrometres).
  const std::uint64_t lengthDots = std::uint64_t{state.stored.service.MaxDocumentLength()} * kBaseResolution / 25400;
  PutU32(page, 24, static_cast<std::uint32_t>(std::min<std::uint64_t>(lengthDots, 0xFFFFFFFF)));
  // Capabilities: bit 0 duplex, bit 1 ultrasonic double-feed detection, bit 2 imprinter option.
  page[29] = static_cast<std::uint8_t>(0x05 | (HasUltrasonicSensor(state.stored.model) ? 0x02 : 0x00));
  PutU32(page, 34, kSdramSize);
  return page;
}

bool IdentityCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  auto& state = context.state;
  switch (request.Opcode()) {
    case 0x00:
      request.RequireNoData();
      return true;
    case 0x03: {
      // With no pending sense, default sense data is answered. The pending sense is cleared, so
      // each one is reported once.
      const auto sense = state.pendingSense.value_or(SenseData{}).Bytes();
      state.pendingSense.reset();
      context.transferred = request.Answer(sense, request.Byte(4));
      return true;
    }
    case 0x12:
      request.RequireCdbLength(6);
      context.transferred = Inquiry(context);
      return true;
    case 0x1C: {
      // Under the boot program this handler does not serve RECEIVE DIAGNOSTIC RESULTS.
      if (state.program == Program::Boot) {
        return false;
      }
      std::array<std::uint8_t, 8> result{};
      PutU32(result, 4, state.diagnosticCode);
      // The diagnostic code fills bytes 4-7 of an 8-byte result, which is answered with the
      // allocation length from CDB bytes 3-4.
      context.transferred = request.Answer(result, request.U16(3));
      return true;
    }
    case 0xFF:
      // Opcode FFh is served here only with CFh in byte 2 and under the main program.
      if (request.Byte(2) == 0xCF && state.program == Program::Main) {
        request.RequireCdbLength(10);
        context.transferred = ModuleVersion(context);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace sim
