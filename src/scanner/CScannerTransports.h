#pragma once

#include <string>

#include "link/CSTIIF.h"
#include "link/CScsi.h"

// The two transports as the scanner object holds them. Each takes its
// candidate device names from its owner (the scanner object's device name
// list), so that both search for the same devices.

class CScannerSti final : public CSTIIF {
 public:
  explicit CScannerSti(const CCommandObject& owner) : owner_(owner) {}
  std::string GetDeviceName(int index) const override { return owner_.GetDeviceName(index); }

 private:
  const CCommandObject& owner_;
};

class CScannerScsi final : public CScsi {
 public:
  explicit CScannerScsi(const CCommandObject& owner) : owner_(owner) {}
  std::string GetDeviceName(int index) const override { return owner_.GetDeviceName(index); }

 private:
  const CCommandObject& owner_;
};
