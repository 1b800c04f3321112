/*
 * Takes kDocumentSensorReadings analog readings, logging each with its 1-based number. It stores
 * the value DocumentSensorValue derives from their sum as the feed sensor value, then sets the
 * document sensor value to 0.
 */
#include "adjust/DocumentSensorAdjustment.h"

#include "adjust/RegistAdjustment.h"
#include "base/Log.h"
#include "scanner/CScanner.h"

DocumentSensorOutcome DocumentSensorAdjustment(CScanner& scanner) {
  LogPrint("Reference AD Data ----->\n");
  scanner.ShowStatus("Document Sensor Adjustment.");
  DocumentSensorOutcome outcome;
  std::uint32_t sum = 0;
  for (int reading = 1; reading <= kDocumentSensorReadings; ++reading) {
    const std::uint8_t level = ReadAdByte(scanner, kAdSensorLevel);
    outcome.readings[static_cast<std::size_t>(reading - 1)] = level;
    LogPrint("\t\t\t\t%d\t\t%d\n", reading, level);
    sum += level;
  }
  outcome.value = DocumentSensorValue(sum);
  LogPrint(" Set Initial Data----->\t%d\n", static_cast<int>(outcome.value));
  // The derived value is narrowed to 16 bits for the scanner call; the outcome keeps the full
  // 32-bit value.
  scanner.SetFeedSensorValue(static_cast<std::uint16_t>(outcome.value));
  scanner.SetDocumentSensorValue(0);
  return outcome;
}
