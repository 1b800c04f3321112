/*
 * Out-of-line destructor, plus array forms of ReadData and WriteData that forward their data and
 * size to the pointer forms.
 */
#include "link/CCommandObject.h"

CCommandObject::~CCommandObject() = default;

int CCommandObject::ReadData(const CCDB& cdb, CMsgBuffer& data) {
  return ReadData(cdb, data.Data(), data.Size());
}

int CCommandObject::WriteData(const CCDB& cdb, const CMsgBuffer& data) {
  return WriteData(cdb, data.Data(), data.Size());
}
