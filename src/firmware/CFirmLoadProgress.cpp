#include "firmware/CFirmLoadProgress.h"

#include <cstdio>

#include "base/CMessageLong.h"
#include "base/CMessageString.h"
#include "firmware/FirmLoadMessages.h"

void CFirmLoadProgress::Begin() {
  waitingForEnd_ = true;
  writeTotal_ = 0;
  compareTotal_ = 0;
}

CFirmLoadProgress::Change CFirmLoadProgress::Apply(const CMessage& message) {
  switch (message.GetKind()) {
    case kMessageLong: {
      const auto& value = static_cast<const CMessageLong&>(message);
      switch (value.GetId()) {
        case firmload::kWrittenBytes:
          writeTotal_ += value.GetValue();
          return Change::kWritten;
        case firmload::kComparedBytes:
          compareTotal_ += value.GetValue();
          return Change::kCompared;
        case firmload::kProgressRange:
          range_ = value.GetValue();
          return Change::kRange;
        default:
          return Change::kNone;
      }
    }
    case kMessageEnd:
      waitingForEnd_ = false;
      return Change::kEnded;
    case kMessageString: {
      const auto& text = static_cast<const CMessageString&>(message);
      if (text.GetId() == firmload::kCompareStatus) {
        compareStatus_ = text.GetText();
        return Change::kCompareStatus;
      }
      loadingStatus_ = text.GetText();
      return Change::kLoadingStatus;
    }
    default:
      return Change::kNone;
  }
}

std::string CFirmLoadProgress::CounterText(std::int64_t total, std::int32_t range) {
  char text[48];
  std::snprintf(text, sizeof text, "%d / %d", static_cast<int>(total), static_cast<int>(range));
  return text;
}
