#pragma once

#include "adjust/DokotaiData.h"
#include "adjust/OperatorPrompt.h"

class CScanner;

// The light correction measured on the flatbed's white plate instead of a
// fed sheet. Round "Near": the operator inserts the plate and every mode at
// 300 and 600 dpi gets its own lamp adjustment, then a white (10 captures,
// read mode 254) and a dark (1 capture, read mode 255) measurement. Round
// "Far": the operator clears the transport path and the same modes are
// measured against the scanner's far white reference with the analog values
// of the near round. Each white and dark-corrected white is left as
// "<dpi>_<Color|BW>_<W|B>_<Near|Far>.log" in the temporary directory.
//
// Near entries go to `sheetEntries`, far ones to `referenceEntries`.
// Returns the number of entries added to both lists together (12).
int MeasurePlate(CScanner& scanner, CLCAInfoHeaderList& sheetEntries, CLCAInfoHeaderList& referenceEntries,
                 const OperatorPrompt& prompt);

// The texts of the two rounds' prompts (shown without a title).
inline constexpr const char* kInsertPlateText = "白板を入れて";
inline constexpr const char* kClearPathText = "搬送路をクリアにして";

// The name of one of the plate measurement's log files.
std::string PlateLogName(int resolution, bool colour, bool white, bool near);
