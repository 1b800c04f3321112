#pragma once

#include <stdexcept>

class CScannerLumo;

// Asked for the application's scanner object while none is registered.
class NoScannerError : public std::logic_error {
 public:
  NoScannerError() : std::logic_error("no scanner object is registered") {}
};

// The application's scanner object: the one instance registered with a
// ScannerRegistration. Throws NoScannerError when none is registered.
CScannerLumo& TheScanner();
// The registered instance, or nullptr.
CScannerLumo* FindScanner();

// Makes `scanner` the application's scanner object for the lifetime of the
// registration, and its progress queue the one that ShowStatus(text)
// posts to. The application registers its member at start-up; a test
// registers the scanner it made. Registrations nest: when one ends, the
// scanner registered before it is the application's scanner again.
class ScannerRegistration {
 public:
  explicit ScannerRegistration(CScannerLumo& scanner);
  ScannerRegistration(const ScannerRegistration&) = delete;
  ScannerRegistration& operator=(const ScannerRegistration&) = delete;
  ~ScannerRegistration();

 private:
  CScannerLumo* previous_;
};
