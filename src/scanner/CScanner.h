#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/CMessageQueue.h"
#include "base/CSumBuf.h"
#include "link/CCommandObject.h"
#include "link/DataPages.h"
#include "link/LightAdjMode.h"
#include "link/VendorCommands.h"
#include "scanner/CFlashMapPtr.h"
#include "scanner/COptions.h"
#include "scanner/CScannerTransports.h"
#include "scanner/CSetting.h"
#include "scanner/ScannerParameters.h"

// The one object through which every window, worker thread and check page
// reaches the scanner. It is itself a transport: every transport operation
// goes to the transport selected when the device was opened (the still-image
// transport or the pass-through transport, both owned here), and every
// command error that leaves it has been refined with the scanner's
// diagnostic code when it is a hardware error. It identifies the device,
// holds the scan settings record and the registry-backed parameters, and
// offers the whole command catalogue as its own operations.
//
// It holds no lock of its own: each transport lets one command at a time
// reach the device, so commands from several threads interleave command by
// command. The settings record has a lock of its own (see CSetting); the
// parameters are changed from one thread at a time by the windows that use
// them.
class CScanner : public CCommandObject, public CSetting, public COptions {
 public:
  // Flags of Connect and Initialize.
  static constexpr int kSkipIdentification = 0x01;  // no INQUIRY; bit 1 gives the boot-mode flag
  static constexpr int kBootProgram = 0x02;
  static constexpr std::uint16_t kMeasurementUnit = 1200;
  static constexpr std::uint8_t kInquiryLength = 36;
  static constexpr std::uint8_t kDeviceLimitsLength = 30;
  static constexpr std::size_t kSerialNumberOffset = 108;
  static constexpr std::size_t kSerialNumberField = 16;
  static constexpr std::size_t kSerialNumberMaxLength = 15;

  // The four message queues of the image-reading pipeline; the last one is
  // the progress queue that ShowStatus posts to.
  enum QueueIndex : std::size_t {
    kCommandQueue = 0,
    kOutputQueue = 1,
    kImageQueue = 2,
    kProgressQueue = 3,
    kMessageQueueCount = 4
  };
  static constexpr std::size_t kSumBufferCount = 15;

  CScanner();
  ~CScanner() override;

  // ---- transport operations, routed to the selected transport ----

  // The index-th entry of the device name list; "" past its end. Both
  // transports ask this while they open.
  std::string GetDeviceName(int index) const override;
  bool Open() override;
  void Close() override;
  using CCommandObject::ReadData;
  using CCommandObject::WriteData;
  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t byteCount) override;
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t byteCount) override;
  int ExecuteCommand(const CCDB& cdb) override;
  void Reset() override;
  // FFFFh with the pass-through transport; with the still-image transport
  // the driver's link value (0 when it cannot be read).
  std::uint32_t GetLinkValue() override;

  // Why the last Connect found no device to open: the process id of the
  // program that holds it (0 when it is not known), or nothing.
  std::optional<long> DeviceBusyHolder() const { return sti_.BusyHolder(); }
  CSTIIF& StiTransport() { return sti_; }
  CScsi& ScsiTransport() { return scsi_; }
  CCommandObject& SelectedTransport();

  // ---- device names, opening and identification ----

  void AddDeviceName(std::string name);
  void ClearDeviceNames();
  const std::vector<std::string>& DeviceNames() const { return deviceNames_; }

  // Opens a device through the still-image transport, else the
  // pass-through transport, and identifies it with `flags`. 1 when a device
  // was opened, 0 when neither transport could open one.
  int Connect(int flags);
  // Appends `name` to the device name list, then Connect(0).
  int ConnectByName(const std::string& name);
  // Identification and preparation; never throws. Flags 0: full
  // identification; 1: none, main program; 3: none, boot program.
  void Initialize(int flags);

  const std::string& GetInquiryIdentity() const { return inquiryIdentity_; }
  // Bytes 8 to 35 of a standard INQUIRY answer: vendor, product and
  // revision as 28 characters, a zero byte read as a blank (some scanners
  // pad with zeros). Empty when the answer is shorter.
  static std::string InquiryIdentityOf(const CMsgBuffer& answer);
  const std::string& GetFirmwareRevision() const { return firmwareRevision_; }
  const std::string& GetOpenedDeviceName() const { return DeviceName(); }
  bool IsBootMode() const { return bootMode_; }
  bool IsMainProgram() const { return mainProgram_; }
  // After a full identification: the text of the INQUIRY's command error
  // when the scanner answered neither INQUIRY nor the vendor page probe
  // (it still counts as being in boot mode); empty otherwise.
  const std::string& GetIdentificationError() const { return identificationError_; }
  void SetBootMode(bool bootMode) { bootMode_ = bootMode; }

  // The board part number: "QR8-????" for the board "MAIN"; otherwise by
  // the product field of the inquiry identity ("" when the identity is
  // shorter than 24 characters).
  std::string GetPartNumber(std::string_view board = {}) const;
  // The same rule for any inquiry identity.
  static std::string PartNumberFor(std::string_view inquiryIdentity, std::string_view board);

  // Reads the vendor inquiry page F0h into the base resolutions, maximum
  // sizes and capability byte of the settings.
  void ReadDeviceLimits();
  // Reads the light adjustment page into the settings; when it cannot be
  // read the registry defaults stand in. The device light values then
  // become the active LED groups.
  void ReadLightAdjustment();
  // The values of the light adjustment page as last read (or as the
  // adjustments changed them for writing back).
  tagLIGHTADJMODE& LightAdjustment() { return lightAdjustment_; }
  const tagLIGHTADJMODE& LightAdjustment() const { return lightAdjustment_; }

  // ---- registry-backed parameters ----

  // Reads every parameter of the section "Scanner" (save = false) or writes
  // back the changed ones (save = true).
  void ArchiveSettings(bool save);
  void LoadSettings() { ArchiveSettings(false); }
  void SaveSettings() { ArchiveSettings(true); }
  // Empties the progress queue, copies the current scan geometry into the
  // default parameters and saves.
  void StoreScanDefaults();
  ScannerParameters& Parameters() { return parameters_; }
  const ScannerParameters& Parameters() const { return parameters_; }
  const std::string& SettingsSection() const { return settingsSection_; }
  tagSCANDEFAULTS GetScanDefaults() const override;

  // ---- settings sent to the scanner ----

  // SET WINDOW for `windowId` built from `settings`, or from this object's
  // record when none is given.
  void SetWindow(std::uint8_t windowId, const tagSETTING* settings = nullptr);

  // ---- generic device operations ----

  void TestUnitReady();
  // TEST UNIT READY that swallows a command error; true when it succeeded.
  bool TouchScanner();
  CMsgBuffer Inquiry(std::uint8_t allocationLength = kInquiryLength);
  CMsgBuffer InquiryVendorPage(std::uint8_t allocationLength);
  void SetMeasurementUnit(std::uint16_t unitDivisor = kMeasurementUnit);

  void ReadMemory(std::uint32_t address, CMsgBuffer& buffer);
  void WriteMemory(std::uint32_t address, const CMsgBuffer& buffer);
  std::uint8_t ReadMemoryByte(std::uint32_t address);
  std::uint16_t ReadMemoryWord(std::uint32_t address);
  std::uint32_t ReadMemoryDWord(std::uint32_t address);
  void WriteMemoryByte(std::uint32_t address, std::uint8_t value);
  void WriteMemoryWord(std::uint32_t address, std::uint16_t value);
  void WriteMemoryDWord(std::uint32_t address, std::uint32_t value);

  void ReadVendorData(std::uint8_t code, std::uint32_t parameter, std::uint8_t* buffer, std::size_t byteCount);
  void WriteVendorData(std::uint8_t code, std::uint32_t parameter, const std::uint8_t* buffer, std::size_t byteCount);
  // Module `index`: true when the scanner answered with data; a command
  // error gives false.
  bool GetModuleVersion(std::uint16_t index, std::string& name, std::string& version);

  // The serial number of the service data page (bytes 108..123).
  std::string GetSerialNumber();
  // Writes at most the first 15 characters of `text`, zero-padded to 16
  // bytes, into the service data page (read, change, write back whole).
  void SetSerialNumber(std::string_view text);
  CServiceData ReadServiceData();
  void WriteServiceData(const CServiceData& page);
  CServiceData ReadServiceData2();
  void WriteServiceData2(const CServiceData& page);

  // The scanner restarts its program and drops the connection.
  void Reselect();
  // The scanner restarts into its boot program and drops the connection.
  void EnterBootMode();
  void BlinkPowerLed(bool on);

  // ---- the rest of the command catalogue ----

  void StartScan(bool duplex, int windowCode);
  std::uint32_t ReadDiagnosticResult();
  CCDB_DefineScanModeData GetScanMode();
  void DefineScanMode(const CPageData& page);
  void DefineImprinterScanMode(const CCDB_DefineImprinterScanModeData& page);
  void SetWindow(const CCDB_SetWindowData& page);
  bool ReadImageBlock(CMsgBuffer& block);
  // Reads the blocks of one page into `sink`; the end-of-data flag is
  // cleared first and set when the data ends.
  void ReadImageData(const vendor::ImageBlockSink& sink);
  CMsgBuffer ReadPageInformation();
  CMsgBuffer ReadPanelBytes();
  std::uint8_t ReadPanelData();
  int DrainPanelData(int maxReads = 100);
  void WritePanelData(bool blink, char digit);
  std::uint16_t ReadAdjustValue(std::string_view firmwareVersion);
  void ObjectPosition(std::uint8_t function);
  CCDB_AdjustData GetAdjustData();
  void SetAdjustData(const CCDB_AdjustData& page);
  void EraseFlashBlock(std::uint32_t address);
  void WriteFlashData(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // Flash transfers whose progress texts go to ShowStatus.
  void WriteFlashWithProgress(std::uint32_t address, std::span<const std::uint8_t> bytes);
  void ReadFlashWithProgress(std::uint32_t address, std::span<std::uint8_t> destination);
  void LogAnaproDump();
  CMsgBuffer ReadAnaproData();
  // Reads the light adjustment page into LightAdjustment().
  void GetLightAdjMode();
  // Writes LightAdjustment() (with its log dump).
  void SetLightAdjMode();
  CMsgBuffer ReadDfdData();
  void WriteDfdData(const std::array<std::uint16_t, 4>& values);
  void WriteDfdData(const CMsgBuffer& page);
  CMsgBuffer ReadUltrasonicData();
  void SetDocumentSensorValue(std::uint16_t value);
  vendor::ResistData GetResistData(std::uint16_t qualifier = vendor::kResistSheet);
  void SetResistData(std::uint16_t qualifier, vendor::ResistData values);
  std::uint16_t GetFeedSensorValue();
  void SetFeedSensorValue(std::uint16_t value);
  void DriveMainMotor(std::uint16_t speed, bool reverse, bool colour);
  void DrivePickMotor(std::uint16_t speed, bool reverse, bool colour);
  void MovePickMotor(bool run, std::uint16_t value1, std::uint16_t value2, bool secondFlag);
  void DriveFlatbedMotor(bool run, bool colour, bool reverse);
  std::uint32_t GetSensorStatus();
  void SetLedState(const vendor::LedStateBits& leds);
  CMsgBuffer ReadAdData();
  void SetSwitches(std::uint8_t switchBit, bool on);
  void ChangeBootMode();
  void InitializeScanner();
  std::uint8_t GetDfdCalValue();
  void SetDfdCalValue(std::uint8_t value);
  void SetDfdAdjustMode(bool on);
  void ImprinterCommand(std::uint8_t count);
  vendor::ImprinterStatus ReadImprinterStatus();
  // Sets the imprinter flag, sends the additional scan mode page with it in
  // byte 6, then moves the imprinter cartridge (object position 1).
  void CartridgeCommand();
  bool ImprinterFlag() const { return imprinterFlag_; }

  // ---- progress, queues, buffers, flags ----

  // Posts `text` (status identifier 56) to the progress queue and logs it.
  void ShowStatus(const std::string& text);
  CMessageQueue& MessageQueue(QueueIndex index) { return messageQueues_[index]; }
  CMessageQueue& ProgressQueue() { return messageQueues_[kProgressQueue]; }
  CSumBuf& SumBuffer(std::size_t index) { return sumBuffers_.at(index); }

  int GetDebugOutput() const { return debugOutput_; }
  void SetDebugOutput(int value) { debugOutput_ = value; }
  bool IsStopRequested() const { return stopRequest_; }
  void SetStopRequest(bool stop) { stopRequest_ = stop; }
  bool IsEndOfData() const { return endOfData_; }
  void SetEndOfData(bool end) { endOfData_ = end; }

  // The flash map of the identified model: a new CLumoFlash at every
  // identification; null before the first one.
  CFlashMap* GetFlashMap() const { return flashMap_.Get(); }
  CFlashMapPtr& FlashMap() { return flashMap_; }

 private:
  // Runs one command on the selected transport; a command error is refined
  // through that transport and rethrown.
  template <class Command>
  int Routed(Command&& command);
  // Fills the settings from LightAdjustment() after a successful read.
  void TakeLightAdjustment();
  // Fills the active records and device light values from the defaults.
  void TakeLightDefaults();

  std::vector<std::string> deviceNames_;
  CScannerSti sti_;
  CScannerScsi scsi_;

  CFlashMapPtr flashMap_;
  int debugOutput_ = 0;
  std::atomic<bool> stopRequest_{false};
  bool endOfData_ = false;
  bool imprinterFlag_ = false;
  ScannerParameters parameters_;
  std::string settingsSection_;
  std::string inquiryIdentity_;
  std::string identificationError_;
  std::string firmwareRevision_;
  bool bootMode_ = false;
  bool mainProgram_ = false;
  tagLIGHTADJMODE lightAdjustment_{};
  std::array<CMessageQueue, kMessageQueueCount> messageQueues_;
  std::array<CSumBuf, kSumBufferCount> sumBuffers_;
};
