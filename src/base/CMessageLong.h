#pragma once

#include <cstdint>

#include "base/CMessageAny.h"

struct tagMESSAGELONG {
  std::int32_t id;
  std::int32_t value;
};

// An identifier with a 32-bit value. Setting messages use the setting ID as
// identifier; the page pipeline announces page parameters with them.
class CMessageLong : public CMessageAny {
 public:
  CMessageLong(std::int32_t id, std::int32_t value) : record_{id, value} {}

  int GetKind() const override { return kMessageLong; }
  std::int32_t GetId() const override { return record_.id; }
  std::int32_t GetValue() const { return record_.value; }
  const tagMESSAGELONG& GetRecord() const { return record_; }

 private:
  tagMESSAGELONG record_;
};
