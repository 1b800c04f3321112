/*
 * Resends the scan mode, then runs the LED, gain-and-offset and bit adjustments in that fixed
 * order, each preceded by its own localised status line.
 */
#include "adjust/SensorAdjustment.h"

#include "adjust/AdjustSetup.h"
#include "adjust/BitAdjustment.h"
#include "adjust/LedAdjustment.h"
#include "adjust/OffsetGainAdjustment.h"
#include "base/Localisation.h"
#include "scanner/CScanner.h"

void SensorAdjustment(CScanner& scanner) {
  scanner.ShowStatus(LocText("Sensor Adjustment Start..."));
  ResendScanModeWithoutBit6(scanner);

  scanner.ShowStatus(LocText("LED Adjustment..."));
  AdjustLed(scanner);

  scanner.ShowStatus(LocText("Anapro Adjustment..."));
  AdjustGainOffset(scanner);

  scanner.ShowStatus(LocText("Bit Adjustment..."));
  BitAdjustment(scanner);
}
