/*
 * Presents each SCSI host of the kernel's generic SCSI driver as one pass-through adapter.
 * Discovery opens every node that the SgSystem lists, asks each for its SCSI address and groups
 * the open nodes by host number. Each adapter owns the descriptors of its nodes and closes them on
 * rescan and on destruction. Execute finds the node for the block's target and logical unit under
 * the adapter's mutex, issues one SG_IO with a local sense buffer, and maps the kernel's host,
 * driver and SCSI status onto the block.
 */
#include "platform/aspi/SgAdapter.h"

#include <scsi/sg.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

namespace platform::aspi {
namespace {

// Host status values of the kernel's SCSI layer.
constexpr unsigned short kHostOk = 0x00;
constexpr unsigned short kHostNoConnect = 0x01;
constexpr unsigned short kHostBusBusy = 0x02;
constexpr unsigned short kHostTimeOut = 0x03;
constexpr unsigned short kHostBadTarget = 0x04;
constexpr unsigned short kHostAbort = 0x05;
constexpr unsigned short kHostParity = 0x06;
constexpr unsigned short kHostReset = 0x08;

// Driver status: the low bits carry an error, 0x08 only says sense is there.
constexpr unsigned short kDriverErrorMask = 0x07;
constexpr unsigned short kDriverTimeout = 0x06;

// The host status is checked first, and only an OK host lets the driver status decide. Example:
// host status 0x03 gives the adapter time-out.
std::uint8_t AdapterStatusOf(const sg_io_hdr_t& io) {
  switch (io.host_status) {
    case kHostOk:
      break;
    case kHostNoConnect:
    case kHostBadTarget:
      return kAdapterSelectionTimeout;
    case kHostTimeOut:
    case kHostAbort:
      return kAdapterTimeout;
    case kHostParity:
      return kAdapterParityError;
    case kHostReset:
      return kAdapterBusReset;
    case kHostBusBusy:
    default:
      return kAdapterPhaseError;
  }
  // Example: driver status 0x08 masks to 0 and gives OK, 0x06 gives a time-out, and any other
  // nonzero low bits give a phase error.
  const unsigned driverError = io.driver_status & kDriverErrorMask;
  if (driverError == kDriverTimeout) {
    return kAdapterTimeout;
  }
  return driverError == 0 ? kAdapterOk : kAdapterPhaseError;
}

}  // namespace

std::vector<SgAdapter::Node> SgAdapter::OpenNodes(SgSystem& system) {
  std::vector<Node> nodes;
  for (const auto& path : system.ListNodes()) {
    const int descriptor = system.Open(path);
    if (descriptor < 0) {
      continue;
    }
    sg_scsi_id id{};
    // A node is closed and skipped when the id query fails, its channel is not 0, or its target or
    // logical unit does not fit one byte. This keeps target and logical unit enough to pick a node
    // within a host.
    if (system.Ioctl(descriptor, SG_GET_SCSI_ID, &id) != 0 || id.channel != 0 || id.host_no < 0 || id.scsi_id < 0 ||
        id.scsi_id > 255 || id.lun < 0 || id.lun > 255) {
      system.Close(descriptor);
      continue;
    }
    nodes.push_back(Node{id.host_no, id.scsi_id, id.lun, path, descriptor});
  }
  return nodes;
}

std::vector<std::unique_ptr<SgAdapter>> SgAdapter::Discover(const std::shared_ptr<SgSystem>& system) {
  // The ordered map makes the adapters come out in ascending host number.
  std::map<int, std::vector<Node>> byHost;
  for (auto& node : OpenNodes(*system)) {
    byHost[node.hostNumber].push_back(std::move(node));
  }
  std::vector<std::unique_ptr<SgAdapter>> adapters;
  for (auto& [host, nodes] : byHost) {
    adapters.push_back(std::make_unique<SgAdapter>(system, host, std::move(nodes)));
  }
  return adapters;
}

SgAdapter::SgAdapter(std::shared_ptr<SgSystem> system, int hostNumber, std::vector<Node> nodes)
    : system_(std::move(system)), hostNumber_(hostNumber), nodes_(std::move(nodes)) {}

SgAdapter::~SgAdapter() {
  CloseNodes();
}

// The destructor calls this without the mutex, while Rescan calls it with the mutex held.
void SgAdapter::CloseNodes() {
  for (const auto& node : nodes_) {
    system_->Close(node.descriptor);
  }
  nodes_.clear();
}

std::string SgAdapter::Name() const {
  return "SG host " + std::to_string(hostNumber_);
}

// All nodes are reopened, and those of other hosts are closed at once, so a host first seen during
// a rescan gets no adapter here.
void SgAdapter::Rescan() {
  std::lock_guard lock(mutex_);
  CloseNodes();
  for (auto& node : OpenNodes(*system_)) {
    if (node.hostNumber == hostNumber_) {
      nodes_.push_back(std::move(node));
    } else {
      system_->Close(node.descriptor);
    }
  }
}

void SgAdapter::Execute(RequestBlock& request, DataDirection direction, std::span<std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  const auto node = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& candidate) {
    return candidate.target == request[block::kTarget] && candidate.lun == request[block::kLun];
  });
  if (node == nodes_.end()) {
    request[block::kStatus] = kStatusNoDevice;
    return;
  }

  // The kernel writes sense into this 16-byte local buffer, limited by mx_sb_len to the smaller of
  // the block's sense length and 16.
  std::array<std::uint8_t, block::kSenseCapacity> sense{};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = direction == DataDirection::FromDevice ? SG_DXFER_FROM_DEV
                       : direction == DataDirection::ToDevice ? SG_DXFER_TO_DEV
                                                              : SG_DXFER_NONE;
  io.cmd_len = request[block::kCdbLength];
  io.cmdp = request.data() + block::kCdb;
  io.dxfer_len = static_cast<unsigned>(data.size());
  // Without a data phase no buffer address is passed.
  io.dxferp = data.empty() ? nullptr : data.data();
  io.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(request[block::kSenseLength], sense.size()));
  io.sbp = sense.data();
  io.timeout = kRequestTimeoutMs;

  // A nonzero result is compared against ENODEV and ENXIO. A device that has gone reports a
  // selection time-out, and any other failure reports a phase error.
  if (const int error = system_->Ioctl(node->descriptor, SG_IO, &io); error != 0) {
    request[block::kStatus] = kStatusError;
    request[block::kAdapterStatus] =
        (error == ENODEV || error == ENXIO) ? kAdapterSelectionTimeout : kAdapterPhaseError;
    return;
  }

  const std::uint8_t adapterStatus = AdapterStatusOf(io);
  request[block::kAdapterStatus] = adapterStatus;
  request[block::kTargetStatus] = io.status;
  // The kernel's written sense length is bounded by mx_sb_len before the copy into the block.
  const std::size_t senseBytes = std::min<std::size_t>(io.sb_len_wr, io.mx_sb_len);
  std::copy_n(sense.begin(), senseBytes, request.begin() + block::kSense);
  // A request is done only when the adapter status is OK and the SCSI status is Good. A check
  // condition therefore ends as an error with target status 0x02 and its sense copied.
  request[block::kStatus] = (adapterStatus == kAdapterOk && io.status == kTargetGood) ? kStatusDone : kStatusError;
}

}  // namespace platform::aspi
