/*
 * Runs one firmware load on two threads: the loader thread gets the flash blocks, either from a
 * file it reads and cuts along the flash map or from blocks handed in. It can back those blocks
 * up, then switches the scanner into its boot program. It then posts a whole script to
 * writerQueue_: a write page, a compare page with copies of the same blocks, and an end message.
 * The writer thread plays that script against the scanner and forwards status texts and byte
 * counts to windowQueue_. Results, errors and failures are set on whichever thread ends the load,
 * and are read after Join().
 */
#include "firmware/CFirmLoader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <utility>

#include "base/CMessageLong.h"
#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "firmware/BootProgramWait.h"
#include "firmware/FirmLoadMessages.h"
#include "firmware/FirmwareBlocks.h"
#include "firmware/FlashBackup.h"
#include "link/VendorCommands.h"
#include "platform/Clock.h"
#include "srecord/CAddressDataList.h"

namespace {

constexpr const char* kFailureTitle = "Pellivan";

// Caps a byte count at the largest int32 so that it fits a long message: a count of 3000000000 is
// posted as 2147483647.
std::int32_t ProgressValue(std::uint64_t value) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Localises the English text before wrapping it, so window and command line both get the
// translated line.
MessagePtr Text(int id, std::string_view english) {
  return std::make_unique<CMessageString>(id, LocText(english));
}

MessagePtr Long(int id, std::uint64_t value) {
  return std::make_unique<CMessageLong>(id, ProgressValue(value));
}

}  // namespace

CFirmLoader::CFirmLoader(firmware::Scanner& scanner) : scanner_(scanner) {}

// Only the loader thread is joined here, because the loader itself joins the writer before it
// returns.
CFirmLoader::~CFirmLoader() {
  if (loader_.joinable()) {
    loader_.join();
  }
}

void CFirmLoader::Start(const std::filesystem::path& file) {
  // file_ also names the source in texts, so StartBlocks sets it too; presetBlocks_ being set is
  // what makes RunLoader skip reading a file.
  file_ = file;
  Launch();
}

void CFirmLoader::StartBlocks(firmware::BlockList blocks, const std::string& source) {
  file_ = source;
  presetBlocks_ = std::move(blocks);
  Launch();
}

void CFirmLoader::Launch() {
  // A joinable thread or a finished load both mean Start already ran once: a second start throws
  // instead of sharing the queues with a running load.
  if (loader_.joinable() || HasEnded()) {
    throw std::logic_error("a firmware loader runs one load");
  }
  // The thread uses this object's members; the destructor's join keeps the object alive until the
  // thread ends.
  loader_ = std::thread([this] {
    int result = 0;
    try {
      result = RunLoader();
    } catch (const std::exception& error) {
      // Nothing the loader calls is expected to fail this way; end the load
      // cleanly all the same, so that the window stops waiting.
      LogPrint("Firm Load: %s\n", error.what());
      Failure failure{LocText("Failure Loading") + "\n" + error.what(), kFailureTitle, false};
      // Once the writer runs, it works through what is queued up to the end message it is given
      // here and forwards that end to the window, so the join returns. Without a writer,
      // EndWithoutWriter posts the window's end itself.
      if (writer_.joinable()) {
        writerQueue_.Post(std::make_unique<CMessageEnd>());
        writer_.join();
        failure_ = std::move(failure);
      } else {
        EndWithoutWriter(std::move(failure));
      }
      result = 0;
    }
    // result_ is stored before the release store of ended_, so a caller that sees HasEnded()
    // through its acquire load also sees the result.
    result_ = result;
    ended_.store(true, std::memory_order_release);
  });
}

void CFirmLoader::Join() {
  if (loader_.joinable()) {
    loader_.join();
  }
}

// The loader's own failure wins over the writer's command error; with neither, the load succeeded
// and the text is empty.
std::string CFirmLoader::FailureText() const {
  if (failure_) {
    return failure_->text;
  }
  if (!storedError_) {
    return {};
  }
  std::string text = storedError_->GetErrorText();
  // Without a backup the operator has nothing to restore; the command error says what failed.
  if (FlashChanged() && !backupFile_.empty()) {
    text += "\n\n" + LocText("The load broke off after the flash was changed: the scanner is in its boot program.") +
            "\n" + LocText("The blocks as they were before the load are kept in") + " " + backupFile_.string() + "\n" +
            LocText("Restore them with") + " \"lumoctl flash restore " + backupFile_.string() + "\" " +
            LocText("or with Restore... in the Firm Load window.");
  }
  return text;
}

int CFirmLoader::RunLoader() {
  firmware::BlockList blocks;
  // Blocks handed in are used as they are: no file is read, but the progress range is still
  // announced from their total length.
  if (presetBlocks_) {
    blocks = std::move(*presetBlocks_);
    presetBlocks_.reset();
    std::uint64_t total = 0;
    for (const auto& block : blocks) {
      total += block->GetLength();
    }
    // Rounds the total up to a whole granule: 10000 bytes gives (10000 + 8191) / 8192 = 2
    // granules, a range of 16384.
    windowQueue_.Post(Long(firmload::kProgressRange, (total + kRangeGranule - 1) / kRangeGranule * kRangeGranule));
    if (blocks.empty()) {
      return EndWithoutWriter(Failure{LocText("There is nothing to write."), kFailureTitle, false});
    }
  } else if (auto failure = ReadFile(blocks)) {
    return EndWithoutWriter(std::move(*failure));
  }
  if (auto failure = TakeBackup(blocks)) {
    return EndWithoutWriter(std::move(*failure));
  }
  // ReadFile refuses a file that gives no block, so there is always something to write.
  if (auto failure = SwitchToBootProgram()) {
    return EndWithoutWriter(std::move(*failure));
  }

  std::uint64_t writeTotal = 0;
  firmware::BlockList compareList;
  // The write page goes first. The writer writes each block in it and switches to comparing at the
  // first page end, so this order decides which blocks are written and which are compared.
  writerQueue_.Post(std::make_unique<CMessageStart>());
  writerQueue_.Post(std::make_unique<CMessagePageStart>());
  for (auto& block : blocks) {
    writeTotal += block->GetLength();
    // A copy is kept for the compare page, because the block itself is moved into the writer queue
    // on the next lines.
    compareList.push_back(std::make_unique<CAddressData>(*block));
    // postedAddresses_ is complete before the writer thread starts, which EraseLeadBlockFirst
    // needs when it looks for the lead block.
    postedAddresses_.push_back(block->GetAddress());
    writerQueue_.Post(Text(firmload::kLoadingStatus, "Writing data..."));
    writerQueue_.Post(std::move(block));
  }
  blocksPosted_ = static_cast<std::uint32_t>(postedAddresses_.size());
  windowQueue_.Post(Long(firmload::kBlockCount, blocksPosted_));

  // Reset before the writer exists, so the Wait below only returns for a set made by this writer.
  writerDone_.Reset();
  writer_ = std::thread([this] { RunWriter(); });

  // Replaces the rounded range announced while reading with the exact byte count of the blocks to
  // write.
  windowQueue_.Post(Long(firmload::kProgressRange, writeTotal));
  writerQueue_.Post(Text(firmload::kLoadingStatus, "Write data completed."));
  writerQueue_.Post(std::make_unique<CMessagePageEnd>());
  writerQueue_.Post(Text(firmload::kCompareStatus, "Compare data..."));
  writerQueue_.Post(std::make_unique<CMessagePageStart>());
  for (auto& block : compareList) {
    writerQueue_.Post(std::move(block));
  }
  writerQueue_.Post(Text(firmload::kCompareStatus, "Compare data completed."));
  writerQueue_.Post(std::make_unique<CMessagePageEnd>());
  writerQueue_.Post(std::make_unique<CMessageEnd>());

  // The writer sets the event on both its success and its failure path, so the wait ends either
  // way before the join.
  writerDone_.Wait();
  writer_.join();
  return writerResult_;
}

// Reads the whole file and cuts it into flash blocks; every record is
// decoded and checked here, before the scanner is sent anything.
std::optional<CFirmLoader::Failure> CFirmLoader::ReadFile(firmware::BlockList& blocks) {
  windowQueue_.Post(Text(firmload::kLoadingStatus, "Reading file..."));

  CAddressDataList file;
  std::size_t total = 0;
  try {
    // Load returns the byte total that the rounded progress range below is based on.
    total = file.Load(file_);
  } catch (const SRecordError& error) {
    LogPrint("Firm Load: %s\n", error.what());
    std::string text = LocText("Failure Loading");
    // A file that cannot be opened gets only the general text; any other record error adds its own
    // detail.
    if (error.Problem() != SRecordProblem::kCannotOpen) {
      text += "\n" + std::string(error.what());
    }
    return Failure{std::move(text), kFailureTitle, false};
  }
  windowQueue_.Post(
      Long(firmload::kProgressRange, (std::uint64_t{total} + kRangeGranule - 1) / kRangeGranule * kRangeGranule));

  // Without a flash map no block boundary is known, so the load stops here before any command.
  const CFlashMap* map = scanner_.FlashMap();
  if (map == nullptr) {
    LogPrint("Firm Load: the scanner object holds no flash map\n");
    return Failure{LocText("Failure Loading") + "\n" + LocText("no flash data"), {}, false};
  }
  try {
    blocks = firmware::CutIntoFlashBlocks(file, *map);
  } catch (const SRecordError& error) {
    LogPrint("Firm Load: %s: %s\n", file_.c_str(), error.what());
    return Failure{LocText("Failure Loading") + "\n" + file_.filename().string() + ", " + error.what(), kFailureTitle,
                   false};
  } catch (const firmware::FlashFitError& error) {
    LogPrint("Firm Load: %s: %s\n", file_.c_str(), error.what());
    return Failure{error.what(), kFailureTitle, false};
  }
  return std::nullopt;
}

// Reads every block the load will erase, while the scanner still runs
// whatever it ran, and keeps them in a new backup file. A backup that cannot
// be read or written stops the load before the scanner is switched.
std::optional<CFirmLoader::Failure> CFirmLoader::TakeBackup(const firmware::BlockList& blocks) {
  // An empty backup folder, the default, means no backup and no flash reads before the switch.
  if (backup_.directory.empty()) {
    return std::nullopt;
  }
  windowQueue_.Post(Text(firmload::kLoadingStatus, "Saving a backup of the flash..."));
  // The ranges keep the block order, so the index the progress callback gets also indexes ranges.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  for (const auto& block : blocks) {
    ranges.emplace_back(block->GetAddress(), block->GetLength());
  }
  const std::string saving = LocText("Saving a backup of block");
  const std::string of = LocText("of");
  try {
    const firmware::ScannerIdentity identity = scanner_.Identity();
    // For each block read, the callback posts that block's byte count for the backup bar and a
    // line such as "Saving a backup of block 2 of 5".
    const auto copy = firmware::ReadFlashBlocks(scanner_.Device(), ranges, [&](std::size_t done, std::size_t count) {
      windowQueue_.Post(Long(firmload::kBackupBytes, ranges[done].second));
      windowQueue_.Post(std::make_unique<CMessageString>(
          firmload::kLoadingStatus, saving + " " + std::to_string(done + 1) + " " + of + " " + std::to_string(count)));
    });
    backupFile_ = firmware::WriteNewBackup(backup_.directory, copy, identity);
    LogPrint("Firm Load: backup %s\n", backupFile_.c_str());
    // Keeps only backup_.keep backups of this scanner's serial in the folder and logs each one
    // removed.
    for (const auto& removed : firmware::PruneBackups(backup_.directory, identity.serial, backup_.keep)) {
      LogPrint("Firm Load: old backup %s removed\n", removed.c_str());
    }
  } catch (const CCmdError& error) {
    LogPrint("Firm Load: backup: %s\n", error.what());
    return Failure{
        LocText("The flash could not be read for its backup. Nothing was erased.") + "\n" + error.GetErrorText(),
        {},
        false};
  } catch (const firmware::BackupError& error) {
    LogPrint("Firm Load: %s\n", error.what());
    return Failure{std::string(error.what()) + "\n" + LocText("Nothing was erased."), kFailureTitle, false};
  }
  return std::nullopt;
}

// Sends a scanner that runs its main program into its boot program, gives
// it the fixed restart time, and reopens it once it answers from there.
std::optional<CFirmLoader::Failure> CFirmLoader::SwitchToBootProgram() {
  firmware::BootProgramWait bootProgram;
  // A scanner already in its boot program gets no enter command, and sentIntoBootProgram_ stays
  // false for it, but it still gets the wait and the reopen below.
  if (!scanner_.IsBootMode()) {
    try {
      vendor::EnterBootMode(scanner_.Device());
    } catch (const CCmdError& error) {
      LogPrint("Firm Load: %s\n", error.what());
      return Failure{error.GetErrorText(), {}, false};
    }
    scanner_.SetBootMode(true);
    sentIntoBootProgram_ = true;
  }
  windowQueue_.Post(Text(firmload::kLoadingStatus, "Waiting for the scanner's boot program..."));
  // The fixed delay is slept on both paths, before the first try to open the scanner from its boot
  // program.
  platform::Clock::Sleep(kRestartDelay);
  try {
    if (bootProgram.OpenInBootProgram(scanner_)) {
      return std::nullopt;
    }
  } catch (const CCmdError& error) {
    // After the switch the failure sets endWithOk, unlike the failures before it.
    return Failure{error.GetErrorText(), {}, true};
  }
  LogPrint("Firm Load: the scanner could not be opened in its boot program\n");
  return Failure{LocText("The scanner could not be opened in its boot program."), {}, true};
}

// Ends a load that never started the writer: the end message posted to writerQueue_ is what
// DiscardUntil stops at, so anything already posted is dropped. The window gets its own end
// message.
int CFirmLoader::EndWithoutWriter(Failure failure) {
  writerQueue_.Post(std::make_unique<CMessageEnd>());
  writerQueue_.DiscardUntil(kMessageEnd);
  failure_ = std::move(failure);
  windowQueue_.Post(std::make_unique<CMessageEnd>());
  return 0;
}

// On success the end message has already been forwarded by WriterLoop; on failure the rest of the
// script is dropped and the window gets an end here. Both paths set writerDone_ last, after the
// result is stored.
void CFirmLoader::RunWriter() {
  bool comparePhase = false;
  try {
    if (scanner_.IsMainProgram()) {
      EraseLeadBlockFirst();
    }
    WriterLoop(comparePhase);
    platform::Clock::Sleep(kWriterEndWait);
    writerResult_ = 1;
    writerDone_.Set();
    return;
  } catch (const CCmdError& error) {
    LogPrint("Firm Load: %s\n", error.what());
    storedError_ = error;
  } catch (const std::exception& error) {
    LogPrint("Firm Load: %s\n", error.what());
    // Any other exception is turned into a CCmdError, so that FailureText has one kind of stored
    // error to report.
    storedError_ = CCmdError(std::string(error.what()));
  }
  writerResult_ = 0;
  writerQueue_.DiscardUntil(kMessageEnd);
  windowQueue_.Post(std::make_unique<CMessageEnd>());
  writerDone_.Set();
}

// A scanner that ran its main program when it was identified still has that
// program's start in the lead block. Erasing it before anything else means a
// load that breaks off leaves a scanner that stays in its boot program rather
// than one that starts a half-written program.
void CFirmLoader::EraseLeadBlockFirst() {
  const CFlashMap* map = scanner_.FlashMap();
  if (map == nullptr) {
    throw CCmdError(std::string("no flash data"));
  }
  // Only the first posted address inside the lead block is erased here; its block is erased again
  // when it is written.
  const auto lead =
      std::ranges::find_if(postedAddresses_, [map](std::uint32_t address) { return map->IsInLeadBlock(address); });
  if (lead != postedAddresses_.end()) {
    // Set before the erase, so an erase command that throws still counts as a changed flash for
    // the restore notice.
    flashChanged_ = true;
    vendor::EraseFlashBlock(scanner_.Device(), *lead);
  }
}

// Returns after forwarding the end message; throws the command error that
// stops the load.
void CFirmLoader::WriterLoop(bool& comparePhase) {
  CCommandObject& device = scanner_.Device();
  const auto written = [this](std::uint32_t length) { windowQueue_.Post(Long(firmload::kWrittenBytes, length)); };
  const auto compared = [this](std::uint32_t length) { windowQueue_.Post(Long(firmload::kComparedBytes, length)); };
  const auto erased = [this](std::uint32_t length) { windowQueue_.Post(Long(firmload::kErasedBytes, length)); };
  for (;;) {
    // Blocks until the loader posts the next message, so the writer may start before the whole
    // script is queued.
    MessagePtr message = writerQueue_.Get(true);
    switch (message->GetKind()) {
      case kMessageAddressData: {
        const auto& block = static_cast<const CAddressData&>(*message);
        // Blocks before the first page end are written; blocks after it are read back and
        // compared. The first difference is logged with its address and stops the load as a
        // command error.
        if (!comparePhase) {
          flashChanged_ = true;
          firmware::WriteFlashBlock(device, block, written, erased);
        } else if (const auto difference = firmware::CompareFlashBlock(device, block, compared)) {
          LogPrint("Data Compare Error at %08Xh\n", static_cast<unsigned>(*difference));
          throw CCmdError(LocText("Data Compare Error"));
        }
        break;
      }
      case kMessageStart:
      case kMessagePageStart:
        break;
      // Only the first page end matters: the compare page's end leaves comparePhase true.
      case kMessagePageEnd:
        comparePhase = true;
        break;
      case kMessageEnd:
        windowQueue_.Post(std::move(message));
        return;
      // Status texts travel through the writer, so they reach the window in step with the writing
      // and comparing they describe.
      default:
        windowQueue_.Post(std::move(message));
        break;
    }
  }
}
