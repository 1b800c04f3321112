#pragma once

class CScanner;

// The lamp and analog front-end adjustment that the registration, the
// white-sheet and plate light adjustments and the CMOS check run before
// they measure: in duplex, with the gains, offsets and LEDs cleared, the
// model-based offset adjustment, the three-step light adjustment, the
// model-based gain adjustment and the offset adjustment once more, each
// result logged. The scanning side is restored on every path. Returns 1
// when every step succeeded, else 0; command errors propagate.
int AdjustLampAnapro(CScanner& scanner);

// Logs the current gains, offsets and group-1 LEDs under `name` ("???" for
// none).
void PrintAdjustResult(const CScanner& scanner, const char* name);
