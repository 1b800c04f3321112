/*
 * Handles the mechanics vendor commands (opcode FFh, sub-code in CDB byte 2) and OBJECT POSITION
 * (31h), only while the main program runs. Execute checks the CDB and the 24-bit length field at
 * CDB bytes 6..8, records the requested state in the device's mechanics and passes it on to the
 * imaging engine. Commands that move paper first call RequireTransportReady, which turns open
 * covers, a standing jam or an armed jam into device checks. SensorStatus builds the status word
 * from held keys, situation flags and engine bits, then lets the engine apply stuck bits.
 * Returning false leaves the command to another handler.
 */
#include "sim/MechanicsCommands.h"

#include "sim/Bytes.h"
#include "sim/DeviceCheck.h"

namespace sim {
namespace {

// Returns exactly `expected` data-out bytes; the CDB length field must equal it, so a longer
// parameter list is refused rather than cut short.
std::span<const std::uint8_t> Data(const Request& request, std::size_t expected) {
  if (request.U24(6) != expected) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  return request.Received(expected);
}

// For data-in sub-codes only the length field is checked; the answer itself goes through
// Request::Answer.
void RequireLength(const Request& request, std::size_t expected) {
  if (request.U24(6) != expected) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
}

// Three bytes: speed, then flags (2 reverse, 1 colour); all zero stops.
void DriveMotor(MotorState& motor, std::span<const std::uint8_t> data) {
  // Only bits 0 and 1 of the flags byte are defined; any other bit set is an invalid parameter.
  if ((data[2] & ~0x03) != 0) {
    throw DeviceCheck(sense::kInvalidFieldInParameters);
  }
  motor.speed = GetU16(data, 0);
  motor.reverse = (data[2] & 0x02) != 0;
  motor.colour = (data[2] & 0x01) != 0;
  // The motor runs when either the speed or the flags are nonzero: speed 0 with flags 02h still
  // runs in reverse, and only three zero bytes stop it.
  motor.running = motor.speed != 0 || data[2] != 0;
}

void PickMotor(CommandContext& context) {
  auto& mechanics = context.state.mechanics;
  const std::size_t length = context.request.U24(6);
  // The length field picks the form: 3 bytes drive the pick motor like the other motors, and any
  // other length must be the 8-byte jog form.
  if (length == 3) {
    auto& motor = mechanics.pickMotor;
    DriveMotor(motor, Data(context.request, 3));
    context.engine.SetPickMotor(motor.running, motor.speed, motor.reverse);
    return;
  }
  const auto data = Data(context.request, 8);
  switch (data[0]) {
    // 11h starts a jog with speed from bytes 2..3 and value from bytes 4..5; a zero byte 7 is
    // passed to the engine as reverse.
    case 0x11:
      mechanics.pickJogRunning = true;
      mechanics.pickJogSpeed = GetU16(data, 2);
      mechanics.pickJogValue = GetU16(data, 4);
      context.engine.SetPickMotor(true, mechanics.pickJogSpeed, data[7] == 0);
      return;
    // 12h stops the jog and the pick motor together.
    case 0x12:
      mechanics.pickJogRunning = false;
      context.engine.SetPickMotor(false, 0, false);
      return;
    default:
      throw DeviceCheck(sense::kInvalidFieldInParameters);
  }
}

void FlatbedOrSwitches(CommandContext& context) {
  auto& mechanics = context.state.mechanics;
  // One data byte sets the clutch, shutter and flapper switches (bits 0..2); any other length must
  // be the 3-byte flatbed form.
  if (context.request.U24(6) == 1) {
    const auto data = Data(context.request, 1);
    if ((data[0] & ~0x07) != 0) {
      throw DeviceCheck(sense::kInvalidFieldInParameters);
    }
    mechanics.switches = data[0];
    return;
  }
  const auto data = Data(context.request, 3);
  auto& motor = mechanics.flatbedMotor;
  // Unlike DriveMotor, the flags are not checked and do not keep the motor running: only a nonzero
  // speed does, and nothing is sent to the engine.
  motor.running = GetU16(data, 0) != 0;
  motor.speed = GetU16(data, 0);
  motor.colour = (data[2] & 0x01) != 0;
  motor.reverse = (data[2] & 0x02) != 0;
}

// With an installed imprinter, closed cover and supply on, all ten bytes stay zero.
std::array<std::uint8_t, 10> ImprinterStatus(const DeviceState& state) {
  std::array<std::uint8_t, 10> status{};
  const auto& situation = state.situation;
  if (!situation.imprinterInstalled) {
    status[3] |= 0x20;  // no head detected
  }
  // The 16 V supply reads off whenever the imprinter is absent, its cover is open or its supply is
  // switched off.
  if (!situation.imprinterInstalled || situation.imprinterCoverOpen || situation.imprinterSupplyOff) {
    status[2] |= 0x80;  // 16 V supply off
  }
  return status;
}

void ObjectPosition(CommandContext& context) {
  context.request.RequireNoData();
  // Only the low three bits of CDB byte 1 select the function; 0, 1, 4 and 5 are accepted.
  const std::uint8_t function = context.request.Byte(1) & 0x07;
  if (function != 0 && function != 1 && function != 4 && function != 5) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  if (function == 0) {
    return;  // home position: nothing to move
  }
  // Every accepted function except home moves paper, so the cover and jam checks come first.
  MechanicsCommands::RequireTransportReady(context);
  // Only function 5 has its engine result checked, and false becomes a no-paper check; functions 1
  // and 4 ignore the result.
  if (function == 5 && !context.engine.ObjectPosition(5)) {
    throw DeviceCheck(sense::kNoPaper);
  }
  if (function != 5) {
    context.engine.ObjectPosition(function);
  }
}

}  // namespace

std::uint32_t MechanicsCommands::SensorStatus(DeviceState& state, ImagingModel& engine) {
  // Starts from the held operator keys; an open cover ORs in 04000000h, an open imprinter cover 4h
  // and a jammed sheet 100h.
  std::uint32_t status = state.situation.heldKeys;
  if (state.situation.coverOpen) {
    status |= kCoverBit;
  }
  if (state.situation.imprinterCoverOpen) {
    status |= kImprinterCoverBit;
  }
  if (state.situation.jammedSheet) {
    status |= kFeedSensorBit;
  }
  // Stuck bits are applied last, so a stuck-off mask can hide even the cover bit and a stuck-on
  // mask can show it.
  return engine.ApplyStuckBits(engine.SensorStatusBits() | status);
}

void MechanicsCommands::RequireTransportReady(CommandContext& context) {
  auto& situation = context.state.situation;
  // An open cover is reported before a jam.
  if (situation.coverOpen || situation.imprinterCoverOpen) {
    throw DeviceCheck(sense::kCoverOpen);
  }
  if (situation.jammedSheet) {
    throw DeviceCheck(sense::kJam);
  }
  // An armed jam fires only when the feeder holds a sheet; it becomes a standing jam that fails
  // every later transport check and is counted once in the P01 jam counter.
  if (situation.jamNextSheet && context.engine.SheetsInFeeder() > 0) {
    // The next sheet catches at the feed sensor and stays there.
    situation.jamNextSheet = false;
    situation.jammedSheet = true;
    context.state.stored.service.Increment(ServicePages::kJamP01);
    context.state.storedChanged = true;
    context.state.situationChanged = true;
    throw DeviceCheck(sense::kJam);
  }
}

bool MechanicsCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  auto& state = context.state;
  // Outside the main program none of these commands exist, so false passes them on.
  if (state.program != Program::Main) {
    return false;
  }
  if (request.Opcode() == 0x31) {
    request.RequireCdbLength(10);
    ObjectPosition(context);
    return true;
  }
  if (request.Opcode() != 0xFF) {
    return false;
  }
  // Every vendor sub-code needs a 10-byte CDB, checked before the sub-code is read.
  request.RequireCdbLength(10);
  auto& mechanics = state.mechanics;
  switch (request.Byte(2)) {
    case 0x29: {
      // The ultrasonic reading exists only on the model with the sensor; the other model answers
      // with an invalid CDB field.
      if (!HasUltrasonicSensor(state.stored.model)) {
        throw DeviceCheck(sense::kInvalidFieldInCdb);
      }
      RequireLength(request, 128);
      context.transferred = request.Answer(context.engine.UltrasonicReading(), 128);
      return true;
    }
    case 0x50: {
      auto& motor = mechanics.mainMotor;
      DriveMotor(motor, Data(request, 3));
      context.engine.SetMainMotor(motor.running, motor.speed, motor.reverse);
      return true;
    }
    case 0x52: {
      const std::size_t length = request.U24(6);
      // Lengths 1 to 4 are accepted; the host gets the first `length` bytes of the word as PutU32
      // lays it out.
      if (length == 0 || length > 4) {
        throw DeviceCheck(sense::kInvalidFieldInCdb);
      }
      std::array<std::uint8_t, 4> answer{};
      PutU32(answer, 0, SensorStatus(state, context.engine));
      context.transferred = request.Answer(answer, length);
      return true;
    }
    case 0x53: {
      const auto data = Data(request, 5);
      // Byte 0 may use only bits 0..2 and 4..6 (mask 77h), and byte 2 selects opposite LEDs with 0
      // or 1; bytes 1, 3 and 4 are not checked.
      if ((data[0] & ~0x77) != 0 || data[2] > 1) {
        throw DeviceCheck(sense::kInvalidFieldInParameters);
      }
      mechanics.ledSides = data[0];
      mechanics.oppositeLeds = data[2] == 1;
      context.engine.SetLedSwitches(data[0]);
      return true;
    }
    case 0x55: {
      RequireLength(request, 16);
      context.transferred = request.Answer(context.engine.AdReading(), 16);
      return true;
    }
    case 0x5E:
      PickMotor(context);
      return true;
    case 0x5F:
      FlatbedOrSwitches(context);
      return true;
    case 0xC9: {
      const auto data = Data(request, 1);
      if (data[0] > 1) {
        throw DeviceCheck(sense::kInvalidFieldInParameters);
      }
      mechanics.dfdAdjustMode = data[0] == 1;
      context.engine.SetDfdAdjustMode(mechanics.dfdAdjustMode);
      return true;
    }
    case 0xCC: {
      const auto data = Data(request, 1);
      // Imprinter commands are only recorded: the low seven bits of the last one and a running
      // count.
      mechanics.lastImprinterCommand = data[0] & 0x7F;
      ++mechanics.imprinterCommands;
      return true;
    }
    case 0xD6:
      RequireLength(request, 10);
      context.transferred = request.Answer(ImprinterStatus(state), 10);
      return true;
    // Unknown sub-codes return false so another handler can claim them.
    default:
      return false;
  }
}

}  // namespace sim
