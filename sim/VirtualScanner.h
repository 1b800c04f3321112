#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/ScsiDevice.h"
#include "sim/DeviceState.h"
#include "sim/Fault.h"
#include "sim/FlashJournal.h"
#include "sim/SenseCode.h"
#include "sim/StateFile.h"
#include "sim/imaging/ImagingModel.h"

namespace sim {

class BusPort;
class StateFileWatch;

// A model of an MX-5270A or MX-5290A: its firmware (main and boot program),
// flash, service data, calibration values, sensors and mechanics. It
// answers command blocks as the scanner does, attaches itself to a device
// bus like a plugged-in scanner, drops off the bus and comes back when its
// firmware restarts, and keeps what a scanner keeps across power-off in a
// state file. The control surface (paper, cover, keys, faults, cable) is
// for tests and demonstrations.
//
// Thread-safe: commands and control calls may come from any thread; the
// device carries out one at a time.
class VirtualScanner {
 public:
  struct Options {
    Model model = Model::Mx5270A;
    // Empty: the scanner lives in memory only and starts from factory state.
    std::filesystem::path stateFile;
    // Empty: "virtual:" followed by the product name.
    std::string internalName;
    // How long a reset keeps the scanner off the bus.
    std::chrono::milliseconds restartTime{3000};
    // How long the in-place jump into the boot program answers "becoming ready".
    std::chrono::milliseconds bootSwitchTime{1000};
  };

  // What the scanner looks like from outside, for tests and the command line.
  struct Status {
    Model model = Model::Mx5270A;
    Program program = Program::Main;
    std::string revision;
    bool online = false;  // on the bus and answering
    bool restarting = false;
    bool unplugged = false;
    int sheetsInFeeder = 0;
    bool sheetInPath = false;
    bool coverOpen = false;
    bool imprinterCoverOpen = false;
    bool imprinterInstalled = false;
    bool imprinterSupplyOn = true;
    bool jamArmed = false;
    bool jammed = false;
    std::uint32_t heldKeys = 0;
    std::uint32_t sensorStatus = 0;
    Mechanics mechanics;
    ServicePages service;
    Calibration calibration;
    std::vector<Fault> faults;
    Faults imagingFaults;
    std::string persistError;  // why the last background write of the state file failed, if it did
  };

  // Throws StateFileError when the state file exists but is damaged.
  explicit VirtualScanner(Options options);
  VirtualScanner();
  ~VirtualScanner();
  VirtualScanner(const VirtualScanner&) = delete;
  VirtualScanner& operator=(const VirtualScanner&) = delete;

  // ---- the device ----
  std::string InternalName() const { return internalName_; }
  std::string FriendlyName() const;  // "VEXOR MX-5270A USB"
  // The object a device bus holds; it outlives the scanner safely.
  std::shared_ptr<platform::ScsiDevice> Device() const;
  platform::ScsiAnswer Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                               std::span<std::uint8_t> data);
  // Plugs the scanner into `bus` (arrival event unless unplugged or restarting).
  void Attach(platform::DeviceBus& bus = platform::DeviceBus::Instance());
  // Takes it off the bus it was attached to (removal event).
  void Detach();
  bool IsOnline() const;
  // Waits until the scanner answers again: through a restart in progress
  // (however long it takes in real time), then at most `timeout` of logical
  // time for a re-plug. True when it answers.
  bool WaitUntilOnline(std::chrono::milliseconds timeout = std::chrono::milliseconds{60000});

  // ---- control surface ----
  // Puts `sheets` more sheets of `media` into the feeder.
  void LoadPaper(int sheets, Media media = Media::PlainPaper);
  // Puts two sheets stuck together into the feeder (they feed as one).
  void LoadDoubleFeed(Media media = Media::PlainPaper);
  void RemovePaper();  // empties feeder and paper path, clears a jam
  // Lays a sheet (or two stuck together) by hand across the scan line; it
  // covers the feed, ultrasonic and exit sensors until it is fed on or taken
  // out (RemovePaper).
  void PlaceSheetInPath(Media media = Media::PlainPaper, bool doubled = false);
  void SetWhitePlate(bool inserted);  // the white plate of the flatbed unit
  void SetCoverOpen(bool open);       // closing the cover also clears a jammed sheet
  void SetImprinterCoverOpen(bool open);
  void SetImprinterInstalled(bool installed);
  // The imprinter's 16 V supply (on unless switched off; an imprinter that
  // is missing or whose cover is open reports it off anyway).
  void SetImprinterSupplyOn(bool on);
  void HoldKey(PanelKey key);
  void ReleaseKey(PanelKey key);
  // Holds the key for `hold` of logical time, then lets go; the panel
  // reports one key event.
  void PressKey(PanelKey key, std::chrono::milliseconds hold = std::chrono::milliseconds{1500});
  void InjectFault(const Fault& fault);
  // The next command (or the next one that matches) fails with `sense`.
  void FailNextCommand(SenseCode sense, CommandMatch match = {});
  // A hardware error (key 4, 80h/04h) whose diagnostic code the scanner
  // reports afterwards.
  void InjectHardwareError(std::uint32_t diagnosticCode, CommandMatch match = {});
  // The next matching data-in command moves only `keepBytes`.
  void InjectShortRead(std::size_t keepBytes, CommandMatch match = {}, bool reportIncorrectLength = true);
  // The next sheet the transport takes jams at the feed sensor.
  void InjectJam();
  // Removes every fault: waiting command faults, the jam and the imaging faults.
  void ClearFaults();
  // Faults of the sensors and the paper path inside the imaging model; they
  // are part of the situation and last until changed.
  void SetImagingFaults(const Faults& faults);
  Faults ImagingFaults() const;
  // A flash cell whose bits in `mask` stay 1 whatever is programmed.
  void AddFlashBitError(std::uint32_t address, std::uint8_t mask);
  void ClearFlashBitErrors();
  // Pulls the cable: commands find no device and the scanner leaves the bus.
  void Unplug();
  void Plug();
  // Switches the scanner off and on: volatile state is lost, the main
  // program starts (or the boot program when the flash holds none).
  void PowerCycle();
  // Back to factory state (flash, service data, calibration), as shipped.
  void RestoreFactoryState();

  // ---- inspection ----
  // Commands this object answered (any outcome) since it was made; not
  // those sent while it was off the bus or restarting.
  std::uint64_t CommandsServed() const;
  Status GetStatus();
  std::vector<std::uint8_t> ReadFlash(std::uint32_t address, std::size_t length) const;
  std::array<std::uint8_t, 40> SensorSettingPage() const;
  // Writes the state file now if anything changed since it was last read
  // or written (also done in the background after every change, when the
  // device lock is let go, and at destruction). Throws StateFileError,
  // naming the file, when that fails.
  void Flush();

  // ---- sharing the scanner between programs ----
  // One state file is one scanner: every program that uses it shares its
  // device lock (named after the file, not after the device name) and its
  // file. The holder of the lock owns what the scanner stores (flash,
  // service pages, calibration): it reads them when it takes the lock and
  // writes them back before it lets go. The situation around the scanner
  // (paper, cover, keys, faults, cable) may change from any program; each
  // write merges in what the others wrote.
  std::string LockName() const { return lockName_; }
  // The device lock was taken in this process / is about to be let go.
  void Locked();
  void Unlocking();

 private:
  enum class BusAction { None, Attach, Detach };

  void StartProgram(Program program);
  void PushStoredValuesToEngine();
  void RestoreSituationInEngine();
  // Takes the paper's layout from the imaging model into the situation;
  // true when it changed.
  bool RecordPaper();
  std::optional<Fault> TakeFault(std::span<const std::uint8_t> cdb, platform::DataDirection direction);
  void ReleaseExpiredKeys(std::uint64_t now);
  BusAction SyncFromFile();
  BusAction MergeFromFile(const StateFile::Contents& theirs, const std::string& identity);
  void OnFileChanged();
  void RequestPersist();
  // Stopping, or a restart asked for: every thread of the scanner looks.
  void WakeAllThreads();
  StateFile::Contents Snapshot() const;
  bool ChangedSinceFile(const StateFile::Contents& snapshot) const;
  // Writes what changed, merged with what others wrote (or everything when
  // `always`); throws StateFileError. The `background` writer leaves the
  // flash alone while this program holds the device lock.
  void Persist(bool always, bool background = false);
  // Runs a change of the stored state under the device lock, as a program
  // sending commands would, unless this process holds it already.
  void ChangeStored(const std::function<void()>& change);
  void RunBusAction(platform::DeviceBus* bus, BusAction action);
  void RestartLoop();
  void PersistLoop();
  BusAction SetUnplugged(bool unplugged);

  const Options options_;
  const std::string internalName_;
  std::shared_ptr<BusPort> port_;

  mutable std::mutex mutex_;
  // Waited on by callers of WaitUntilOnline; the restart and persist
  // threads have their own, so that a command wakes only the thread that has
  // something to do.
  std::condition_variable changed_;
  std::condition_variable restartWake_;  // a restart was asked for, or stopping_
  std::condition_variable persistWake_;  // persistRequested_, or stopping_
  DeviceState state_;
  std::unique_ptr<ImagingModel> engine_;
  platform::DeviceBus* bus_ = nullptr;
  bool online_ = false;  // answering commands
  std::uint64_t commandsServed_ = 0;
  bool restarting_ = false;
  std::optional<RestartRequest> pendingRestart_;
  bool stopping_ = false;
  std::optional<Program> restartingInto_;
  bool persistRequested_ = false;
  // Set with every change of what the state file holds (the commands'
  // storedChanged and situationChanged, the control surface, restarts):
  // without it and without another program's write there is nothing to
  // compare, let alone write.
  bool dirty_ = false;
  bool unjournaled_ = false;  // a change since the last snapshot that the flash journal does not keep
  std::string fileIdentity_;  // of the state file as we last wrote or read it
  bool saving_ = false;       // our own write of the state file is under way
  int lockDepth_ = 0;         // device locks held in this process
  // What the state file held when we last read or wrote it: what differs
  // from it is ours to write, what differs in the file is someone else's.
  StoredState storedBase_;
  Situation situationBase_;
  Program programBase_ = Program::Main;

  std::optional<std::string> persistError_;  // guarded by mutex_
  // The flash's changes not yet in the state file; none without a state file.
  std::optional<FlashJournal> journal_;

  std::mutex saveMutex_;  // taken before mutex_, never after it
  std::string lockName_;

  std::thread restartThread_;
  std::thread persistThread_;
  std::unique_ptr<StateFileWatch> watch_;
};

}  // namespace sim
