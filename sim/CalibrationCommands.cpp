/*
 * Serves vendor command FFh in the main program. CDB byte 2 picks the sub-code, and each sub-code
 * demands an exact transfer length from CDB bytes 6 to 8 before it reads or overwrites
 * state.stored.calibration. Writes set storedChanged; DFD data, the DFD light value and the sheet
 * registration are also pushed into the imaging engine. Returning false leaves the command to the
 * next group in Firmware::Execute, and every validation failure throws DeviceCheck before any
 * stored value changes.
 */
#include "sim/CalibrationCommands.h"

#include <algorithm>

#include "sim/Bytes.h"
#include "sim/DeviceCheck.h"

namespace sim {
namespace {

// The length must match exactly, not merely be large enough: a two-byte value asked for with
// length 4 is rejected with invalid field.
void RequireLength(const Request& request, std::size_t expected) {
  if (request.U24(6) != expected) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
}

// CDB bytes 4 and 5 choose the pair, and only 0 and 1 are accepted; the returned reference lets a
// write land directly in the stored calibration.
std::array<std::uint16_t, 2>& ResistPair(CommandContext& context) {
  const std::uint16_t qualifier = context.request.U16(4);
  if (qualifier > 1) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  return context.state.stored.calibration.resist[qualifier];
}

// Sub-code 80h: the parameter number selects a configuration value.
void VendorData(CommandContext& context) {
  const auto& request = context.request;
  auto& calibration = context.state.stored.calibration;
  // The parameter occupies CDB bytes 3 to 5, between the sub-code and the length.
  const std::uint32_t parameter = request.U24(3);
  const std::size_t length = request.U24(6);
  const bool reading = request.Direction() == platform::DataDirection::FromDevice;
  if (reading) {
    if (const auto index = Calibration::ConfigIndexForRead(parameter)) {
      RequireLength(request, 2);
      std::array<std::uint8_t, 2> value{};
      PutU16(value, 0, calibration.config[*index]);
      context.transferred = request.Answer(value, length);
      return;
    }
    if (parameter == Calibration::kDfdCalRead) {
      RequireLength(request, 1);
      const std::uint8_t value[1] = {calibration.dfdCalValue};
      context.transferred = request.Answer(value, length);
      return;
    }
    // The waveform read skips RequireLength, so it takes any length and asks the engine for
    // exactly that many bytes; on models without the sensor it falls through to invalid field.
    if (parameter == Calibration::kUltrasonicWave && HasUltrasonicSensor(context.state.stored.model)) {
      context.transferred = request.Answer(context.engine.DfdWaveform(length), length);
      return;
    }
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  // Writes have no waveform parameter, and storedChanged is reached only after one of the two
  // accepted writes.
  if (const auto index = Calibration::ConfigIndexForWrite(parameter)) {
    RequireLength(request, 2);
    calibration.config[*index] = GetU16(request.Received(2), 0);
  } else if (parameter == Calibration::kDfdCalWrite) {
    RequireLength(request, 1);
    calibration.dfdCalValue = request.Received(1)[0];
    context.engine.SetDfdCalibration(calibration.dfdCalValue);
  } else {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  context.state.storedChanged = true;
}

}  // namespace

bool CalibrationCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  auto& state = context.state;
  // Other opcodes, and every command in the boot program, are left to the remaining groups.
  if (request.Opcode() != 0xFF || state.program != Program::Main) {
    return false;
  }
  request.RequireCdbLength(10);
  auto& calibration = state.stored.calibration;
  switch (request.Byte(2)) {
    case 0x20:
      RequireLength(request, calibration.dfdData.size());
      context.transferred = request.Answer(calibration.dfdData, calibration.dfdData.size());
      return true;
    case 0x21: {
      RequireLength(request, calibration.dfdData.size());
      const auto data = request.Received(calibration.dfdData.size());
      std::copy(data.begin(), data.end(), calibration.dfdData.begin());
      context.engine.SetDfdData(calibration.dfdData);
      state.storedChanged = true;
      return true;
    }
    case 0x2B:
      RequireLength(request, 2);
      calibration.documentSensorValue = GetU16(request.Received(2), 0);
      state.storedChanged = true;
      return true;
    case 0x47: {
      RequireLength(request, 4);
      const auto& pair = ResistPair(context);
      std::array<std::uint8_t, 4> answer{};
      PutU16(answer, 0, pair[0]);
      PutU16(answer, 2, pair[1]);
      context.transferred = request.Answer(answer, 4);
      return true;
    }
    case 0x48: {
      RequireLength(request, 4);
      auto& pair = ResistPair(context);
      const auto data = request.Received(4);
      pair = {GetU16(data, 0), GetU16(data, 2)};
      // Only the sheet pair moves the live registration, reinterpreted as signed: the factory pair
      // {24, 0xFFF0} reaches the engine as 24 and -16.
      if (request.U16(4) == 0) {
        context.engine.SetRegistration(static_cast<std::int16_t>(pair[0]), static_cast<std::int16_t>(pair[1]));
      }
      state.storedChanged = true;
      return true;
    }
    case 0x4D: {
      RequireLength(request, 2);
      std::array<std::uint8_t, 2> answer{};
      PutU16(answer, 0, calibration.feedSensorValue);
      context.transferred = request.Answer(answer, 2);
      return true;
    }
    case 0x4E:
      RequireLength(request, 2);
      calibration.feedSensorValue = GetU16(request.Received(2), 0);
      state.storedChanged = true;
      return true;
    case 0x80:
      VendorData(context);
      return true;
    // Unknown sub-codes return false; if no later group claims them, Firmware answers invalid
    // field in CDB.
    default:
      return false;
  }
}

}  // namespace sim
