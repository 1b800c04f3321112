/*
 * Converts between the model enum and its product name, accepting the full name, the name without
 * "MX-" or the bare number; only the MX-5270A reports the ultrasonic sensor.
 */
#include "sim/Model.h"

namespace sim {

std::string ProductName(Model model) {
  return model == Model::Mx5270A ? "MX-5270A" : "MX-5290A";
}

std::optional<Model> ModelFromName(std::string_view name) {
  if (name == "MX-5270A" || name == "5270A" || name == "5270") {
    return Model::Mx5270A;
  }
  if (name == "MX-5290A" || name == "5290A" || name == "5290") {
    return Model::Mx5290A;
  }
  return std::nullopt;
}

bool HasUltrasonicSensor(Model model) {
  return model == Model::Mx5270A;
}

}  // namespace sim
