#pragma once

#include "link/CCDB.h"

// A data page that travels with a command, built from a constant template
// like a CDB; its subclasses name the page's layout.
class CPageData : public CCDB {
 public:
  using CCDB::CCDB;
};
