#pragma once

#include "link/CCmdError.h"
#include "link/CCommandObject.h"

// The scanner object calls this for every command error that leaves its
// ReadData, WriteData or ExecuteCommand, then rethrows the same error.
//
// For a hardware error (sense key 4, ASC/ASCQ 0x8004) it asks the scanner
// for its diagnostic code (ReadDiagnosticResult through `device`) and names
// the fault in the error's detail text: "Main Motor Error",
// "Pickup Motor Error", "FlatBet Motor Error", "USS Non Response Error", the
// code in upper-case hexadecimal for any other code, nothing for code 0.
// An error raised while the diagnostic read runs is not refined again, and
// nothing the diagnostic read does escapes from here.
void RefineHardwareError(CCommandObject& device, CCmdError& error);

// The detail text for a diagnostic code ("" for 0).
std::string HardwareErrorDetail(std::uint32_t diagnosticCode);
