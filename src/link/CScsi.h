#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "link/CCommandObject.h"
#include "platform/Event.h"
#include "platform/aspi/Layer.h"
#include "platform/aspi/RequestBlock.h"

// The transport over the SCSI pass-through service. Open walks adapters 0..6
// and targets 0..6, sends TEST UNIT READY and a 36-byte INQUIRY to each, and
// takes the first target whose vendor, product and revision text begins with
// the rest of a candidate "ASPI\<text>". Each command is one 80-byte request
// block; a failed one throws a CCmdError carrying that block.
//
// Requests on one object never overlap: a request waits until those that
// came before it are complete. Calls from within the class go to its own
// implementations, never through the virtual transport operations.
class CScsi : public virtual CCommandObject {
 public:
  static constexpr char kCandidatePrefix[] = "ASPI\\";
  static constexpr int kWalkIds = 7;  // adapters and targets 0..6
  static constexpr int kRescanIdLimit = 256;
  static constexpr std::uint32_t kLinkValue = 0xFFFF;
  static constexpr std::uint8_t kSenseLength = 14;
  static constexpr std::size_t kInquiryLength = 36;
  static constexpr std::size_t kInquiryTextOffset = 8;
  static constexpr char kTransportName[] = "aspi";  // in command traces

  CScsi();
  ~CScsi() override;

  bool Open() override;
  void Close() override;

  using CCommandObject::ReadData;
  using CCommandObject::WriteData;
  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) override;
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) override;
  int ExecuteCommand(const CCDB& cdb) override;
  // Rescans the buses of the adapters the layer reported.
  void Reset() override;
  std::uint32_t GetLinkValue() override { return kLinkValue; }

  bool IsLoaded() const;
  int AdapterCount() const { return adapterCount_; }
  int CurrentAdapter() const { return adapter_; }
  int CurrentTarget() const { return target_; }
  // Whether a request is with the pass-through layer right now.
  bool IsBusy() const { return busy_.load() != 0; }

 private:
  class Turn;

  bool LoadLayer();
  bool WalkDevices();
  bool ProbeSelected();
  // Through the process's command tap, if one is attached, to SendBlock.
  int Send(std::uint8_t directionFlag, const CCDB& cdb, std::span<std::uint8_t> data);
  void SendBlock(std::uint8_t directionFlag, const CCDB& cdb, std::span<std::uint8_t> data);
  // Hands one block to the layer in this object's request order and waits
  // for its completion. Returns the final request status.
  std::uint8_t Submit(platform::aspi::RequestBlock& block, std::span<std::uint8_t> data);
  std::shared_ptr<platform::aspi::Layer> Layer() const;

  std::atomic<int> busy_{0};
  mutable std::mutex layerMutex_;
  std::shared_ptr<platform::aspi::Layer> layer_;
  std::atomic<int> adapterCount_{0};
  std::atomic<int> target_{-1};
  std::atomic<int> adapter_{-1};

  // Requests take numbered turns, served in order.
  std::mutex turnMutex_;
  std::condition_variable turnChanged_;
  std::uint64_t nextTurn_ = 0;
  std::uint64_t servingTurn_ = 0;
  // The completion event of the request whose turn it is. It belongs to the
  // object rather than to one request, so a layer that sets it late never
  // touches an event that is gone.
  platform::Event completion_{platform::Event::Mode::ManualReset};
};
