#include "link/TraceReplay.h"

#include <algorithm>

#include "link/VendorCommands.h"

namespace trace {

namespace {

constexpr char kStiPrefix[] = "STI\\";

// At most 64 bytes of data for a message, from `from`.
std::string Excerpt(std::span<const std::uint8_t> data, std::size_t from) {
  // The start is clamped to the data's end, so a `from` at or past the end gives zero bytes and
  // the text "(none)"; " ..." marks that more bytes follow the excerpt.
  const std::size_t start = std::min(from, data.size());
  const std::size_t count = std::min<std::size_t>(kEdgeBytes, data.size() - start);
  std::string text = SpacedHex(data.subspan(start, count));
  if (start + count < data.size()) {
    text += " ...";
  }
  return text.empty() ? "(none)" : text;
}

std::string StandInName(const std::vector<Record>& records) {
  // sizeof counts the terminating null, so one is taken off to get the prefix's characters.
  constexpr std::size_t kPrefixLength = sizeof(kStiPrefix) - 1;
  for (const Record& record : records) {
    if (record.kind == Record::Kind::Open && record.opened && record.device.rfind(kStiPrefix, 0) == 0) {
      return record.device.substr(kPrefixLength);
    }
  }
  return "trace replay";
}

}  // namespace

std::string DescribeCdb(std::span<const std::uint8_t> cdb, bool writes) {
  return SpacedHex(cdb) + " (" + std::string(vendor::NameOf(cdb, writes).operation) + ")";
}

// What stands on the device bus for the recorded scanner. It answers no
// command itself (the replay answers them before they leave the
// transport); one that gets here anyway finds no device.
class TraceReplay::StandIn final : public platform::ScsiDevice {
 public:
  explicit StandIn(std::string friendlyName) : friendlyName_(std::move(friendlyName)) {}
  std::string InternalName() const override { return "replay:" + friendlyName_; }
  std::string FriendlyName() const override { return friendlyName_; }
  // Answers NoDevice to any command without touching the buffer.
  platform::ScsiAnswer Execute(std::span<const std::uint8_t>, platform::DataDirection,
                               std::span<std::uint8_t>) override {
    platform::ScsiAnswer answer;
    answer.status = platform::ScsiAnswer::Status::NoDevice;
    return answer;
  }

 private:
  std::string friendlyName_;
};

TraceReplay::TraceReplay(std::vector<Record> records, platform::DeviceBus& bus)
    : records_(std::move(records)), bus_(bus), standIn_(std::make_shared<StandIn>(StandInName(records_))) {}

TraceReplay::~TraceReplay() {
  SetPresent(false);
}

void TraceReplay::SetPresent(bool present) {
  {
    std::lock_guard lock(mutex_);
    if (present_ == present) {
      return;
    }
    present_ = present;
  }
  // The bus tells its listeners on this thread, without our lock held.
  if (present) {
    bus_.Attach(standIn_);
  } else {
    bus_.Detach(standIn_->InternalName());
  }
}

// Keeps only the first failure text, and the exception carries that first text. The only caller,
// Carry, holds mutex_ in a unique_lock that the throw releases as it unwinds.
void TraceReplay::Fail(std::string text) {
  if (!failure_) {
    failure_ = std::move(text);
  }
  throw ReplayMismatch(*failure_);
}

// Checks in a fixed order (record kind, CDB, transport, direction, data-out, read length) and
// reports only the first difference, or nothing when the command matches; data-in contents are not
// compared, since they come from the trace.
std::optional<std::string> TraceReplay::Difference(const Record& expected, const Command& command) const {
  const bool writes = command.direction == Direction::Out;
  const std::string sent = "the program sent " + DescribeCdb(command.cdb.Bytes(), writes);
  const std::string recorded = "the trace has " + DescribeCdb(expected.cdb, expected.direction == Direction::Out);
  if (expected.kind != Record::Kind::Command) {
    return sent + " over " + std::string(command.transport) + ", the trace has an open of " + expected.transport;
  }
  if (expected.cdb != command.cdb.Vector()) {
    return "CDB differs: " + sent + ", " + recorded;
  }
  if (expected.transport != command.transport) {
    return "transport differs: " + sent + " over " + std::string(command.transport) + ", the trace has it over " +
           expected.transport;
  }
  if (expected.direction != command.direction) {
    return "data direction differs: " + sent + " with data " + DirectionName(command.direction) + ", " + recorded +
           " with data " + DirectionName(expected.direction);
  }
  // When the lengths agree, the first differing byte is searched only within the bytes the trace
  // kept; if all of those agree, the difference lies in bytes kept only as hash and edges.
  if (command.direction == Direction::Out && !expected.out.Matches(command.outgoing)) {
    const auto& out = command.outgoing;
    if (out.size() != expected.out.length) {
      return "data-out length differs: " + sent + " with " + std::to_string(out.size()) + " bytes, the trace has " +
             std::to_string(expected.out.length);
    }
    std::size_t at = 0;
    while (at < expected.out.bytes.size() && out[at] == expected.out.bytes[at]) {
      ++at;
    }
    const std::string traced =
        at < expected.out.bytes.size() ? Excerpt(expected.out.bytes, at) : "(only its hash and edges are kept)";
    return "data-out differs from byte " + std::to_string(at) + ": " + sent + " with " + Excerpt(out, at) +
           ", the trace has " + traced;
  }
  // A read must ask for exactly the recorded length; Carry then fills in the bytes.
  if (command.direction == Direction::In && command.incoming.size() != expected.in.length) {
    return "read length differs: " + sent + " for " + std::to_string(command.incoming.size()) +
           " bytes, the trace has " + std::to_string(expected.in.length);
  }
  return std::nullopt;
}

// send is never called, so no command reaches a device during replay. mutex_ stays held across
// Difference and the buffer fill, so next_ moves once per matched command.
void TraceReplay::Carry(const Command& command, const std::function<void()>&) {
  std::unique_lock lock(mutex_);
  if (failure_) {
    throw ReplayMismatch(*failure_);
  }
  const std::size_t index = next_;
  // Running past the last record is a mismatch too: a fourth command against a trace of three
  // records reports "command 4: the trace ends after 3 records".
  if (index >= records_.size()) {
    Fail("command " + std::to_string(index + 1) + ": the trace ends after " + std::to_string(records_.size()) +
         " records; the program sent " + DescribeCdb(command.cdb.Bytes(), command.direction == Direction::Out));
  }
  const Record& expected = records_[index];
  if (const auto difference = Difference(expected, command)) {
    Fail("command " + std::to_string(index + 1) + " (trace line " + std::to_string(expected.line) +
         ") differs from the trace: " + *difference);
  }
  // A data-in answer can be replayed only when the trace kept its bytes whole; a hash-only record
  // fails here even though the command matched.
  if (command.direction == Direction::In) {
    if (!expected.in.whole) {
      Fail("command " + std::to_string(index + 1) + " (trace line " + std::to_string(expected.line) +
           "): the trace keeps only a hash of the answer of " + DescribeCdb(expected.cdb, false) +
           "; record it with --trace-data replay");
    }
    // A short read kept only the bytes that moved; the driver hands over
    // zeros for the rest.
    const auto end = std::copy(expected.in.bytes.begin(), expected.in.bytes.end(), command.incoming.begin());
    std::fill(end, command.incoming.end(), std::uint8_t{0});
  }
  // The record counts as played before its recorded error is thrown, so the next command is
  // compared with the following record, just as after a good one.
  ++next_;
  if (expected.status != Status::Good) {
    throw expected.Error();
  }
}

// Reports mismatches by setting failure_ and returning false rather than throwing.
bool TraceReplay::Open(std::string_view transport, const std::function<bool()>& open,
                       const std::function<std::string()>&) {
  std::size_t at = 0;
  {
    std::lock_guard lock(mutex_);
    if (failure_) {
      return false;
    }
    // The commands of the open itself (the pass-through transport's walk
    // over the buses) come before its record.
    at = next_;
    // With next_ at 5 and records 5 and 6 commands over this transport, `at` stops at 7, which
    // must be this transport's open record.
    while (at < records_.size() && records_[at].kind == Record::Kind::Command && records_[at].transport == transport) {
      ++at;
    }
    if (at >= records_.size() || records_[at].kind != Record::Kind::Open || records_[at].transport != transport) {
      failure_ =
          "record " + std::to_string(next_ + 1) + ": the program opens the device over " + std::string(transport) +
          ", the trace has " +
          (at >= records_.size() ? std::string("nothing more")
                                 : (records_[at].kind == Record::Kind::Open ? "an open over " : "a command over ") +
                                       records_[at].transport);
      return false;
    }
  }
  // The lock was released above because open() sends its commands through Carry, which locks
  // mutex_ itself; records_ is const and read here without the lock.
  const bool expected = records_[at].opened;
  SetPresent(expected);
  const bool opened = open();
  std::lock_guard lock(mutex_);
  // A command of the open that mismatched in Carry left failure_ set.
  if (failure_) {
    return false;
  }
  // The open's own commands must have used every command record up to its open record; fewer leave
  // next_ short of `at`.
  if (next_ != at) {
    failure_ = "record " + std::to_string(at + 1) + " (trace line " + std::to_string(records_[at].line) +
               "): the open over " + std::string(transport) + " sent " + std::to_string(at - next_) +
               " commands fewer than the trace has before it";
    return false;
  }
  if (opened != expected) {
    failure_ = "record " + std::to_string(at + 1) + " (trace line " + std::to_string(records_[at].line) +
               "): the open over " + std::string(transport) + (opened ? " succeeded" : " failed") +
               ", in the trace it " + (expected ? "succeeded" : "failed");
    return false;
  }
  // Uses up the open record itself.
  ++next_;
  return opened;
}

std::optional<std::string> TraceReplay::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::size_t TraceReplay::Remaining() const {
  std::lock_guard lock(mutex_);
  return records_.size() - next_;
}

// Reports the stored failure first, otherwise the first unplayed record along with how many
// records were played.
void TraceReplay::CheckComplete() const {
  std::lock_guard lock(mutex_);
  if (failure_) {
    throw ReplayMismatch(*failure_);
  }
  if (next_ < records_.size()) {
    const Record& left = records_[next_];
    throw ReplayMismatch("the program stopped after record " + std::to_string(next_) + " of " +
                         std::to_string(records_.size()) + "; the trace goes on with " +
                         (left.kind == Record::Kind::Open ? "an open over " + left.transport
                                                          : DescribeCdb(left.cdb, left.direction == Direction::Out)) +
                         " (line " + std::to_string(left.line) + ")");
  }
}

}  // namespace trace
