#include "scanner/CScanner.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/ShowStatus.h"
#include "link/CCmdError.h"
#include "link/HardwareErrorRefinement.h"
#include "scanner/CLumoFlash.h"

namespace {

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

CScanner::CScanner() : sti_(*this), scsi_(*this) {}

CScanner::~CScanner() = default;

// ---- routing --------------------------------------------------------------

CCommandObject& CScanner::SelectedTransport() {
  if (UsesSti()) {
    return sti_;
  }
  return scsi_;
}

template <class Command>
int CScanner::Routed(Command&& command) {
  CCommandObject& transport = SelectedTransport();
  try {
    return std::forward<Command>(command)(transport);
  } catch (const CCmdError& error) {
    CCmdError refined(error);
    RefineHardwareError(transport, refined);
    throw refined;
  }
}

std::string CScanner::GetDeviceName(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= deviceNames_.size()) {
    return {};
  }
  return deviceNames_[static_cast<std::size_t>(index)];
}

bool CScanner::Open() {
  CCommandObject& transport = SelectedTransport();
  if (!transport.Open()) {
    return false;
  }
  SetDeviceName(transport.DeviceName());
  return true;
}

void CScanner::Close() {
  SelectedTransport().Close();
}

int CScanner::ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t byteCount) {
  return Routed([&](CCommandObject& transport) { return transport.ReadData(cdb, data, byteCount); });
}

int CScanner::WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t byteCount) {
  return Routed([&](CCommandObject& transport) { return transport.WriteData(cdb, data, byteCount); });
}

int CScanner::ExecuteCommand(const CCDB& cdb) {
  return Routed([&](CCommandObject& transport) { return transport.ExecuteCommand(cdb); });
}

void CScanner::Reset() {
  SelectedTransport().Reset();
}

std::uint32_t CScanner::GetLinkValue() {
  if (!UsesSti()) {
    return CScsi::kLinkValue;
  }
  return sti_.GetLinkValue();
}

// ---- device names, opening, identification ---------------------------------

void CScanner::AddDeviceName(std::string name) {
  deviceNames_.push_back(std::move(name));
}

void CScanner::ClearDeviceNames() {
  deviceNames_.clear();
}

int CScanner::Connect(int flags) {
  SelectTransport(kTransportSti);
  if (sti_.Open()) {
    SetDeviceName(sti_.DeviceName());
  } else {
    SelectTransport(kTransportAspi);
    if (!scsi_.Open()) {
      return 0;
    }
    SetDeviceName(scsi_.DeviceName());
  }
  Initialize(flags);
  return 1;
}

int CScanner::ConnectByName(const std::string& name) {
  AddDeviceName(name);
  return Connect(0);
}

void CScanner::Initialize(int flags) {
  TouchScanner();
  identificationError_.clear();

  if ((flags & kSkipIdentification) != 0) {
    bootMode_ = (flags & kBootProgram) != 0;
  } else {
    try {
      const CMsgBuffer answer = Inquiry(kInquiryLength);
      inquiryIdentity_ = InquiryIdentityOf(answer);
      firmwareRevision_ = inquiryIdentity_.empty() ? std::string() : inquiryIdentity_.substr(24);
    } catch (const CCmdError& error) {
      // An unreadable identity leaves the part number unknown; the probe
      // below still tells the boot program from the main program.
      inquiryIdentity_.clear();
      firmwareRevision_.clear();
      identificationError_ = error.GetErrorText();
    }
    bootMode_ = !firmwareRevision_.empty() && firmwareRevision_.front() == 'B';
    mainProgram_ = !bootMode_;
    try {
      InquiryVendorPage(kDeviceLimitsLength);
      identificationError_.clear();
    } catch (const CCmdError&) {
      // Only the main program knows the vendor page.
      bootMode_ = true;
    }
  }

  try {
    Record() = tagSETTING::Cleared();
    flashMap_.Reset(std::make_unique<CLumoFlash>());
    if (!bootMode_) {
      ReadDeviceLimits();
      ReadLightAdjustment();
      try {
        SetMeasurementUnit(kMeasurementUnit);
      } catch (const CCmdError&) {
        // The scanner keeps its own unit; the windows are sent in 1/1200 inch.
      }
      ApplyDefaults();
    }
  } catch (const CCmdError&) {
    // Identification goes on with what it has; the limits stay 0.
  }
}

std::string CScanner::InquiryIdentityOf(const CMsgBuffer& answer) {
  constexpr std::size_t kFirst = 8;
  constexpr std::size_t kLength = 28;
  if (answer.Size() < kFirst + kLength) {
    return {};
  }
  std::string identity(kLength, ' ');
  for (std::size_t index = 0; index < kLength; ++index) {
    const auto byte = answer.GetByte(kFirst + index);
    if (byte != 0) {
      identity[index] = static_cast<char>(byte);
    }
  }
  return identity;
}

std::string CScanner::GetPartNumber(std::string_view board) const {
  return PartNumberFor(inquiryIdentity_, board);
}

std::string CScanner::PartNumberFor(std::string_view inquiryIdentity, std::string_view board) {
  if (board == "MAIN") {
    return "QR8-????";
  }
  if (inquiryIdentity.size() < 24) {
    return {};
  }
  const std::string product = Trimmed(inquiryIdentity.substr(8, 16));
  if (product == "MX-5290A") {
    return "QT5-2071";
  }
  if (product == "MX-5270A") {
    return "QT5-2093";
  }
  return "QT5-????";
}

void CScanner::ReadDeviceLimits() {
  const CMsgBuffer page = InquiryVendorPage(kDeviceLimitsLength);
  baseXResolution = page.GetU16(5);
  baseYResolution = page.GetU16(7);
  maxWidthDots = page.GetU32(20);
  maxLengthDots = page.GetU32(24);
  capability = page.GetByte(29);
}

void CScanner::ReadLightAdjustment() {
  try {
    tagLIGHTADJMODE values = lightAdjustment_;
    vendor::GetLightAdjMode(*this, values);
    lightAdjustment_ = values;
    TakeLightAdjustment();
  } catch (const CCmdError&) {
    TakeLightDefaults();
  } catch (const BufferRangeError&) {
    TakeLightDefaults();
  }
  activeLeds = deviceLeds;
}

void CScanner::TakeLightAdjustment() {
  const auto& gray = lightAdjustment_.modes[kLightGray];
  for (const auto& [side, values] : {std::pair{kFront, gray.front}, std::pair{kBack, gray.back}}) {
    deviceLeds[side][kLedRed] = values.red;
    deviceLeds[side][kLedGreen] = values.green;
    deviceLeds[side][kLedBlue] = values.blue;
  }

  // Each image mode's record takes the page's gain and offset of that mode
  // in its front channel; only the gray mode has a back value.
  const auto& gains = lightAdjustment_.gain;
  const auto& offsets = lightAdjustment_.offset;
  struct ModeValues {
    AnalogRecord record;
    std::uint8_t gainFront;
    std::uint8_t offsetFront;
  };
  const ModeValues modes[] = {
      {kRecordGray, gains.grayFront, offsets.grayFront},
      {kRecordRedDropOut, gains.redFront, offsets.redFront},
      {kRecordGreenDropOut, gains.greenFront, offsets.greenFront},
      {kRecordBlueDropOut, gains.blueFront, offsets.blueFront},
      {kRecordRedEmphasis, gains.redEmphasisFront, offsets.redEmphasisFront},
      {kRecordEmboss, gains.embossFront, offsets.embossFront},
  };
  for (const ModeValues& mode : modes) {
    gain[mode.record][kChannel0] = mode.gainFront;
    offset[mode.record][kChannel0] = mode.offsetFront;
  }
  gain[kRecordGray][kChannel1] = gains.grayBack;
  offset[kRecordGray][kChannel1] = offsets.grayBack;
}

void CScanner::TakeLightDefaults() {
  const auto gainDefault = static_cast<std::uint8_t>(parameters_.gainDefault.Get());
  const auto offsetDefault = static_cast<std::uint8_t>(parameters_.offsetDefault.Get());
  const auto ledDefault = static_cast<std::uint16_t>(parameters_.ledDefault.Get());
  auto& activeGain = gain[kRecordActive];
  activeGain[kChannel0] = activeGain[kChannel1] = activeGain[kChannel2] = gainDefault;
  auto& activeOffset = offset[kRecordActive];
  activeOffset[kChannel0] = activeOffset[kChannel1] = offsetDefault;
  for (auto& group : deviceLeds) {
    group[kLedRed] = group[kLedGreen] = group[kLedBlue] = ledDefault;
  }
}

// ---- registry-backed parameters ----------------------------------------------

void CScanner::ArchiveSettings(bool save) {
  if (!save) {
    settingsSection_ = ScannerParameters::kSection;
  }
  parameters_.Archive(ScannerParameters::kSection, save);
}

void CScanner::StoreScanDefaults() {
  ProgressQueue().Clear();
  parameters_.xResolution.Set(xResolution);
  parameters_.yResolution.Set(yResolution);
  parameters_.windowWidthDefault.Set(width);
  parameters_.windowLengthDefault.Set(length);
  parameters_.scanningSide.Set(scanningSide);
  parameters_.compoDefault.Set(composition);
  parameters_.rgbDefault.Set(rgbValue);
  SaveSettings();
}

tagSCANDEFAULTS CScanner::GetScanDefaults() const {
  tagSCANDEFAULTS defaults;
  defaults.xResolution = parameters_.xResolution.Get();
  defaults.yResolution = parameters_.yResolution.Get();
  defaults.width = parameters_.windowWidthDefault.Get();
  defaults.length = parameters_.windowLengthDefault.Get();
  defaults.scanningSide = parameters_.scanningSide.Get();
  defaults.composition = parameters_.compoDefault.Get();
  return defaults;
}

// ---- settings sent to the scanner ---------------------------------------------

void CScanner::SetWindow(std::uint8_t windowId, const tagSETTING* settings) {
  SetWindow(BuildWindowPage(windowId, settings != nullptr ? *settings : Record()));
}

// ---- progress -----------------------------------------------------------------

void CScanner::ShowStatus(const std::string& text) {
  ::ShowStatus(ProgressQueue(), text);
}
