#pragma once

class CScanner;

// Keeps the active analog values in the scanner: the active gain and offset
// records become the gray records, the active LED groups the device light
// values, and the light adjustment page that carries them (one on-time per
// colour: a colour's opposite LED is added to it) is written to the
// scanner (which keeps it in flash). A later identification reads them back.
// Scanner command errors propagate.
void SaveAdjustmentToFlash(CScanner& scanner);

// Makes the adjusted values of the iterative adjustments (records 1 and the
// stored LED groups) the active ones, as a capture with them would.
void ActivateAdjustedValues(CScanner& scanner);
