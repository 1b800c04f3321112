#include "sim/VirtualScanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/Clock.h"
#include "platform/sti/DeviceLockFile.h"
#include "sim/BusPort.h"
#include "sim/DeviceCheck.h"
#include "sim/Firmware.h"
#include "sim/MechanicsCommands.h"
#include "sim/SituationMerge.h"
#include "sim/StateFileWatch.h"

namespace sim {
namespace {

constexpr std::uint8_t kRequestSense = 0x03;
constexpr std::uint8_t kInquiry = 0x12;

// Tells whether the state file changed since we last looked without reading
// it: where it is, its size and time, and its checksum (the last four
// bytes), which also tells a rewrite that happened to reuse the inode, size
// and time stamp of an earlier one.
std::string FileIdentity(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return {};
  }
  struct stat info {};
  std::uint8_t trailer[4] = {};
  const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 4 &&
                  ::pread(fd, trailer, sizeof trailer, info.st_size - 4) == 4;
  ::close(fd);
  if (!ok) {
    return {};
  }
  const std::uint32_t crc = (std::uint32_t{trailer[0]} << 24) | (std::uint32_t{trailer[1]} << 16) |
                            (std::uint32_t{trailer[2]} << 8) | trailer[3];
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(crc);
}

// A scanner without a state file is one of its own: its lock is its alone.
std::string MemoryScannerName() {
  static std::atomic<unsigned> counter{0};
  return "virtual-memory-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// The short lock around every read-merge-write of a state file, so that two
// programs never write over each other's merge. Never held across a wait.
class StateFileLock {
 public:
  explicit StateFileLock(const std::string& scannerName) : lock_(scannerName + ".state") {
    // Without the lock (no runtime folder) the write still goes ahead: a
    // lost merge is better than no state file.
    lock_.AcquireBlocking();
  }

 private:
  platform::sti::DeviceLockFile lock_;
};

constexpr std::chrono::milliseconds kDeviceLockTimeout{60000};

std::uint32_t KeyBit(PanelKey key) {
  return 1u << static_cast<unsigned>(key);
}

platform::ScsiAnswer CheckCondition(const SenseData& sense, std::size_t transferred) {
  platform::ScsiAnswer answer;
  answer.status = platform::ScsiAnswer::Status::CheckCondition;
  answer.sense = sense.Bytes();
  answer.transferred = transferred;
  return answer;
}

}  // namespace

VirtualScanner::VirtualScanner() : VirtualScanner(Options{}) {}

VirtualScanner::VirtualScanner(Options options)
    : options_(std::move(options)),
      internalName_(options_.internalName.empty() ? "virtual:" + ProductName(options_.model) : options_.internalName) {
  Program program = Program::Main;
  std::optional<StateFile::Contents> loaded;
  bool folded = false;
  if (!options_.stateFile.empty()) {
    lockName_ = StateFile::ScannerName(options_.stateFile);
    StateFileLock fileLock(lockName_);
    StateFile::RemoveStaleTemporaries(options_.stateFile);
    loaded = StateFile::Load(options_.stateFile);
    fileIdentity_ = FileIdentity(options_.stateFile);
    journal_.emplace(options_.stateFile);
    if (loaded && journal_->Size() > 0) {
      // What the flash did after the file was last written, up to the death
      // of the program that drove it: ours to write into the file.
      // A journal whose first record is damaged is dropped all the same.
      journal_->FoldInto(loaded->stored.flash);
      folded = true;
    } else if (!loaded) {
      journal_->Remove();  // a new scanner: an old journal is not its flash's
    }
  } else {
    lockName_ = MemoryScannerName();
  }
  if (loaded) {
    state_.stored = std::move(loaded->stored);
    state_.situation = std::move(loaded->situation);
    program = loaded->program;
  } else {
    state_.stored = StoredState::Factory(options_.model);
  }
  port_ = std::make_shared<BusPort>(*this, internalName_, FriendlyName(), lockName_);
  engine_ = std::make_unique<ImagingModel>(options_.model == Model::Mx5270A ? 0x5270 : 0x5290);
  RestoreSituationInEngine();
  StartProgram(program);
  online_ = !state_.situation.unplugged;
  storedBase_ = state_.stored;
  situationBase_ = state_.situation;
  programBase_ = state_.program;
  if (!options_.stateFile.empty() && (!loaded || folded)) {
    // A new scanner's file exists from the start; a folded journal goes
    // into the file and leaves the journal empty. The fold is not a change
    // of ours: when the program that wrote the journal is still running and
    // has written the file since, its newer flash wins the merge.
    Persist(true);
  }
  restartThread_ = std::thread([this] { RestartLoop(); });
  if (!options_.stateFile.empty()) {
    try {
      persistThread_ = std::thread([this] { PersistLoop(); });
      auto watch = std::make_unique<StateFileWatch>(options_.stateFile, [this] { OnFileChanged(); });
      std::lock_guard lock(mutex_);
      watch_ = std::move(watch);
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      WakeAllThreads();
      restartThread_.join();
      if (persistThread_.joinable()) {
        persistThread_.join();
      }
      throw;
    }
  }
}

VirtualScanner::~VirtualScanner() {
  std::unique_ptr<StateFileWatch> watch;
  {
    // Commands look at watch_ under the lock; its thread calls back into
    // the scanner, so it is joined without the lock.
    std::lock_guard lock(mutex_);
    watch = std::move(watch_);
  }
  watch.reset();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  WakeAllThreads();
  if (restartThread_.joinable()) {
    restartThread_.join();
  }
  if (persistThread_.joinable()) {
    persistThread_.join();
  }
  if (!options_.stateFile.empty()) {
    try {
      Persist(false);
    } catch (const StateFileError&) {
      // Nothing more can be done while the scanner goes away; a program
      // that cares calls Flush first and reports its error.
    }
  }
  platform::DeviceBus* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    bus = bus_;
  }
  if (bus != nullptr) {
    bus->Detach(internalName_);
  }
  port_->Disconnect();
}

std::string VirtualScanner::FriendlyName() const {
  return std::string(kVendorName) + " " + ProductName(options_.model) + " USB";
}

std::shared_ptr<platform::ScsiDevice> VirtualScanner::Device() const {
  return port_;
}

void VirtualScanner::StartProgram(Program program) {
  state_.Start(program);
  // The reset stops the motors and abandons a scan; the paper stays where it is.
  engine_->CancelScan();
  engine_->SetMainMotor(false, 0, false);
  engine_->SetPickMotor(false, 0, false);
  engine_->SetDfdAdjustMode(false);
  PushStoredValuesToEngine();
}

void VirtualScanner::RestoreSituationInEngine() {
  const auto& situation = state_.situation;
  engine_->ClearPaper();
  engine_->LoadFeederSheets(static_cast<Media>(situation.feederMedia), static_cast<int>(situation.sheetsInFeeder),
                            situation.doubledInFeeder);
  engine_->SetWhitePlate(situation.whitePlate);
  if (situation.sheetsAtScanLine > 0) {
    engine_->PlaceSheetAtScanLine(static_cast<Media>(situation.scanLineMedia), situation.sheetsAtScanLine > 1);
  }
  engine_->SetFaults(situation.imagingFaults);
}

bool VirtualScanner::RecordPaper() {
  auto& situation = state_.situation;
  const auto sheets = static_cast<std::uint32_t>(std::max(engine_->SheetsInFeeder(), 0));
  std::vector<std::uint32_t> doubled = engine_->DoubledFeederSheets();
  const auto resting = engine_->SheetAtScanLine();
  const std::uint8_t atScanLine = !resting ? 0 : resting->doubled ? 2 : 1;
  const auto media = static_cast<std::uint8_t>(resting ? resting->media : Media::PlainPaper);
  if (sheets == situation.sheetsInFeeder && doubled == situation.doubledInFeeder &&
      atScanLine == situation.sheetsAtScanLine && media == situation.scanLineMedia) {
    return false;
  }
  situation.sheetsInFeeder = sheets;
  situation.doubledInFeeder = std::move(doubled);
  situation.sheetsAtScanLine = atScanLine;
  situation.scanLineMedia = media;
  return true;
}

void VirtualScanner::PushStoredValuesToEngine() {
  const auto& calibration = state_.stored.calibration;
  engine_->RestoreLightAdjustPage(calibration.lightAdjustment);
  engine_->SetDfdCalibration(calibration.dfdCalValue);
  engine_->SetDfdData(calibration.dfdData);
  engine_->SetRegistration(static_cast<std::int16_t>(calibration.resist[0][0]),
                           static_cast<std::int16_t>(calibration.resist[0][1]));
}

std::optional<Fault> VirtualScanner::TakeFault(std::span<const std::uint8_t> cdb, platform::DataDirection direction) {
  auto& faults = state_.situation.faults;
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    const bool applies = it->kind == Fault::Kind::Sense || direction == platform::DataDirection::FromDevice;
    if (!applies || !it->match.Matches(cdb)) {
      continue;
    }
    if (it->passBefore > 0) {
      --it->passBefore;
      state_.situationChanged = true;
      continue;
    }
    Fault fault = *it;
    if (it->remaining > 0 && --it->remaining == 0) {
      faults.erase(it);
    }
    state_.situationChanged = true;
    return fault;
  }
  return std::nullopt;
}

void VirtualScanner::ReleaseExpiredKeys(std::uint64_t now) {
  auto& times = state_.keyReleaseTimes;
  for (auto it = times.begin(); it != times.end();) {
    if (now >= it->second) {
      state_.situation.heldKeys &= ~it->first;
      it = times.erase(it);
    } else {
      ++it;
    }
  }
}

platform::ScsiAnswer VirtualScanner::Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                                             std::span<std::uint8_t> data) {
  platform::ScsiAnswer answer;
  BusAction action = BusAction::None;
  platform::DeviceBus* bus = nullptr;
  bool restartQueued = false;
  std::chrono::milliseconds busy{0};
  {
    std::lock_guard lock(mutex_);
    // Another program's write shows up in the file watch's events; without
    // one, the file is looked at (opened and its checksum read) every time.
    if (!saving_ && (watch_ == nullptr || watch_->TakeChange())) {
      action = SyncFromFile();
    }
    bus = bus_;
    if (!online_ || cdb.empty()) {
      answer.status = platform::ScsiAnswer::Status::NoDevice;
    } else {
      ++commandsServed_;
      const std::uint64_t now = platform::Clock::Now();
      ReleaseExpiredKeys(now);
      const int sheetsBefore = engine_->SheetsInFeeder();
      const std::uint8_t opcode = cdb[0];
      std::optional<Fault> fault;
      try {
        if (now < state_.busyUntil && opcode != kRequestSense && opcode != kInquiry) {
          throw DeviceCheck(sense::kBecomingReady);
        }
        fault = TakeFault(cdb, direction);
        if (fault && fault->kind == Fault::Kind::Sense) {
          if (fault->sense.key == sense::kHardwareError.key) {
            state_.diagnosticCode = fault->diagnosticCode;
          }
          throw DeviceCheck(fault->sense);
        }
        const bool shortRead = fault && direction == platform::DataDirection::FromDevice;
        std::vector<std::uint8_t> staging;
        if (shortRead) {
          staging.assign(data.begin(), data.end());
        }
        const Request request(cdb, direction, shortRead ? std::span<std::uint8_t>(staging) : data);
        CommandContext context{state_,      *engine_, request, now, 0, std::nullopt, std::chrono::milliseconds{0},
                               std::nullopt};
        try {
          Firmware::Execute(context);
        } catch (const DeviceCheck& check) {
          if (!shortRead) {
            throw;
          }
          // A command that ends short by itself (the end of the image data)
          // still hands over what it moved, cut to what the fault keeps.
          const std::size_t kept = std::min(fault->keepBytes, check.Transferred());
          std::copy_n(staging.begin(), kept, data.begin());
          if (kept == check.Transferred()) {
            throw;
          }
          throw DeviceCheck(SenseData(sense::kNone, true, static_cast<std::uint32_t>(data.size() - kept)), kept);
        }
        answer.transferred = context.transferred;
        busy = context.busy;
        if (context.flashChange && journal_) {
          // Kept before the command answers: a change the host was told of
          // survives whatever happens to this process.
          try {
            journal_->Append(*context.flashChange);
            if (lockDepth_ > 0) {
              // Nobody else reads the stored state before this program lets
              // go of the device lock, which writes it; until then the
              // journal keeps the change. A firmware load is thousands of
              // these: no state file write each.
              state_.storedChanged = false;
              dirty_ = true;
            }
          } catch (const StateFileError& error) {
            persistError_ = error.what();
          }
        }
        if (opcode != kRequestSense) {
          state_.pendingSense.reset();
        }
        if (context.restart) {
          if (context.restart->leavesBus) {
            pendingRestart_ = RestartRequest{context.restart->program, options_.restartTime, true};
            restartingInto_ = context.restart->program;
            online_ = false;
            restarting_ = true;
            restartQueued = true;
          } else {
            StartProgram(context.restart->program);
            state_.busyUntil = now + static_cast<std::uint64_t>(options_.bootSwitchTime.count());
            state_.situationChanged = true;
          }
        }
        if (shortRead) {
          const std::size_t kept = std::min(fault->keepBytes, answer.transferred);
          std::copy_n(staging.begin(), kept, data.begin());
          if (kept < answer.transferred && fault->reportIncorrectLength) {
            const auto residue = static_cast<std::uint32_t>(answer.transferred - kept);
            throw DeviceCheck(SenseData(sense::kNone, true, residue), kept);
          }
          answer.transferred = kept;
        }
      } catch (const DeviceCheck& check) {
        state_.pendingSense = check.Sense();
        answer = CheckCondition(check.Sense(), check.Transferred());
      }
      const int sheetsAfter = engine_->SheetsInFeeder();
      if (sheetsAfter < sheetsBefore) {
        state_.stored.service.Increment(ServicePages::kFeedCount,
                                        static_cast<std::uint32_t>(sheetsBefore - sheetsAfter));
        state_.storedChanged = true;
      }
      if (RecordPaper()) {
        state_.situationChanged = true;
      }
    }
    if (state_.storedChanged || state_.situationChanged || restartQueued) {
      state_.storedChanged = false;
      state_.situationChanged = false;
      RequestPersist();
    }
  }
  if (restartQueued) {
    WakeAllThreads();
  }
  RunBusAction(bus, action);
  // The flash works before the command ends; other callers are not held up.
  if (busy.count() > 0) {
    platform::Clock::Sleep(busy);
  }
  return answer;
}

void VirtualScanner::Attach(platform::DeviceBus& bus) {
  bool online = false;
  {
    std::lock_guard lock(mutex_);
    bus_ = &bus;
    online = online_;
  }
  if (online) {
    bus.Attach(port_);
  }
}

void VirtualScanner::Detach() {
  platform::DeviceBus* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    bus = std::exchange(bus_, nullptr);
  }
  if (bus != nullptr) {
    bus->Detach(internalName_);
  }
}

bool VirtualScanner::IsOnline() const {
  std::lock_guard lock(mutex_);
  return online_;
}

bool VirtualScanner::WaitUntilOnline(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::uint64_t started = platform::Clock::Now();
  // A restart ends by itself (its own wait runs through the clock), so it
  // is waited for whatever the time scale; then the cable may still be out.
  changed_.wait(lock, [this] { return !restarting_ || stopping_; });
  const std::uint64_t spent = platform::Clock::Now() - started;
  const auto rest = timeout - std::chrono::milliseconds{std::min<std::uint64_t>(spent, timeout.count())};
  return platform::Clock::WaitFor(changed_, lock, rest, [this] { return online_; });
}

void VirtualScanner::RunBusAction(platform::DeviceBus* bus, BusAction action) {
  if (bus == nullptr) {
    return;
  }
  if (action == BusAction::Attach) {
    bus->Attach(port_);
  } else if (action == BusAction::Detach) {
    bus->Detach(internalName_);
  }
}

void VirtualScanner::RestartLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    restartWake_.wait(lock, [this] { return stopping_ || pendingRestart_.has_value(); });
    if (stopping_) {
      return;
    }
    const RestartRequest request = *pendingRestart_;
    pendingRestart_.reset();
    platform::DeviceBus* bus = bus_;
    lock.unlock();
    RunBusAction(bus, BusAction::Detach);
    lock.lock();
    if (platform::Clock::WaitFor(restartWake_, lock, request.duration, [this] { return stopping_; })) {
      return;
    }
    StartProgram(request.program);
    restartingInto_.reset();
    online_ = !state_.situation.unplugged;
    RequestPersist();
    bus = bus_;
    const bool attach = online_;
    lock.unlock();
    if (attach) {
      RunBusAction(bus, BusAction::Attach);
    }
    lock.lock();
    // Only now, with the arrival announced, is the restart over.
    restarting_ = false;
    changed_.notify_all();
  }
}

void VirtualScanner::RequestPersist() {
  dirty_ = true;
  unjournaled_ = true;
  if (!options_.stateFile.empty()) {
    // Only a change that finds the writer idle wakes it: changes that come
    // while a write is pending go into that write.
    if (!persistRequested_) {
      persistRequested_ = true;
      persistWake_.notify_one();
    }
    changed_.notify_all();
  }
}

void VirtualScanner::WakeAllThreads() {
  changed_.notify_all();
  restartWake_.notify_all();
  persistWake_.notify_all();
}

StateFile::Contents VirtualScanner::Snapshot() const {
  // A scanner on its way through a restart comes back in the program it
  // restarts into: that is what another program finds.
  StateFile::Contents contents{state_.stored, state_.situation, restartingInto_.value_or(state_.program)};
  // A timed key press ends by itself; only keys held for good are kept.
  for (const auto& [bit, releaseTime] : state_.keyReleaseTimes) {
    contents.situation.heldKeys &= ~bit;
  }
  return contents;
}

bool VirtualScanner::ChangedSinceFile(const StateFile::Contents& snapshot) const {
  return snapshot.program != programBase_ || !(snapshot.situation == situationBase_) ||
         !(snapshot.stored == storedBase_);
}

void VirtualScanner::Persist(bool always, bool background) {
  if (options_.stateFile.empty()) {
    return;
  }
  std::lock_guard saveLock(saveMutex_);
  StateFileLock fileLock(lockName_);
  BusAction action = BusAction::None;
  platform::DeviceBus* bus = nullptr;
  StateFile::Contents contents;
  std::uintmax_t journalLength = 0;
  {
    std::unique_lock lock(mutex_);
    const std::string identity = FileIdentity(options_.stateFile);
    if (!identity.empty() && identity != fileIdentity_) {
      // Someone else wrote since we last looked: take their changes first.
      lock.unlock();
      std::optional<StateFile::Contents> theirs;
      try {
        theirs = StateFile::Load(options_.stateFile);
      } catch (const StateFileError&) {
        // A damaged file: ours replaces it.
      }
      lock.lock();
      if (theirs) {
        action = MergeFromFile(*theirs, identity);
      }
    }
    // While this program holds the device lock nobody else reads what the
    // scanner stores, and the journal keeps the flash: the background writer
    // leaves flash-only changes to the write before the lock is let go.
    const bool flashOnly = background && lockDepth_ > 0 && !unjournaled_;
    if (!always && (!dirty_ || flashOnly) && !identity.empty() && identity == fileIdentity_) {
      return;  // nothing changed on either side: not even a snapshot to compare
    }
    contents = Snapshot();
    dirty_ = false;
    unjournaled_ = false;
    // The journal holds exactly the flash changes of this snapshot so far.
    journalLength = journal_ ? journal_->Size() : 0;
    if (!always && !identity.empty() && !ChangedSinceFile(contents)) {
      bus = bus_;
      lock.unlock();
      RunBusAction(bus, action);
      return;
    }
    saving_ = true;
    bus = bus_;
  }
  RunBusAction(bus, action);
  try {
    StateFile::Save(options_.stateFile, contents);
  } catch (const StateFileError&) {
    std::lock_guard lock(mutex_);
    saving_ = false;
    dirty_ = true;
    unjournaled_ = true;
    throw;
  }
  const std::string identity = FileIdentity(options_.stateFile);
  std::lock_guard lock(mutex_);
  fileIdentity_ = identity;
  storedBase_ = std::move(contents.stored);
  situationBase_ = std::move(contents.situation);
  programBase_ = contents.program;
  saving_ = false;
  // Under mutex_: no change is appended while the saved part is dropped.
  if (journal_) {
    try {
      journal_->DropFirst(journalLength);
    } catch (const StateFileError& error) {
      persistError_ = error.what();  // the journal stays longer; folding it again does no harm
    }
  }
}

void VirtualScanner::PersistLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    persistWake_.wait(lock, [this] { return stopping_ || persistRequested_; });
    if (!persistRequested_) {
      return;
    }
    persistRequested_ = false;
    lock.unlock();
    try {
      Persist(false, true);
      lock.lock();
      persistError_.reset();
    } catch (const StateFileError& error) {
      lock.lock();
      persistError_ = error.what();
    }
  }
}

void VirtualScanner::Flush() {
  Persist(false);
  std::lock_guard lock(mutex_);
  persistError_.reset();
}

void VirtualScanner::Locked() {
  BusAction action = BusAction::None;
  platform::DeviceBus* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    ++lockDepth_;
    action = SyncFromFile();
    bus = bus_;
  }
  RunBusAction(bus, action);
}

void VirtualScanner::Unlocking() {
  try {
    Persist(false);
  } catch (const StateFileError& error) {
    std::lock_guard lock(mutex_);
    persistError_ = error.what();
  }
  std::lock_guard lock(mutex_);
  lockDepth_ = std::max(lockDepth_ - 1, 0);
}

void VirtualScanner::ChangeStored(const std::function<void()>& change) {
  bool borrow = false;
  {
    std::lock_guard lock(mutex_);
    borrow = !options_.stateFile.empty() && lockDepth_ == 0;
    if (!borrow) {
      change();
      RequestPersist();
      return;
    }
  }
  platform::sti::DeviceLockFile deviceLock(lockName_);
  if (platform::sti::Failed(deviceLock.Acquire(kDeviceLockTimeout))) {
    const auto holder = deviceLock.BusyHolder();
    throw StateFileError("virtual scanner " + options_.stateFile.string() +
                         ": the scanner is in use by another program" +
                         (holder ? " (process " + std::to_string(*holder) + ")" : std::string()));
  }
  Locked();
  {
    std::lock_guard lock(mutex_);
    change();
    dirty_ = true;
    unjournaled_ = true;
  }
  try {
    Persist(false);
  } catch (...) {
    std::lock_guard lock(mutex_);
    --lockDepth_;
    throw;
  }
  std::lock_guard lock(mutex_);
  --lockDepth_;
}

void VirtualScanner::OnFileChanged() {
  BusAction action = BusAction::None;
  platform::DeviceBus* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    action = SyncFromFile();
    bus = bus_;
  }
  changed_.notify_all();
  RunBusAction(bus, action);
}

VirtualScanner::BusAction VirtualScanner::SyncFromFile() {
  if (options_.stateFile.empty() || saving_) {
    return BusAction::None;
  }
  const std::string identity = FileIdentity(options_.stateFile);
  if (identity.empty() || identity == fileIdentity_) {
    return BusAction::None;
  }
  std::optional<StateFile::Contents> contents;
  try {
    contents = StateFile::Load(options_.stateFile);
  } catch (const StateFileError&) {
    fileIdentity_ = identity;
    return BusAction::None;  // someone else's broken write: keep what we have
  }
  if (!contents) {
    return BusAction::None;
  }
  return MergeFromFile(*contents, identity);
}

VirtualScanner::BusAction VirtualScanner::MergeFromFile(const StateFile::Contents& theirs,
                                                        const std::string& identity) {
  fileIdentity_ = identity;
  // What the scanner stores: theirs unless we changed ours since we last
  // agreed with the file (then ours is written next).
  if (state_.stored == storedBase_ && !(theirs.stored == storedBase_)) {
    state_.stored = theirs.stored;
    PushStoredValuesToEngine();
  }
  storedBase_ = theirs.stored;
  // The program: another program restarted the scanner into another one.
  if (theirs.program != programBase_ && state_.program == programBase_ && !restarting_ &&
      theirs.program != state_.program) {
    StartProgram(theirs.program);
  }
  programBase_ = theirs.program;
  // The situation around it: field by field.
  const bool wasUnplugged = state_.situation.unplugged;
  const SituationChanges changes = MergeSituation(state_.situation, situationBase_, theirs.situation);
  situationBase_ = theirs.situation;
  if (changes.paper) {
    RestoreSituationInEngine();
  } else if (changes.imaging) {
    engine_->SetFaults(state_.situation.imagingFaults);
  }
  if (!changes.cable) {
    return BusAction::None;
  }
  const bool unplugged = state_.situation.unplugged;
  state_.situation.unplugged = wasUnplugged;
  return SetUnplugged(unplugged);
}

VirtualScanner::BusAction VirtualScanner::SetUnplugged(bool unplugged) {
  auto& situation = state_.situation;
  if (situation.unplugged == unplugged) {
    return BusAction::None;
  }
  situation.unplugged = unplugged;
  RequestPersist();
  if (unplugged) {
    const bool wasOnline = online_;
    online_ = false;
    return wasOnline ? BusAction::Detach : BusAction::None;
  }
  if (restarting_) {
    return BusAction::None;  // the restart brings it back
  }
  online_ = true;
  return BusAction::Attach;
}

void VirtualScanner::Unplug() {
  BusAction action = BusAction::None;
  platform::DeviceBus* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    action = SetUnplugged(true);
    bus = bus_;
  }
  RunBusAction(bus, action);
}

void VirtualScanner::Plug() {
  BusAction action = BusAction::None;
  platform::DeviceBus* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    action = SetUnplugged(false);
    bus = bus_;
  }
  changed_.notify_all();
  RunBusAction(bus, action);
}

void VirtualScanner::PowerCycle() {
  {
    std::lock_guard lock(mutex_);
    if (restarting_) {
      return;
    }
    pendingRestart_ = RestartRequest{Program::Main, options_.restartTime, true};
    restartingInto_ = Program::Main;
    restarting_ = true;
    online_ = false;
  }
  WakeAllThreads();
}

void VirtualScanner::RestoreFactoryState() {
  ChangeStored([this] {
    state_.stored = StoredState::Factory(state_.stored.model);
    StartProgram(Program::Main);
  });
}

void VirtualScanner::LoadPaper(int sheets, Media media) {
  std::lock_guard lock(mutex_);
  engine_->LoadFeeder(media, std::max(sheets, 0));
  RecordPaper();
  state_.situation.feederMedia = static_cast<std::uint8_t>(media);
  RequestPersist();
}

void VirtualScanner::LoadDoubleFeed(Media media) {
  std::lock_guard lock(mutex_);
  engine_->LoadDoubleFeed(media);
  RecordPaper();
  state_.situation.feederMedia = static_cast<std::uint8_t>(media);
  RequestPersist();
}

void VirtualScanner::SetWhitePlate(bool inserted) {
  std::lock_guard lock(mutex_);
  engine_->SetWhitePlate(inserted);
  state_.situation.whitePlate = inserted;
  RequestPersist();
}

void VirtualScanner::PlaceSheetInPath(Media media, bool doubled) {
  std::lock_guard lock(mutex_);
  engine_->PlaceSheetAtScanLine(media, doubled);
  RecordPaper();
  RequestPersist();
}

void VirtualScanner::SetImagingFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  engine_->SetFaults(faults);
  state_.situation.imagingFaults = faults;
  RequestPersist();
}

Faults VirtualScanner::ImagingFaults() const {
  std::lock_guard lock(mutex_);
  return state_.situation.imagingFaults;
}

void VirtualScanner::RemovePaper() {
  std::lock_guard lock(mutex_);
  engine_->ClearPaper();
  RecordPaper();
  state_.situation.whitePlate = false;
  state_.situation.jammedSheet = false;
  RequestPersist();
}

void VirtualScanner::SetCoverOpen(bool open) {
  std::lock_guard lock(mutex_);
  auto& situation = state_.situation;
  if (situation.coverOpen && !open) {
    // With the cover open the operator takes out a jammed sheet.
    situation.jammedSheet = false;
  }
  situation.coverOpen = open;
  RequestPersist();
}

void VirtualScanner::SetImprinterCoverOpen(bool open) {
  std::lock_guard lock(mutex_);
  state_.situation.imprinterCoverOpen = open;
  RequestPersist();
}

void VirtualScanner::SetImprinterInstalled(bool installed) {
  std::lock_guard lock(mutex_);
  state_.situation.imprinterInstalled = installed;
  RequestPersist();
}

void VirtualScanner::SetImprinterSupplyOn(bool on) {
  std::lock_guard lock(mutex_);
  state_.situation.imprinterSupplyOff = !on;
  RequestPersist();
}

void VirtualScanner::HoldKey(PanelKey key) {
  std::lock_guard lock(mutex_);
  const std::uint32_t bit = KeyBit(key);
  state_.situation.heldKeys |= bit;
  state_.keyReleaseTimes.erase(bit);
  state_.mechanics.pendingPanelKeys |= static_cast<std::uint8_t>(bit >> 24);
  state_.mechanics.pendingPanelDigit = static_cast<std::uint8_t>('0' + state_.mechanics.panelDigit);
  RequestPersist();
}

void VirtualScanner::ReleaseKey(PanelKey key) {
  std::lock_guard lock(mutex_);
  const std::uint32_t bit = KeyBit(key);
  state_.situation.heldKeys &= ~bit;
  state_.keyReleaseTimes.erase(bit);
  RequestPersist();
}

void VirtualScanner::PressKey(PanelKey key, std::chrono::milliseconds hold) {
  std::lock_guard lock(mutex_);
  const std::uint32_t bit = KeyBit(key);
  state_.situation.heldKeys |= bit;
  state_.keyReleaseTimes[bit] =
      platform::Clock::Now() + static_cast<std::uint64_t>(std::max<std::int64_t>(hold.count(), 0));
  state_.mechanics.pendingPanelKeys |= static_cast<std::uint8_t>(bit >> 24);
  state_.mechanics.pendingPanelDigit = static_cast<std::uint8_t>('0' + state_.mechanics.panelDigit);
}

void VirtualScanner::InjectFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  state_.situation.faults.push_back(fault);
  if (fault.remaining == 0) {
    state_.situation.faults.back().remaining = 1;
  }
  RequestPersist();
}

void VirtualScanner::FailNextCommand(SenseCode code, CommandMatch match) {
  Fault fault;
  fault.match = match;
  fault.sense = code;
  InjectFault(fault);
}

void VirtualScanner::InjectHardwareError(std::uint32_t diagnosticCode, CommandMatch match) {
  Fault fault;
  fault.match = match;
  fault.sense = sense::kHardwareError;
  fault.diagnosticCode = diagnosticCode;
  InjectFault(fault);
}

void VirtualScanner::InjectShortRead(std::size_t keepBytes, CommandMatch match, bool reportIncorrectLength) {
  Fault fault;
  fault.kind = Fault::Kind::ShortRead;
  fault.match = match;
  fault.keepBytes = keepBytes;
  fault.reportIncorrectLength = reportIncorrectLength;
  InjectFault(fault);
}

void VirtualScanner::InjectJam() {
  std::lock_guard lock(mutex_);
  state_.situation.jamNextSheet = true;
  RequestPersist();
}

void VirtualScanner::ClearFaults() {
  std::lock_guard lock(mutex_);
  state_.situation.faults.clear();
  state_.situation.jamNextSheet = false;
  state_.situation.imagingFaults = {};
  engine_->SetFaults({});
  RequestPersist();
}

void VirtualScanner::AddFlashBitError(std::uint32_t address, std::uint8_t mask) {
  ChangeStored([this, address, mask] { state_.stored.flash.AddStuckBits(address, mask); });
}

void VirtualScanner::ClearFlashBitErrors() {
  ChangeStored([this] { state_.stored.flash.ClearStuckBits(); });
}

std::uint64_t VirtualScanner::CommandsServed() const {
  std::lock_guard lock(mutex_);
  return commandsServed_;
}

VirtualScanner::Status VirtualScanner::GetStatus() {
  std::lock_guard lock(mutex_);
  ReleaseExpiredKeys(platform::Clock::Now());
  Status status;
  status.model = state_.stored.model;
  status.program = state_.program;
  status.revision = state_.program == Program::Boot ? kBootRevision : state_.mainProgram.revision;
  status.online = online_;
  status.restarting = restarting_;
  const auto& situation = state_.situation;
  status.unplugged = situation.unplugged;
  status.sheetsInFeeder = engine_->SheetsInFeeder();
  status.sheetInPath = engine_->SheetInPath();
  status.coverOpen = situation.coverOpen;
  status.imprinterCoverOpen = situation.imprinterCoverOpen;
  status.imprinterInstalled = situation.imprinterInstalled;
  status.imprinterSupplyOn = !situation.imprinterSupplyOff;
  status.jamArmed = situation.jamNextSheet;
  status.jammed = situation.jammedSheet;
  status.heldKeys = situation.heldKeys;
  status.sensorStatus = MechanicsCommands::SensorStatus(state_, *engine_);
  status.mechanics = state_.mechanics;
  status.service = state_.stored.service;
  status.calibration = state_.stored.calibration;
  status.faults = situation.faults;
  status.imagingFaults = situation.imagingFaults;
  status.persistError = persistError_.value_or("");
  return status;
}

std::vector<std::uint8_t> VirtualScanner::ReadFlash(std::uint32_t address, std::size_t length) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> bytes(length);
  state_.stored.flash.Read(address, bytes);
  return bytes;
}

std::array<std::uint8_t, 40> VirtualScanner::SensorSettingPage() const {
  std::lock_guard lock(mutex_);
  return engine_->Setup().SensorPage();
}

}  // namespace sim
