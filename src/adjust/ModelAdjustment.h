#pragma once

class CScanner;

// The model-based offset and gain adjustment that the lamp and analog
// front-end adjustment runs: one measurement and one formula each, written
// into the channel and into the three sensor-part values of each side.

// Dark reads at the current gains and offsets; the new offsets bring each
// side's darkest pixel to about 10. Returns 1.
int OffsetAdjustment(CScanner& scanner);

// A white measurement with the current LEDs; the new gains bring each
// side's level to "GainTarget" (default 3000). Returns 1.
int GainAdjustment(CScanner& scanner);
