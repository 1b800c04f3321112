/*
 * Reads DumpSize bytes of scanner memory at a typed hexadecimal address and shows them as a
 * listing in a resizable window. OnInitDialog loads the stored size and address, then loads once.
 * OnDestroy saves both. Load empties the listing for an unparsable address and shows the error
 * text when the read fails. It stores the address only after a successful read. OnSize changes the
 * listing by however much the client area changed since the previous resize.
 */
#include "diagnostics/CDumpDialog.h"

#include "base/CMsgBuffer.h"
#include "diagnostics/CDumpSaveDlg.h"
#include "kit/Fonts.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/HexText.h"
#include "scanner/MemoryListing.h"

namespace {

constexpr const char* kCaption = "Memory Dump";
// One memory command carries at most a 24-bit length.
constexpr std::int64_t kLargestDump = 0xFFFFFF;

}  // namespace

CDumpDialog::CDumpDialog(CScanner& scanner, QWidget* owner)
    : kit::Dialog(kCaption, {350, 220}, owner, kit::kResizable), scanner_(scanner) {
  AddStatic(kit::kNoId, "&Address :", {7, 9, 34, 8});
  AddEdit(kAddress, {42, 7, 56, 12}, kit::kRight);
  AddStatic(kit::kNoId, "h", {100, 9, 8, 8});
  AddButton(kLoad, "&Load", {114, 6, 50, 14}, kit::kDefault);
  AddButton(kSave, "&Save", {168, 6, 50, 14});
  AddButton(kClose, "&Close", {293, 6, 50, 14});
  AddEdit(kListing, {7, 25, 336, 188}, kit::kMultiLine | kit::kReadOnly | kit::kHScroll | kit::kVScroll);
}

std::size_t CDumpDialog::DumpSize() const {
  const std::int64_t size = dumpSize_.Get();
  // The stored size is used only if it is between 1 and 0xFFFFFF. For example, 0 or 0x1000000
  // falls back to kDefaultDumpSize.
  return static_cast<std::size_t>(size >= 1 && size <= kLargestDump ? size : kDefaultDumpSize);
}

void CDumpDialog::OnInitDialog() {
  LoadLong(dumpSize_, kSection, "Dump Memory Size", kDefaultDumpSize);
  SetText(kAddress, LoadString(startAddress_, kSection, "Start Address", ""));
  // The baseline for the resize deltas. Until it is set it is invalid, so resize events that come
  // earlier are ignored.
  clientSize_ = size();
  SetControlFont(kListing, kit::MakeFont("FixedSys", 14));
  Load();
}

void CDumpDialog::OnCommand(int id, kit::Notify code) {
  if (code != kit::Notify::Clicked) {
    return;
  }
  switch (id) {
    case kLoad:
      Load();
      return;
    case kSave: {
      CDumpSaveDlg save(scanner_, this);
      save.DoModal();
      return;
    }
    case kClose:
      EndDialog(kit::IDCANCEL);
      return;
    default:
      kit::Dialog::OnCommand(id, code);
  }
}

void CDumpDialog::Load() {
  const std::string text = GetText(kAddress);
  const auto address = hextext::ParseHex(text, hextext::HexRule::kPrefixSuffix);
  if (!address) {
    SetText(kListing, "");
    return;
  }
  CMsgBuffer bytes(DumpSize());
  try {
    scanner_.ReadMemory(*address, bytes);
  } catch (const CCmdError& error) {
    // Never leave another address's bytes under this one.
    SetText(kListing, error.GetErrorText());
    return;
  }
  SetText(kListing, BuildMemoryListing(bytes.Bytes()));
  // The address text is stored exactly as typed, and only after a successful read.
  startAddress_.Set(text);
}

void CDumpDialog::OnSize(const QSize& client) {
  if (!clientSize_.isValid() || !HasControl(kListing)) {
    return;
  }
  QRect listing = ControlRect(kListing);
  // For example, a listing 300 wide in a client area that grows from 400 to 450 becomes 350.
  // Shrinking never takes it below 0.
  listing.setWidth(std::max(0, listing.width() + client.width() - clientSize_.width()));
  listing.setHeight(std::max(0, listing.height() + client.height() - clientSize_.height()));
  MoveControl(kListing, listing);
  // The new size becomes the baseline, so the next event adds only its own change.
  clientSize_ = client;
}

void CDumpDialog::OnDestroy() {
  SaveLong(dumpSize_);
  SaveString(startAddress_);
}
