#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/CMessageAny.h"

struct tagMESSAGESTRING {
  std::int32_t id;
};

// A text with an identifier; the scanner object's status lines use 56.
class CMessageString : public CMessageAny {
 public:
  CMessageString(std::int32_t id, std::string text) : record_{id}, text_(std::move(text)) {}

  int GetKind() const override { return kMessageString; }
  std::int32_t GetId() const override { return record_.id; }
  const std::string& GetText() const { return text_; }

 private:
  tagMESSAGESTRING record_;
  std::string text_;
};
