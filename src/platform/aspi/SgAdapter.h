#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aspi/Adapter.h"
#include "platform/aspi/SgSystem.h"

namespace platform::aspi {

// One SCSI host of the Linux generic SCSI driver: its targets are the
// /dev/sg* nodes whose SCSI id (SG_GET_SCSI_ID) names this host on channel 0;
// requests go to the node with SG_IO. The nodes stay open until the adapter
// rescans or goes away.
class SgAdapter : public Adapter {
 public:
  // How long the kernel lets one request run before it aborts it. The
  // pass-through has no time-out of its own; this only bounds a hung device.
  static constexpr unsigned kRequestTimeoutMs = 600000;

  struct Node {
    int hostNumber = 0;
    int target = 0;
    int lun = 0;
    std::string path;
    int descriptor = -1;
  };

  // One adapter per host that has nodes, in host number order. Nodes that
  // cannot be opened or identified are left out.
  static std::vector<std::unique_ptr<SgAdapter>> Discover(const std::shared_ptr<SgSystem>& system);

  SgAdapter(std::shared_ptr<SgSystem> system, int hostNumber, std::vector<Node> nodes);
  SgAdapter(const SgAdapter&) = delete;
  SgAdapter& operator=(const SgAdapter&) = delete;
  ~SgAdapter() override;

  int HostNumber() const { return hostNumber_; }
  std::string Name() const override;
  void Execute(RequestBlock& request, DataDirection direction, std::span<std::uint8_t> data) override;
  void Rescan() override;

 private:
  static std::vector<Node> OpenNodes(SgSystem& system);
  void CloseNodes();

  std::shared_ptr<SgSystem> system_;
  const int hostNumber_;
  std::mutex mutex_;  // one request at a time; no rescan under a running request
  std::vector<Node> nodes_;
};

}  // namespace platform::aspi
