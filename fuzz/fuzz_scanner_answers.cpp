// Everything a scanner answers comes from outside: identification (INQUIRY
// and its vendor page F0h), sense data, service pages, module versions and
// the diagnostic result. A device on the bus answers every command from the
// fuzzer's bytes and the scanner object opens, identifies and questions it
// as the tool does; whatever it answers ends in a value or a CCmdError with
// a text, never in a crash or another exception.
//
// Input: one record per command, in order: a kind byte (low two bits:
// 0 good, 1 check condition with the record's bytes as sense data, 2 good
// but claiming the record's length as transferred, 3 no device), a length
// byte and that many bytes. When the input runs out, commands succeed with
// no data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/CCmdError.h"
#include "link/HardwareErrorRefinement.h"
#include "platform/DeviceBus.h"
#include "platform/ScsiDevice.h"
#include "scanner/CScanner.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

class ScriptedDevice : public platform::ScsiDevice {
 public:
  explicit ScriptedDevice(std::span<const std::uint8_t> script) : script_(script) {}

  std::string InternalName() const override { return "fuzz:answers"; }
  std::string FriendlyName() const override { return "VEXOR MX-5270A USB"; }

  platform::ScsiAnswer Execute(std::span<const std::uint8_t>, platform::DataDirection,
                               std::span<std::uint8_t> data) override {
    platform::ScsiAnswer answer;
    if (at_ >= script_.size()) {
      return answer;
    }
    const std::uint8_t kind = script_[at_++] & 0x03;
    const std::size_t length = at_ < script_.size() ? script_[at_++] : 0;
    const auto bytes = script_.subspan(at_, std::min(length, script_.size() - at_));
    at_ += bytes.size();
    switch (kind) {
      case 0:
      case 2:
        std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
        answer.transferred = kind == 2 ? length : std::min(bytes.size(), data.size());
        break;
      case 1:
        answer.status = platform::ScsiAnswer::Status::CheckCondition;
        answer.sense.assign(bytes.begin(), bytes.end());
        break;
      default:
        answer.status = platform::ScsiAnswer::Status::NoDevice;
        break;
    }
    return answer;
  }

 private:
  std::span<const std::uint8_t> script_;
  std::size_t at_ = 0;
};

void Explain(const CCmdError& error) {
  const std::string text = error.GetErrorText();
  Require(!text.empty());
  HardwareErrorDetail(error.Information());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto device = std::make_shared<ScriptedDevice>(std::span<const std::uint8_t>(data, size));
  auto& bus = platform::DeviceBus::Instance();
  bus.Attach(device);
  {
    CScanner scanner;
    scanner.AddDeviceName("STI\\VEXOR MX-5270A USB");
    if (scanner.Connect(0) != 0) {
      Require(scanner.GetInquiryIdentity().size() <= 28);
      Require(scanner.GetFirmwareRevision().size() <= 4);
      scanner.GetPartNumber();
      try {
        for (std::uint16_t index = 0; index < 4; ++index) {
          std::string name;
          std::string version;
          if (!scanner.GetModuleVersion(index, name, version)) {
            break;
          }
        }
        scanner.GetSerialNumber();
        scanner.ReadServiceData2();
        scanner.ReadDiagnosticResult();
        scanner.TestUnitReady();
      } catch (const CCmdError& error) {
        Explain(error);
      }
      scanner.Close();
    }
  }
  bus.Detach("fuzz:answers");
  return 0;
}
