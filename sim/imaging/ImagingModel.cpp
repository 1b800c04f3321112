/*
 * Each public call locks the one mutex and then forwards to the ImagingEngine, which holds the
 * set-up, paper path, ultrasonic sensor, faults and scan job and has no lock of its own. The
 * constructor builds the engine from the seed and loads the factory light adjustment page, so a
 * new model has lamp and gain values before any page arrives. ResetSetup replaces the set-up but
 * carries the light adjustment page across. The sensor-status and motor calls read platform::Clock
 * under the lock and pass the time in, so paper motion is timed inside the serialised section.
 */
#include "sim/imaging/ImagingModel.h"

#include <algorithm>

#include "platform/Clock.h"
#include "sim/imaging/ImagingEngine.h"

namespace sim {

namespace {

// Writes a 16-bit value big-endian, high byte first: 415 (0x019F) puts 0x01 at `at` and 0x9F at
// `at + 1`; callers must keep `at + 1` below the page size.
void Put16(std::array<std::uint8_t, ScanSetup::kLightAdjustPageSize>& page, std::size_t at, std::uint16_t v) {
  page[at] = static_cast<std::uint8_t>(v >> 8);
  page[at + 1] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::array<std::uint8_t, ScanSetup::kLightAdjustPageSize> ImagingModel::FactoryLightAdjustPage() {
  // Values of a lamp and front-end adjustment at 600 dpi against the far
  // white reference: LEDs for three quarters of the sensor's reference light
  // (SensorModel::kReferenceLight), segment gains for a white level near
  // 3000, offsets for a dark level near 10.
  std::array<std::uint8_t, ScanSetup::kLightAdjustPageSize> page{};
  const std::array<std::uint16_t, 3> grayFront = {360, 415, 374};
  const std::array<std::uint16_t, 3> grayBack = {378, 428, 389};
  const std::array<std::uint16_t, 3> colourFront = {1087, 1250, 1125};
  const std::array<std::uint16_t, 3> colourBack = {1138, 1286, 1171};
  // For colour c the loop fills gray front at 2c, gray back at 6 + 2c, colour front at 20 + 2c,
  // colour back at 26 + 2c, a second copy of gray front at 116 + 2c, and single bytes at 32 + 4c
  // and 44 + 4c; for c = 2 that is offsets 4, 10, 24, 30, 120, 40 and 52.
  for (std::size_t c = 0; c < 3; ++c) {
    Put16(page, 2 * c, grayFront[c]);
    Put16(page, 6 + 2 * c, grayBack[c]);
    Put16(page, 20 + 2 * c, colourFront[c]);
    Put16(page, 26 + 2 * c, colourBack[c]);
    Put16(page, 116 + 2 * c, grayFront[c]);
    page[32 + 4 * c] = 114;
    page[44 + 4 * c] = 15;
  }
  // Red emphasis: red off, green and blue carry the gray level.
  Put16(page, 56, 0);
  Put16(page, 58, 622);
  Put16(page, 60, 560);
  // Single bytes outside the loop's offsets; every byte not written here stays 0 from the
  // value-initialised page.
  page[12] = 116;
  page[14] = 118;
  page[16] = 15;
  page[18] = 15;
  page[68] = 116;
  page[72] = 15;
  page[128] = 116;
  page[132] = 15;
  return page;
}

// The engine exists before the page is restored, and the lock is not taken because no other thread
// can reach the object during construction.
ImagingModel::ImagingModel(std::uint64_t seed) : engine_(std::make_unique<ImagingEngine>(seed)) {
  engine_->Setup().RestoreLightAdjustPage(FactoryLightAdjustPage());
}

ImagingModel::~ImagingModel() = default;

PageResult ImagingModel::ApplyWindowPage(std::span<const std::uint8_t> page) {
  // Every method holds the lock for the whole engine call; a new method that touches engine_ must
  // lock the same way, since the engine does not serialise itself.
  std::lock_guard lock(mutex_);
  return engine_->Setup().ApplyWindowPage(page);
}

PageResult ImagingModel::ApplyModePage(std::span<const std::uint8_t> page) {
  std::lock_guard lock(mutex_);
  return engine_->Setup().ApplyModePage(page);
}

PageResult ImagingModel::ApplySensorPage(std::span<const std::uint8_t> page) {
  std::lock_guard lock(mutex_);
  return engine_->Setup().ApplySensorPage(page);
}

PageResult ImagingModel::ApplyLightAdjustPage(std::span<const std::uint8_t> page) {
  std::lock_guard lock(mutex_);
  return engine_->Setup().ApplyLightAdjustPage(page);
}

PageResult ImagingModel::ApplyMeasurementUnitPage(std::span<const std::uint8_t> page) {
  std::lock_guard lock(mutex_);
  return engine_->Setup().ApplyMeasurementUnitPage(page);
}

void ImagingModel::RestoreLightAdjustPage(const std::array<std::uint8_t, ScanSetup::kLightAdjustPageSize>& page) {
  std::lock_guard lock(mutex_);
  engine_->Setup().RestoreLightAdjustPage(page);
}

// Returned by value, so the caller gets a snapshot taken under the lock that later pages do not
// alter.
ScanSetup ImagingModel::Setup() const {
  std::lock_guard lock(mutex_);
  return engine_->Setup();
}

void ImagingModel::ResetSetup() {
  std::lock_guard lock(mutex_);
  // The scan is cancelled first so no job remains from the windows about to be forgotten.
  engine_->CancelScan();
  // The page is copied out before the assignment wipes the set-up and written back after it; doing
  // the restore before the assignment would lose it.
  const auto lightAdjustment = engine_->Setup().LightAdjustPage();
  engine_->Setup() = ScanSetup();
  engine_->Setup().RestoreLightAdjustPage(lightAdjustment);
}

StartStatus ImagingModel::StartScan(std::span<const std::uint8_t> identifiers) {
  std::lock_guard lock(mutex_);
  return engine_->StartScan(identifiers);
}

std::size_t ImagingModel::ReadImageBlock(std::span<std::uint8_t> destination) {
  std::lock_guard lock(mutex_);
  return engine_->Read(destination);
}

std::uint64_t ImagingModel::RemainingBytes() const {
  std::lock_guard lock(mutex_);
  return engine_->RemainingBytes();
}

bool ImagingModel::ScanActive() const {
  std::lock_guard lock(mutex_);
  return engine_->ScanActive();
}

void ImagingModel::CancelScan() {
  std::lock_guard lock(mutex_);
  engine_->CancelScan();
}

std::array<std::uint8_t, 16> ImagingModel::PageInformation() const {
  std::lock_guard lock(mutex_);
  return engine_->PageInformation();
}

std::uint32_t ImagingModel::SensorStatusBits() {
  std::lock_guard lock(mutex_);
  // Reads the clock while holding the lock, so motion steps from concurrent callers are applied
  // one at a time in order.
  return engine_->SensorStatusBits(platform::Clock::Now());
}

std::uint32_t ImagingModel::ApplyStuckBits(std::uint32_t statusWord) const {
  std::lock_guard lock(mutex_);
  const Faults& f = engine_->GetFaults();
  // Stuck-on bits are set before stuck-off bits are cleared, so a bit in both masks reads 0: word
  // 0x00000100 with on 0x01000000 and off 0x00000100 gives 0x01000000.
  return (statusWord | f.stuckOnBits) & ~f.stuckOffBits;
}

void ImagingModel::SetMainMotor(bool running, std::uint16_t speed, bool reverse) {
  std::lock_guard lock(mutex_);
  engine_->SetMainMotor(running, speed, reverse, platform::Clock::Now());
}

void ImagingModel::SetPickMotor(bool running, std::uint16_t speed, bool reverse) {
  std::lock_guard lock(mutex_);
  engine_->SetPickMotor(running, speed, reverse, platform::Clock::Now());
}

bool ImagingModel::ObjectPosition(std::uint8_t function) {
  std::lock_guard lock(mutex_);
  return engine_->ObjectPosition(function);
}

void ImagingModel::LoadFeeder(Media media, int sheets) {
  std::lock_guard lock(mutex_);
  engine_->Paper().LoadFeeder(media, sheets, false);
}

void ImagingModel::LoadDoubleFeed(Media media) {
  std::lock_guard lock(mutex_);
  // A double feed is a single feeder entry marked as two stuck sheets.
  engine_->Paper().LoadFeeder(media, 1, true);
}

void ImagingModel::SetWhitePlate(bool inserted) {
  std::lock_guard lock(mutex_);
  engine_->Paper().SetWhitePlate(inserted);
}

void ImagingModel::PlaceSheetAtScanLine(Media media, bool doubled) {
  std::lock_guard lock(mutex_);
  engine_->Paper().PlaceAtScanLine(media, doubled);
}

void ImagingModel::ClearPath() {
  std::lock_guard lock(mutex_);
  engine_->Paper().EjectAll();
}

void ImagingModel::ClearPaper() {
  std::lock_guard lock(mutex_);
  engine_->Paper().Clear();
}

int ImagingModel::SheetsInFeeder() const {
  std::lock_guard lock(mutex_);
  return engine_->Paper().FeederCount();
}

bool ImagingModel::SheetInPath() const {
  std::lock_guard lock(mutex_);
  return engine_->Paper().AnyInPath();
}

std::vector<std::uint32_t> ImagingModel::DoubledFeederSheets() const {
  std::lock_guard lock(mutex_);
  return engine_->Paper().DoubledInFeeder();
}

std::optional<ImagingModel::RestingSheet> ImagingModel::SheetAtScanLine() const {
  std::lock_guard lock(mutex_);
  const PaperPath::Sheet* sheet = engine_->Paper().SheetAtScanLine();
  // Null means no sheet lies across the scan line; otherwise only media and the doubled flag are
  // copied out, so no pointer into the engine leaves the lock.
  if (sheet == nullptr) {
    return std::nullopt;
  }
  return RestingSheet{sheet->media, sheet->doubled};
}

void ImagingModel::LoadFeederSheets(Media media, int sheets, std::span<const std::uint32_t> doubled) {
  std::lock_guard lock(mutex_);
  // Sheets are loaded one at a time so each can carry its own doubled flag: sheets 3 with doubled
  // {1} gives single, double, single. Indices at or beyond `sheets` match nothing, duplicates
  // change nothing, and a count of zero or less loads none.
  for (int i = 0; i < sheets; ++i) {
    const bool pair = std::find(doubled.begin(), doubled.end(), static_cast<std::uint32_t>(i)) != doubled.end();
    engine_->Paper().LoadFeeder(media, 1, pair);
  }
}

void ImagingModel::SetRegistration(std::int16_t first, std::int16_t second) {
  std::lock_guard lock(mutex_);
  engine_->SetRegistration(first, second);
}

void ImagingModel::SetDfdCalibration(std::uint8_t value) {
  std::lock_guard lock(mutex_);
  engine_->Ultrasonic().SetCalibration(value);
}

std::uint8_t ImagingModel::DfdCalibration() const {
  std::lock_guard lock(mutex_);
  return engine_->Ultrasonic().Calibration();
}

void ImagingModel::SetDfdData(std::span<const std::uint8_t> page) {
  std::lock_guard lock(mutex_);
  engine_->Ultrasonic().SetDfdData(page);
}

void ImagingModel::SetDfdAdjustMode(bool on) {
  std::lock_guard lock(mutex_);
  engine_->Ultrasonic().SetAdjustMode(on);
}

std::array<std::uint8_t, 16> ImagingModel::AdReading() {
  std::lock_guard lock(mutex_);
  return engine_->AdReading();
}

std::array<std::uint8_t, 128> ImagingModel::UltrasonicReading() {
  std::lock_guard lock(mutex_);
  return engine_->UltrasonicReading();
}

std::uint16_t ImagingModel::DfdAdjustValue() const {
  std::lock_guard lock(mutex_);
  return engine_->Ultrasonic().AdjustValue();
}

std::vector<std::uint8_t> ImagingModel::DfdWaveform(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  return engine_->DfdWaveform(bytes);
}

void ImagingModel::SetFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  engine_->SetFaults(faults);
}

void ImagingModel::SetLedSwitches(std::uint8_t switches) {
  std::lock_guard lock(mutex_);
  engine_->SetLedSwitches(switches);
}

Faults ImagingModel::GetFaults() const {
  std::lock_guard lock(mutex_);
  return engine_->GetFaults();
}

std::vector<double> ImagingModel::ExpectedLine(const ScanFormat& format, int xResolution, Side side, int plane,
                                               bool lightsOn, const scene::View& view) {
  std::lock_guard lock(mutex_);
  // The braces build an ImagingEngine::Exposure from lightsOn and the view.
  return engine_->ExpectedLine(format, xResolution, side, plane, {lightsOn, view});
}

double ImagingModel::ReadNoiseDeviation(const ScanFormat& format) const {
  std::lock_guard lock(mutex_);
  return engine_->NoiseDeviation(format);
}

}  // namespace sim
