// Commands that find, identify and restart the scanner.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "base/Localisation.h"
#include "cli/CliContext.h"
#include "cli/CliErrors.h"
#include "cli/CliFormat.h"
#include "cli/CommandSet.h"
#include "link/CSTIIF.h"
#include "link/CScsi.h"
#include "platform/Event.h"
#include "platform/aspi/Layer.h"
#include "platform/sti/Library.h"

namespace {

// Trims only spaces, not tabs. Example: "  ab  " gives first 2 and last 3, so substr(2, 2) is
// "ab"; a text that is all spaces gives "".
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Each device line shows the candidate name built from CSTIIF::kCandidatePrefix and the device's
// local name.
void ListStillImageDevices(std::ostream& out) {
  const auto library = platform::sti::Library::Load();
  std::unique_ptr<platform::sti::StillImage> root;
  // A missing library and a failed CreateInstance give the same message.
  if (!library || platform::sti::Failed(library->CreateInstance(platform::sti::kStiVersion, root))) {
    out << "sti: service not available\n";
    return;
  }
  std::vector<platform::sti::DeviceInformation> devices;
  // A failed listing and an empty one are both reported as "no devices".
  if (platform::sti::Failed(root->GetDeviceList(platform::sti::kDeviceTypeAll, 0, devices)) || devices.empty()) {
    out << "sti: no devices\n";
    return;
  }
  for (const auto& device : devices) {
    out << "sti: \"" << device.localName << "\" internal=" << device.internalName << " candidate=\""
        << CSTIIF::kCandidatePrefix << device.localName << "\"\n";
  }
}

// The standard INQUIRY text (bytes 8..35) of one pass-through target, or
// nothing when the target does not answer.
std::optional<std::string> InquireTarget(platform::aspi::Layer& layer, int adapter, int target) {
  namespace aspi = platform::aspi;
  // The request block starts zero-filled, so fields that are not set here are zero.
  aspi::RequestBlock request{};
  request[aspi::block::kCommand] = aspi::kCommandExecute;
  request[aspi::block::kAdapter] = static_cast<std::uint8_t>(adapter);
  request[aspi::block::kFlags] = aspi::kFlagDataIn | aspi::kFlagEventNotify;
  request[aspi::block::kTarget] = static_cast<std::uint8_t>(target);
  request[aspi::block::kSenseLength] = CScsi::kSenseLength;
  request[aspi::block::kCdbLength] = 6;
  // Opcode 0x12 is SCSI INQUIRY; byte 4 is the allocation length, matching the size of the answer
  // buffer.
  const std::uint8_t cdb[] = {0x12, 0x00, 0x00, 0x00, CScsi::kInquiryLength, 0x00};
  std::copy(std::begin(cdb), std::end(cdb), request.begin() + aspi::block::kCdb);
  std::vector<std::uint8_t> answer(CScsi::kInquiryLength, 0);
  aspi::SetDataLength(request, static_cast<std::uint32_t>(answer.size()));

  // Waits only when the layer reports the command pending; a finished call has already filled the
  // request status.
  platform::Event completion(platform::Event::Mode::ManualReset);
  if (layer.SendCommand(request, answer, &completion) == aspi::kStatusPending) {
    completion.Wait();
  }
  // Both the request status and the adapter status must be good, or the target counts as absent.
  if (request[aspi::block::kStatus] != aspi::kStatusDone || request[aspi::block::kAdapterStatus] != aspi::kAdapterOk) {
    return std::nullopt;
  }
  // The answer buffer starts zeroed, so a short reply ends the text at the first NUL.
  std::string text(answer.begin() + CScsi::kInquiryTextOffset, answer.end());
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  return text;
}

void ListPassThroughDevices(std::ostream& out) {
  const auto layer = platform::aspi::Layer::Load();
  // The code reads bits 8..15 of the support word as a status and the low byte as the adapter
  // count. A missing layer yields 0, which fails the status test.
  const std::uint32_t support = layer ? layer->GetSupportInfo() : 0;
  if (!layer || ((support >> 8) & 0xFF) != platform::aspi::kStatusDone) {
    out << "aspi: no adapters\n";
    return;
  }
  // The adapter count is capped at CScsi::kWalkIds, the same bound used for targets per adapter.
  const int adapters = std::min<int>(static_cast<int>(support & 0xFF), CScsi::kWalkIds);
  bool any = false;
  for (int adapter = 0; adapter < adapters; ++adapter) {
    for (int target = 0; target < CScsi::kWalkIds; ++target) {
      if (const auto text = InquireTarget(*layer, adapter, target)) {
        out << "aspi: " << adapter << ':' << target << " \"" << *text << "\" candidate=\"" << CScsi::kCandidatePrefix
            << Trim(*text) << "\"\n";
        any = true;
      }
    }
  }
  if (!any) {
    out << "aspi: no devices\n";
  }
}

// The getters are read while both resolutions hold the requested value, and the saved values are
// restored afterwards so later commands see the scanner as before.
void PrintMaximumSize(std::ostream& out, CScannerLumo& scanner, std::uint16_t resolution) {
  const auto savedX = scanner.xResolution;
  const auto savedY = scanner.yResolution;
  scanner.xResolution = resolution;
  scanner.yResolution = resolution;
  out << "max-size-" << resolution << "dpi: " << scanner.GetMaxWidth() << " x " << scanner.GetMaxLength()
      << " (base rule width " << scanner.GetBaseMaxWidth() << ")\n";
  scanner.xResolution = savedX;
  scanner.yResolution = savedY;
}

int Identify(CliContext& context) {
  CScannerLumo& scanner = context.Scanner();
  if (!scanner.GetIdentificationError().empty()) {
    throw CliFailure(LocText("The scanner answered no identification command:") + " " +
                     scanner.GetIdentificationError());
  }
  auto& out = std::cout;
  const std::string& identity = scanner.GetInquiryIdentity();
  // Returns "" when the identity is no longer than `at`; substr clamps an oversized length.
  // Example: a 20-byte identity gives a full vendor field and a product field of bytes 8..19.
  const auto field = [&identity](std::size_t at, std::size_t size) {
    return identity.size() > at ? Trim(std::string_view(identity).substr(at, size)) : std::string();
  };
  out << "device: " << scanner.GetOpenedDeviceName() << '\n';
  out << "transport: " << (scanner.UsesSti() ? "STI" : "ASPI") << '\n';
  out << "identity: \"" << identity << "\"\n";
  out << "vendor: " << field(0, 8) << '\n';
  out << "product: " << field(8, 16) << '\n';
  out << "revision: " << scanner.GetFirmwareRevision() << '\n';
  out << "boot-mode: " << (scanner.IsBootMode() ? "yes" : "no") << '\n';
  out << "part-number: " << scanner.GetPartNumber() << '\n';
  // Zero base resolutions end the report early, with exit OK, before the size lines that depend on
  // them.
  if (scanner.baseXResolution == 0 || scanner.baseYResolution == 0) {
    out << "base-resolution: unknown\n";
    return kExitOk;
  }
  out << "base-resolution: " << scanner.baseXResolution << " x " << scanner.baseYResolution << " dpi\n";
  out << "max-area-dots: " << scanner.maxWidthDots << " x " << scanner.maxLengthDots << '\n';
  // Example: the 300 line is printed first, then the 600 line, and the resolutions are put back
  // after each.
  PrintMaximumSize(out, scanner, 300);
  PrintMaximumSize(out, scanner, 600);
  return kExitOk;
}

int Inquiry(CliContext& context, bool vendorPage, int length) {
  CScannerLumo& scanner = context.Scanner();
  // CLI11 limits --length to 1..255, and the default is 36 or 30, so the narrowing cast keeps the
  // value.
  const auto allocation = static_cast<std::uint8_t>(length);
  const CMsgBuffer answer = vendorPage ? scanner.InquiryVendorPage(allocation) : scanner.Inquiry(allocation);
  cli::HexDump(std::cout, answer.Bytes(), 0);
  // The vendor, product and revision fields end at byte 36, so shorter answers print only the
  // dump.
  if (!vendorPage && answer.Size() >= 36) {
    std::cout << "vendor: " << Trim(answer.GetText(8, 8)) << '\n';
    std::cout << "product: " << Trim(answer.GetText(16, 16)) << '\n';
    std::cout << "revision: " << Trim(answer.GetText(32, 4)) << '\n';
  }
  // The last byte read is 29 (capability), so 30 bytes are required.
  if (vendorPage && answer.Size() >= 30) {
    std::cout << "base-resolution: " << answer.GetU16(5) << " x " << answer.GetU16(7) << " dpi\n";
    std::cout << "max-area-dots: " << answer.GetU32(20) << " x " << answer.GetU32(24) << '\n';
    std::cout << "capability: 0x" << cli::HexString(answer.Bytes().subspan(29, 1)) << '\n';
  }
  return kExitOk;
}

// With --no-wait the connection is dropped straight after the restart command. Otherwise Reconnect
// returns the reopened scanner, which is the one queried below.
int Restart(CliContext& context, bool bootProgram, bool wait) {
  CScannerLumo& scanner = context.Scanner();
  if (bootProgram) {
    scanner.EnterBootMode();
  } else {
    scanner.Reselect();
  }
  if (!wait) {
    context.Disconnect();
    std::cout << (bootProgram ? "boot-mode" : "reselect") << ": restarting\n";
    return kExitOk;
  }
  CScannerLumo& back = context.Reconnect();
  std::cout << (bootProgram ? "boot-mode" : "reselect") << ": scanner back\n";
  std::cout << "revision: " << back.GetFirmwareRevision() << '\n';
  std::cout << "boot-mode: " << (back.IsBootMode() ? "yes" : "no") << '\n';
  return kExitOk;
}

void RegisterDeviceCommands(CommandSet& commands) {
  CliContext& context = commands.Context();

  commands.Add("devices", "List what the still-image and pass-through services see", [] {
    ListStillImageDevices(std::cout);
    ListPassThroughDevices(std::cout);
    return kExitOk;
  });

  commands.Add("identify",
               "Open the scanner and show its identity, revision, boot mode, part number, base resolutions and "
               "maximum sizes",
               [&context] { return Identify(context); });

  // Both are shared with the callback, so the values CLI11 parses stay alive for it.
  auto vendorPage = std::make_shared<bool>(false);
  auto length = std::make_shared<int>(0);
  auto* inquiry = commands.Add("inquiry", "Send INQUIRY and dump the answer", [&context, vendorPage, length] {
    // A --length of 0 (not given) becomes 36 for standard data or 30 for the vendor page.
    const int bytes = *length != 0 ? *length : (*vendorPage ? 30 : 36);
    return Inquiry(context, *vendorPage, bytes);
  });
  inquiry->add_flag("--vpd", *vendorPage, "The vendor page F0h instead of the standard data");
  inquiry->add_option("--length", *length, "Allocation length (default 36, or 30 for the vendor page)")
      ->check(CLI::Range(1, 255));

  commands.Add("tur", "Send TEST UNIT READY", [&context] {
    context.Scanner().TestUnitReady();
    std::cout << "ready\n";
    return kExitOk;
  });

  // One flag storage serves both the reselect and the boot-mode commands.
  auto noWait = std::make_shared<bool>(false);
  auto* reselect = commands.Add("reselect", "Restart the scanner's program and open it again when it is back",
                                [&context, noWait] { return Restart(context, false, !*noWait); });
  reselect->add_flag("--no-wait", *noWait, "Do not wait for the scanner to come back");
  auto* boot = commands.Add("boot-mode", "Restart the scanner into its boot program and open it again",
                            [&context, noWait] { return Restart(context, true, !*noWait); });
  boot->add_flag("--no-wait", *noWait, "Do not wait for the scanner to come back");
}

const CommandGroup kDeviceCommands(10, RegisterDeviceCommands);

}  // namespace
