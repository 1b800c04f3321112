#pragma once

#include <cstdint>

#include "base/CMessage.h"

// A message that carries an identifier: a setting value or a status text.
class CMessageAny : public CMessage {
 public:
  virtual std::int32_t GetId() const = 0;
};
