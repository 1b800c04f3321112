#include "sim/DeviceState.h"

namespace sim {

StoredState StoredState::Factory(Model model) {
  StoredState stored;
  stored.model = model;
  FirmwareImage::WriteFactoryImage(stored.flash, model);
  stored.service = ServicePages::Factory(model == Model::Mx5270A ? "DM000001" : "DN000001");
  stored.calibration = Calibration::Factory();
  return stored;
}

void DeviceState::Start(Program next) {
  mainProgram = FirmwareImage::ReadMainProgram(stored.flash);
  // Without a program in the lead block the boot program stays in charge.
  program = mainProgram.startable ? next : Program::Boot;
  mechanics = Mechanics{};
  memory = MemoryMap{};
  pendingSense.reset();
  diagnosticCode = 0;
}

}  // namespace sim
