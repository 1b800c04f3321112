#pragma once

#include <cstdint>

// Which transport the scanner object routes its commands to.
struct tagOPTIONS {
  static constexpr std::int32_t kTransportAspi = 0;
  static constexpr std::int32_t kTransportSti = 1;

  std::int32_t transportSelector = kTransportAspi;
};

class COptions : public tagOPTIONS {
 public:
  bool UsesSti() const { return transportSelector == kTransportSti; }
  void SelectTransport(std::int32_t selector) { transportSelector = selector; }
};
