/*
 * Handles the scan setup and image transfer commands while the main program runs. Pages from the
 * host go to the engine's Apply methods, and a rejected page becomes an invalid-parameter check;
 * pages read back come from the engine's setup. StartScan checks the paper path for page scans and
 * counts them in the service counters, and ReadImage needs an active scan and ends the data with a
 * short transfer.
 */
#include "sim/ScanCommands.h"

#include "sim/Bytes.h"
#include "sim/DeviceCheck.h"
#include "sim/MechanicsCommands.h"

namespace sim {
namespace {

constexpr std::uint8_t kImageData = 0x00;
constexpr std::uint8_t kPageInformation = 0x80;
// Qualifier required in CDB bytes 4..5 of E0h and E1h.
constexpr std::uint16_t kSensorQualifier = 3;

void Require(const PageResult& answer) {
  if (!answer.accepted) {
    throw DeviceCheck(sense::kInvalidFieldInParameters);
  }
}

void RequireLength(const Request& request, std::size_t expected) {
  if (request.U24(6) != expected) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
}

void StartScan(CommandContext& context) {
  const auto& request = context.request;
  request.RequireCdbLength(6);
  // CDB byte 4 gives how many identifier bytes (1 or 2) the host sends as data-out.
  const std::size_t count = request.Byte(4);
  if (count != 1 && count != 2) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  const auto identifiers = request.Received(count);
  // A first identifier of 0 or 1 is a page scan; others skip the transport checks and the
  // counters.
  const bool pageScan = identifiers[0] <= 1;
  if (pageScan) {
    MechanicsCommands::RequireTransportReady(context);
  }
  switch (context.engine.StartScan(identifiers)) {
    case StartStatus::Started:
      break;
    case StartStatus::NoPaper:
      throw DeviceCheck(sense::kNoPaper);
    case StartStatus::InvalidSetup:
      throw DeviceCheck(sense::kCommandSequence);
  }
  // Counters rise only after the engine has started, so a failed scan counts nothing; two
  // identifiers also count a back page.
  if (pageScan) {
    auto& service = context.state.stored.service;
    service.Increment(ServicePages::kTotalCount);
    service.Increment(ServicePages::kFrontPages);
    if (count == 2) {
      service.Increment(ServicePages::kBackPages);
    }
    context.state.storedChanged = true;
  }
}

void ReadImage(CommandContext& context) {
  const auto& request = context.request;
  const std::size_t length = request.U24(6);
  // The buffer is fetched before the scan check, so a wrong direction is reported first.
  const auto buffer = request.InBuffer(length);
  if (!context.engine.ScanActive()) {
    throw DeviceCheck(sense::kCommandSequence);
  }
  const std::size_t delivered = context.engine.ReadImageBlock(buffer);
  context.transferred = delivered;
  // Asking 65536 bytes and getting 1000 reports 1000 transferred and a residue of 64536 in the
  // sense data.
  if (delivered < length) {
    // The end of the data: a short transfer with the residue.
    throw DeviceCheck(SenseData(sense::kNone, true, static_cast<std::uint32_t>(length - delivered)), delivered);
  }
}

}  // namespace

std::array<std::uint8_t, 32> ScanCommands::AnalogFrontEndBlock(const ImagingModel& engine) {
  const auto sensor = engine.Setup().SensorPage();
  std::array<std::uint8_t, 32> block{};
  // Each side fills 8 bytes: sensor bytes 0..2 and 4..6, from offset 20 for the back side, to
  // block bytes 0..2 and 4..6; bytes 3 and 7 stay zero.
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < 3; ++i) {
      block[side * 8 + i] = sensor[side * 20 + i];
      block[side * 8 + 4 + i] = sensor[side * 20 + 4 + i];
    }
  }
  // Bytes 16 and 17 carry the same values the memory map presets at its port B register.
  block[16] = 0x4C;  // configuration: 12-bit output, three channels
  block[17] = 0x21;
  block[18] = 0x00;  // bypass mode off
  block[20] = 0x07;  // channels enabled
  return block;
}

bool ScanCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  if (context.state.program != Program::Main) {
    return false;
  }
  auto& engine = context.engine;
  switch (request.Opcode()) {
    case 0x15:
      request.RequireCdbLength(6);
      // CDB byte 4 gives the page length to receive.
      Require(engine.ApplyMeasurementUnitPage(request.Received(request.Byte(4))));
      return true;
    case 0x1B:
      StartScan(context);
      return true;
    case 0x24:
      request.RequireCdbLength(10);
      Require(engine.ApplyWindowPage(request.Received(request.U24(6))));
      return true;
    case 0x28:
      request.RequireCdbLength(10);
      // CDB byte 2 holds the data type code; any code other than 00h and 80h falls through to
      // false.
      if (request.Byte(2) == kImageData) {
        ReadImage(context);
        return true;
      }
      if (request.Byte(2) == kPageInformation) {
        context.transferred = request.Answer(engine.PageInformation(), request.U24(6));
        return true;
      }
      return false;
    case 0xD5:
      request.RequireCdbLength(6);
      if (request.Byte(2) != 0x32) {
        throw DeviceCheck(sense::kInvalidFieldInCdb);
      }
      context.transferred = request.Answer(engine.Setup().ScanModePage(), request.Byte(4));
      return true;
    case 0xD6:
      request.RequireCdbLength(6);
      Require(engine.ApplyModePage(request.Received(request.Byte(4))));
      return true;
    case 0xE0:
    case 0xE1:
      request.RequireCdbLength(10);
      if (request.U16(4) != kSensorQualifier) {
        throw DeviceCheck(sense::kInvalidFieldInCdb);
      }
      RequireLength(request, 40);
      // E0h reads the 40-byte sensor page and E1h writes it.
      if (request.Opcode() == 0xE0) {
        context.transferred = request.Answer(engine.Setup().SensorPage(), 40);
      } else {
        Require(engine.ApplySensorPage(request.Received(40)));
      }
      return true;
    case 0xFF:
      request.RequireCdbLength(10);
      switch (request.Byte(2)) {
        case 0x10:
          RequireLength(request, 32);
          context.transferred = request.Answer(AnalogFrontEndBlock(engine), 32);
          return true;
        case 0x1E:
          RequireLength(request, 176);
          context.transferred = request.Answer(engine.Setup().LightAdjustPage(), 176);
          return true;
        case 0x1F: {
          RequireLength(request, 176);
          const auto page = request.Received(176);
          Require(engine.ApplyLightAdjustPage(page));
          // Only after the engine accepts the page is it copied into the stored calibration and
          // marked as changed.
          auto& stored = context.state.stored.calibration.lightAdjustment;
          std::copy(page.begin(), page.end(), stored.begin());
          context.state.storedChanged = true;
          return true;
        }
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace sim
