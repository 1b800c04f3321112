#pragma once

class CScanner;

// The sensor adjustment sequence that a service engineer runs after
// replacing a sensor or an LED board: the LED adjustment, the analog
// front-end (gain and offset) adjustment and the bit adjustment, in that
// order, each stage posted to the progress queue ("Sensor Adjustment
// Start...", "LED Adjustment...", "Anapro Adjustment...", "Bit
// Adjustment...", localised). A command error ends the sequence at its
// step; the steps done keep their results in the settings.
void SensorAdjustment(CScanner& scanner);
