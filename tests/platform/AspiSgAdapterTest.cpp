/*
 * Tests SgAdapter, which carries ASPI request blocks over Linux SG_IO, against FakeSgSystem, a
 * fake of node listing, open, close and ioctl. Discover opens each node, asks SG_GET_SCSI_ID for
 * its address and forms one adapter per host, ordered by host number. PassThrough::ForSystem
 * places these after the adapter for bus devices, so adapter 1 is host 0 and adapter 2 is host 4.
 * The tests check the sg_io_hdr fields sent, how kernel answers land in bytes 1, 22 and 23 and in
 * the sense area at 64, whether descriptors are closed, and what a rescan picks up.
 */
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/aspi/PassThrough.h"
#include "platform/aspi/SgAdapter.h"

namespace aspi = platform::aspi;

namespace {

// Stands in for the kernel's generic SCSI driver: a few nodes with SCSI ids,
// and SG_IO answered by a test function.
class FakeSgSystem : public aspi::SgSystem {
 public:
  // The SCSI address returned for a node; opens set to false makes Open fail, as for a node
  // without permission.
  struct NodeInfo {
    int host;
    int channel;
    int target;
    int lun;
    bool opens = true;
  };
  using SgIoHandler = std::function<int(sg_io_hdr_t&)>;

  // A std::map, so ListNodes gives the paths in sorted order.
  std::map<std::string, NodeInfo> nodes;
  // By default every request succeeds with all status fields left at zero.
  SgIoHandler sgIo = [](sg_io_hdr_t&) { return 0; };
  std::vector<sg_io_hdr_t> seen;
  // The CDB is copied separately because the stored header keeps only the cmdp pointer into the
  // caller's memory.
  std::vector<std::vector<std::uint8_t>> seenCdbs;
  // Lets the tests detect leaked descriptors and double closes.
  std::set<int> openDescriptors;
  std::map<int, std::string> pathOf;

  std::vector<std::string> ListNodes() const override {
    std::vector<std::string> paths;
    for (const auto& entry : nodes) {
      paths.push_back(entry.first);
    }
    return paths;
  }
  // Unknown and unopenable paths give -1. Descriptors count up from 100 and are never reused, so a
  // stale one cannot match a new node.
  int Open(const std::string& path) override {
    const auto found = nodes.find(path);
    if (found == nodes.end() || !found->second.opens) {
      return -1;
    }
    const int descriptor = nextDescriptor_++;
    openDescriptors.insert(descriptor);
    pathOf[descriptor] = path;
    return descriptor;
  }
  void Close(int descriptor) override { EXPECT_EQ(openDescriptors.erase(descriptor), 1u) << "closed twice"; }
  // The handler's return value is passed back as the ioctl result, so tests can answer SG_IO with
  // an error number such as ENODEV; any other request gives EINVAL.
  int Ioctl(int descriptor, unsigned long request, void* argument) override {
    EXPECT_TRUE(openDescriptors.contains(descriptor));
    if (request == SG_GET_SCSI_ID) {
      const auto& info = nodes.at(pathOf.at(descriptor));
      auto* id = static_cast<sg_scsi_id*>(argument);
      id->host_no = info.host;
      id->channel = info.channel;
      id->scsi_id = info.target;
      id->lun = info.lun;
      return 0;
    }
    if (request == SG_IO) {
      auto& io = *static_cast<sg_io_hdr_t*>(argument);
      seen.push_back(io);
      seenCdbs.emplace_back(io.cmdp, io.cmdp + io.cmd_len);
      // Records which node served the request, so tests can check how targets are routed.
      lastPath = pathOf.at(descriptor);
      return sgIo(io);
    }
    return EINVAL;
  }

  std::string lastPath;

 private:
  int nextDescriptor_ = 100;
};

aspi::RequestBlock ExecuteBlock(std::uint8_t adapter, std::uint8_t target, std::uint8_t flags,
                                std::vector<std::uint8_t> cdb, std::uint32_t length) {
  aspi::RequestBlock block{};
  block[0] = aspi::kCommandExecute;
  block[2] = adapter;
  block[3] = flags;
  block[8] = target;
  aspi::SetDataLength(block, length);
  block[20] = 14;
  block[21] = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), block.begin() + 48);
  return block;
}

class AspiSgAdapterTest : public ::testing::Test {
 protected:
  // Only sg0 and sg1 become usable: sg2 is on channel 1, and sg3 cannot be opened.
  AspiSgAdapterTest() {
    system_->nodes["/dev/sg0"] = {4, 0, 0, 0};         // a USB scanner on host 4
    system_->nodes["/dev/sg1"] = {0, 0, 3, 0};         // a disk on host 0, target 3
    system_->nodes["/dev/sg2"] = {0, 1, 0, 0};         // channel 1: not reachable by id
    system_->nodes["/dev/sg3"] = {5, 0, 0, 0, false};  // no permission
  }

  std::shared_ptr<FakeSgSystem> system_ = std::make_shared<FakeSgSystem>();
};

}  // namespace

// Host 0 comes before host 4 even though sg0 (host 4) sorts first. The channel-1 node is opened
// and closed again, leaving two descriptors open until the adapters are destroyed at the end of
// the block.
TEST_F(AspiSgAdapterTest, OneAdapterPerHostInHostOrderWithUnusableNodesLeftOut) {
  {
    auto adapters = aspi::SgAdapter::Discover(system_);
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0]->HostNumber(), 0);
    EXPECT_EQ(adapters[1]->HostNumber(), 4);
    EXPECT_EQ(system_->openDescriptors.size(), 2u) << "the channel-1 node is closed again";
  }
  EXPECT_TRUE(system_->openDescriptors.empty()) << "adapters close their nodes";
}

TEST_F(AspiSgAdapterTest, ReadRequestBecomesAnSgIoFromTheDevice) {
  // The low byte 3 counts the adapter for bus devices plus the two sg hosts.
  auto layer = aspi::PassThrough::ForSystem(platform::DeviceBus::Instance(), system_);
  ASSERT_EQ(layer->GetSupportInfo(), (1u << 8) | 3u) << "registered devices, host 0, host 4";
  // Filling the buffer with 0x5A shows, through data[35], that the bytes end up in the caller's
  // vector.
  system_->sgIo = [](sg_io_hdr_t& io) {
    std::memset(io.dxferp, 0x5A, io.dxfer_len);
    io.status = 0;
    return 0;
  };
  auto block = ExecuteBlock(2, 0, aspi::kFlagDataIn | aspi::kFlagEventNotify, {0x12, 0, 0, 0, 36, 0}, 36);
  std::vector<std::uint8_t> data(36, 0);
  ASSERT_EQ(layer->SendCommand(block, data, nullptr), aspi::kStatusDone);
  EXPECT_EQ(system_->lastPath, "/dev/sg0");
  ASSERT_EQ(system_->seen.size(), 1u);
  const auto& io = system_->seen[0];
  // 'S' marks the SG version 3 header, and mx_sb_len 14 comes from the sense length in byte 20 of
  // the block.
  EXPECT_EQ(io.interface_id, 'S');
  EXPECT_EQ(io.dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(io.dxfer_len, 36u);
  EXPECT_EQ(io.mx_sb_len, 14);
  EXPECT_GT(io.timeout, 0u);
  EXPECT_EQ(system_->seenCdbs[0], (std::vector<std::uint8_t>{0x12, 0, 0, 0, 36, 0}));
  EXPECT_EQ(data[35], 0x5A);
}

// adapters[0] is host 0, whose only device is target 3 (sg1). A request with no data passes a null
// transfer pointer. Target 0 on that host has no node, so byte 1 becomes kStatusNoDevice and no
// SG_IO is issued.
TEST_F(AspiSgAdapterTest, DirectionsAndMissingTargets) {
  auto adapters = aspi::SgAdapter::Discover(system_);
  auto& disk = *adapters[0];
  std::vector<std::uint8_t> data(8, 1);
  auto block = ExecuteBlock(1, 3, aspi::kFlagDataOut, {0x2A, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8);
  disk.Execute(block, platform::DataDirection::ToDevice, data);
  EXPECT_EQ(system_->seen.back().dxfer_direction, SG_DXFER_TO_DEV);
  block = ExecuteBlock(1, 3, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  disk.Execute(block, platform::DataDirection::None, {});
  EXPECT_EQ(system_->seen.back().dxfer_direction, SG_DXFER_NONE);
  EXPECT_EQ(system_->seen.back().dxferp, nullptr);

  const auto requests = system_->seen.size();
  block = ExecuteBlock(1, 0, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  disk.Execute(block, platform::DataDirection::None, {});
  EXPECT_EQ(block[1], aspi::kStatusNoDevice);
  EXPECT_EQ(system_->seen.size(), requests);
}

// Each kernel answer is checked against byte 1 (request status), byte 22 (adapter status), byte 23
// (target status) and the first 16 sense bytes.
TEST_F(AspiSgAdapterTest, KernelAnswersMapOntoTheRequestBlock) {
  struct Case {
    const char* what;
    std::function<int(sg_io_hdr_t&)> answer;
    std::uint8_t status;
    std::uint8_t adapterStatus;
    std::uint8_t targetStatus;
    std::vector<std::uint8_t> sense;  // expected sense area start
  };
  const std::vector<Case> cases = {
      {"good", [](sg_io_hdr_t&) { return 0; }, aspi::kStatusDone, 0, 0, {}},
      {"check condition with sense",
       [](sg_io_hdr_t& io) {
         io.status = 0x02;
         // Even with the driver's sense flag also set, the result stays target status 2 with
         // adapter status 0.
         io.driver_status = 0x08;
         const std::uint8_t sense[14] = {0x70, 0, 0x03, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x3A, 0x00};
         std::memcpy(io.sbp, sense, sizeof sense);
         io.sb_len_wr = 14;
         return 0;
       },
       aspi::kStatusError,
       0,
       2,
       {0x70, 0, 0x03, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x3A, 0x00}},
      {"sense length claimed beyond the buffer",
       [](sg_io_hdr_t& io) {
         io.status = 0x02;
         io.sbp[0] = 0x70;
         // A claimed length of 200 does not carry past the sense buffer: only byte 0, the one the
         // handler wrote, is expected to be nonzero.
         io.sb_len_wr = 200;
         return 0;
       },
       aspi::kStatusError,
       0,
       2,
       {0x70}},
      {"target not connected",
       [](sg_io_hdr_t& io) {
         io.host_status = 0x01;
         return 0;
       },
       aspi::kStatusError,
       aspi::kAdapterSelectionTimeout,
       0,
       {}},
      {"request timed out in the driver",
       [](sg_io_hdr_t& io) {
         io.driver_status = 0x06;
         return 0;
       },
       aspi::kStatusError,
       aspi::kAdapterTimeout,
       0,
       {}},
      {"bus reset",
       [](sg_io_hdr_t& io) {
         io.host_status = 0x08;
         return 0;
       },
       aspi::kStatusError,
       aspi::kAdapterBusReset,
       0,
       {}},
      {"node gone", [](sg_io_hdr_t&) { return ENODEV; }, aspi::kStatusError, aspi::kAdapterSelectionTimeout, 0, {}},
      {"request refused", [](sg_io_hdr_t&) { return EINVAL; }, aspi::kStatusError, aspi::kAdapterPhaseError, 0, {}},
  };
  // adapters[1] is host 4, whose target 0 is sg0; the block names adapter 2, matching the
  // numbering PassThrough uses.
  auto adapters = aspi::SgAdapter::Discover(system_);
  for (const auto& c : cases) {
    system_->sgIo = c.answer;
    auto block = ExecuteBlock(2, 0, aspi::kFlagDataIn, {0x28, 0, 0, 0, 0, 0, 0, 0, 4, 0}, 4);
    std::vector<std::uint8_t> data(4, 0);
    adapters[1]->Execute(block, platform::DataDirection::FromDevice, data);
    EXPECT_EQ(block[1], c.status) << c.what;
    EXPECT_EQ(block[22], c.adapterStatus) << c.what;
    EXPECT_EQ(block[23], c.targetStatus) << c.what;
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(block[64 + i], i < c.sense.size() ? c.sense[i] : 0) << c.what << " sense byte " << i;
    }
  }
}

// Rescan on the host 4 adapter opens the new sg4 as target 1. Three descriptors stay open: one for
// host 0 and two for host 4.
TEST_F(AspiSgAdapterTest, RescanReopensTheNodesOfItsOwnHost) {
  auto adapters = aspi::SgAdapter::Discover(system_);
  system_->nodes["/dev/sg4"] = {4, 0, 1, 0};  // a second device appears on host 4
  adapters[1]->Rescan();
  EXPECT_EQ(system_->openDescriptors.size(), 3u) << "host 0 keeps one node, host 4 now has two";
  auto block = ExecuteBlock(2, 1, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  adapters[1]->Execute(block, platform::DataDirection::None, {});
  EXPECT_EQ(block[1], aspi::kStatusDone);
  EXPECT_EQ(system_->lastPath, "/dev/sg4");
}
