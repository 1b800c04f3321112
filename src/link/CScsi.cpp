#include "link/CScsi.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "link/CCmdError.h"
#include "link/CommandTrace.h"
#include "link/VendorCommands.h"

namespace aspi = platform::aspi;

namespace {

// This transport's own command path seen as a transport, so that the
// catalogue's commands sent during the device walk reach the pass-through
// even when CScsi is one of several transports in one object.
class DirectPath final : public CCommandObject {
 public:
  using Sender = std::function<int(std::uint8_t, const CCDB&, std::span<std::uint8_t>)>;

  explicit DirectPath(Sender sender) : send_(std::move(sender)) {}

  std::string GetDeviceName(int) const override { return {}; }
  bool Open() override { return true; }
  void Close() override {}
  using CCommandObject::ReadData;
  using CCommandObject::WriteData;
  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) override {
    return send_(aspi::kFlagDataIn, cdb, data == nullptr ? std::span<std::uint8_t>{} : std::span(data, length));
  }
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) override {
    std::vector<std::uint8_t> copy(data, data + (data == nullptr ? 0 : length));
    return send_(aspi::kFlagDataOut, cdb, copy);
  }
  int ExecuteCommand(const CCDB& cdb) override { return send_(aspi::kFlagDataIn, cdb, {}); }
  void Reset() override {}
  std::uint32_t GetLinkValue() override { return CScsi::kLinkValue; }

 private:
  Sender send_;
};

}  // namespace

// One request's turn: waits for the requests before it, marks the object
// busy while the request is with the layer, and hands on to the next one
// on every path.
class CScsi::Turn {
 public:
  explicit Turn(CScsi& owner) : owner_(owner) {
    std::unique_lock lock(owner_.turnMutex_);
    const std::uint64_t mine = owner_.nextTurn_++;
    owner_.turnChanged_.wait(lock, [&] { return owner_.servingTurn_ == mine; });
    owner_.busy_.exchange(1);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    {
      std::lock_guard lock(owner_.turnMutex_);
      owner_.busy_.exchange(0);
      ++owner_.servingTurn_;
    }
    owner_.turnChanged_.notify_all();
  }

 private:
  CScsi& owner_;
};

CScsi::CScsi() = default;

CScsi::~CScsi() {
  CScsi::Close();
}

std::shared_ptr<aspi::Layer> CScsi::Layer() const {
  std::lock_guard lock(layerMutex_);
  return layer_;
}

bool CScsi::IsLoaded() const {
  return Layer() != nullptr;
}

bool CScsi::LoadLayer() {
  std::shared_ptr<aspi::Layer> layer = aspi::Layer::Load();
  {
    std::lock_guard lock(layerMutex_);
    layer_ = layer;
  }
  if (!layer) {
    return false;
  }
  const std::uint32_t support = layer->GetSupportInfo();
  if (((support >> 8) & 0xFF) != aspi::kStatusDone) {
    return false;
  }
  adapterCount_ = static_cast<int>(support & 0xFF);
  return true;
}

bool CScsi::ProbeSelected() {
  DirectPath path(
      [this](std::uint8_t flag, const CCDB& cdb, std::span<std::uint8_t> data) { return Send(flag, cdb, data); });
  try {
    vendor::TestUnitReady(path);
  } catch (const std::exception&) {
    // A target that is not ready may still answer INQUIRY.
  }
  CMsgBuffer inquiry;
  try {
    inquiry = vendor::Inquiry(path, static_cast<std::uint8_t>(kInquiryLength));
  } catch (const std::exception&) {
    return false;
  }
  const std::size_t textLength = inquiry.Size() > kInquiryTextOffset ? inquiry.Size() - kInquiryTextOffset : 0;
  const char* text = reinterpret_cast<const char*>(inquiry.Data()) + kInquiryTextOffset;
  constexpr std::size_t kPrefixLength = sizeof(kCandidatePrefix) - 1;
  for (int index = 0;; ++index) {
    const std::string candidate = GetDeviceName(index);
    if (candidate.empty()) {
      return false;
    }
    if (candidate.compare(0, kPrefixLength, kCandidatePrefix) != 0) {
      continue;
    }
    const std::size_t restLength = candidate.size() - kPrefixLength;
    if (restLength <= textLength && std::memcmp(text, candidate.data() + kPrefixLength, restLength) == 0) {
      SetDeviceName(candidate.substr(kPrefixLength));
      return true;
    }
  }
}

bool CScsi::Open() {
  const bool opened = trace::Opened(
      kTransportName,
      [this] {
        try {
          return WalkDevices();
        } catch (const std::exception&) {
          // Open reports failure by its result only.
          return false;
        }
      },
      [this] { return DeviceName(); });
  if (!opened) {
    adapter_ = -1;
    target_ = -1;
  }
  return opened;
}

bool CScsi::WalkDevices() {
  if (!LoadLayer()) {
    return false;
  }
  for (int adapter = 0; adapter < kWalkIds; ++adapter) {
    for (int target = 0; target < kWalkIds; ++target) {
      adapter_ = adapter;
      target_ = target;
      if (ProbeSelected()) {
        return true;
      }
    }
  }
  adapter_ = -1;
  target_ = -1;
  return false;
}

void CScsi::Close() {
  {
    std::lock_guard lock(layerMutex_);
    layer_.reset();
  }
  adapterCount_ = 0;
  adapter_ = -1;
  target_ = -1;
}

std::uint8_t CScsi::Submit(aspi::RequestBlock& block, std::span<std::uint8_t> data) {
  const auto layer = Layer();
  Turn turn(*this);
  if (!layer) {
    return block[aspi::block::kStatus];
  }
  completion_.Reset();
  if (layer->SendCommand(block, data, &completion_) == aspi::kStatusPending) {
    completion_.Wait();
  }
  return block[aspi::block::kStatus];
}

int CScsi::Send(std::uint8_t directionFlag, const CCDB& cdb, std::span<std::uint8_t> data) {
  const bool out = directionFlag == aspi::kFlagDataOut;
  const trace::Command command{kTransportName, cdb,
                               data.empty() ? trace::Direction::None
                               : out        ? trace::Direction::Out
                                            : trace::Direction::In,
                               out ? std::span<std::uint8_t>{} : data, out ? data : std::span<const std::uint8_t>{}};
  trace::Carried(command, [&] { SendBlock(directionFlag, cdb, data); });
  return 0;
}

void CScsi::SendBlock(std::uint8_t directionFlag, const CCDB& cdb, std::span<std::uint8_t> data) {
  if (cdb.Size() == 0 || cdb.Size() > aspi::block::kCdbCapacity ||
      data.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw CCmdError("A command of " + std::to_string(cdb.Size()) + " CDB bytes and " + std::to_string(data.size()) +
                    " data bytes cannot be sent through the SCSI pass-through.");
  }
  aspi::RequestBlock block{};
  block[aspi::block::kCommand] = aspi::kCommandExecute;
  block[aspi::block::kAdapter] = static_cast<std::uint8_t>(adapter_.load());
  block[aspi::block::kFlags] = directionFlag | aspi::kFlagEventNotify;
  block[aspi::block::kTarget] = static_cast<std::uint8_t>(target_.load());
  block[aspi::block::kLun] = 0;
  aspi::SetDataLength(block, static_cast<std::uint32_t>(data.size()));
  block[aspi::block::kSenseLength] = kSenseLength;
  block[aspi::block::kCdbLength] = static_cast<std::uint8_t>(cdb.Size());
  std::copy(cdb.Bytes().begin(), cdb.Bytes().end(), block.begin() + aspi::block::kCdb);

  Submit(block, data);
  if (block[aspi::block::kStatus] == aspi::kStatusDone && block[aspi::block::kAdapterStatus] == aspi::kAdapterOk) {
    return;
  }
  throw CCmdError(block);
}

int CScsi::ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) {
  return Send(aspi::kFlagDataIn, cdb, data == nullptr ? std::span<std::uint8_t>{} : std::span(data, length));
}

int CScsi::WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) {
  // The layer takes one mutable buffer for both directions; a write gets a
  // copy so that the caller's bytes are never touched.
  std::vector<std::uint8_t> copy(data, data + (data == nullptr ? 0 : length));
  return Send(aspi::kFlagDataOut, cdb, copy);
}

int CScsi::ExecuteCommand(const CCDB& cdb) {
  return Send(aspi::kFlagDataIn, cdb, {});
}

void CScsi::Reset() {
  const int reported = adapterCount_;
  if (!IsLoaded() || reported <= 0) {
    return;
  }
  int rescanned = 0;
  for (int id = 0; id < kRescanIdLimit && rescanned < reported; ++id) {
    aspi::RequestBlock inquiry{};
    inquiry[aspi::block::kCommand] = aspi::kCommandAdapterInquiry;
    inquiry[aspi::block::kAdapter] = static_cast<std::uint8_t>(id);
    if (Submit(inquiry, {}) != aspi::kStatusDone) {
      continue;
    }
    aspi::RequestBlock rescan{};
    rescan[aspi::block::kCommand] = aspi::kCommandRescanBus;
    rescan[aspi::block::kAdapter] = static_cast<std::uint8_t>(id);
    Submit(rescan, {});
    ++rescanned;
  }
}
