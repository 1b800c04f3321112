/*
 * Saves and loads the virtual scanner's state as a binary file: a magic, a version and body
 * length, a body of tagged sections, and a checksum of the body. Serialize saves only the flash
 * blocks that differ from the model's factory image and leaves out optional sections that would
 * hold nothing. Parse checks the header, total length and checksum before reading the sections,
 * then rebuilds the flash from the factory image with the saved blocks and stuck bits laid over
 * it. The file helpers check type and size before reading, write atomically, remove leftover
 * temporaries and derive a scanner name from the path.
 */
#include "sim/StateFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/AtomicFile.h"
#include "sim/imaging/ImagingModel.h"

namespace sim {
namespace {

// Parse rejects anything that does not begin with these 8 bytes, and RemoveStaleTemporaries uses
// them to recognise its own leftovers.
constexpr char kMagic[8] = {'L', 'U', 'M', 'O', 'S', 'I', 'M', '\n'};
// Parse accepts only this exact version.
constexpr std::uint32_t kVersion = 1;

// Each section is its tag byte, a 32-bit body length and the body; the values are stored in files,
// so renumbering one makes saved files misread.
enum Tag : std::uint8_t {
  kModelTag = 1,
  kFlashBlockTag = 2,
  kServiceTag = 3,
  kCalibrationTag = 4,
  kSituationTag = 5,
  kStuckBitsTag = 6,
  kProgramTag = 7,
  kSituationExtraTag = 8,  // written only when it holds something
  kImagingFaultsTag = 9,   // written only when a sensor fault is armed
  kPaperLayoutTag = 10,    // written only when a stuck pair or a sheet at the scan line is there
};

// An erased block is saved as its kind alone, without bytes; Parse fills it with 0xFF.
enum BlockKind : std::uint8_t { kErasedBlock = 0, kRawBlock = 1 };

std::uint32_t Crc32(std::string_view bytes) {
  // The 256-entry table is built once on first call; each byte then costs one lookup instead of
  // eight shift steps.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      t[i] = c;
    }
    return t;
  }();
  // The all-ones start and final inversion are part of the stored format; changing either makes
  // every saved file fail its checksum.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

// Appends big-endian integers and raw bytes to a string; each section is built in its own Writer
// and then framed into the parent by Section.
class Writer {
 public:
  void U8(std::uint8_t v) { text_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v >> 8));
    U8(static_cast<std::uint8_t>(v));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v >> 16));
    U16(static_cast<std::uint16_t>(v));
  }
  void Bytes(std::span<const std::uint8_t> bytes) {
    text_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Sections carry their tag and length so that a reader can check them.
  void Section(std::uint8_t tag, const Writer& body) {
    U8(tag);
    // The length covers the body alone, not the 5 bytes of tag and length.
    U32(static_cast<std::uint32_t>(body.text_.size()));
    text_ += body.text_;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Reads big-endian values through a cursor over a view it does not own, so the viewed bytes must
// outlive the Reader; every problem throws StateFileError naming the origin.
class Reader {
 public:
  Reader(std::string_view bytes, const std::string& origin) : bytes_(bytes), origin_(origin) {}
  [[noreturn]] void Fail(const std::string& why) const {
    throw StateFileError("virtual scanner state file " + origin_ + ": " + why);
  }
  void Need(std::size_t n) const {
    // Written as a subtraction so a huge n cannot overflow; at_ never passes the size because each
    // read calls Need first.
    if (bytes_.size() - at_ < n) {
      Fail("it ends too early (damaged or cut off)");
    }
  }
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint16_t U16() {
    const std::uint16_t high = U8();
    // The high byte is read in its own statement because the operands of | are unsequenced, which
    // would leave the byte order undefined.
    return static_cast<std::uint16_t>((high << 8) | U8());
  }
  std::uint32_t U32() {
    const std::uint32_t high = U16();
    return (high << 16) | U16();
  }
  void Bytes(std::span<std::uint8_t> out) {
    Need(out.size());
    std::memcpy(out.data(), bytes_.data() + at_, out.size());
    at_ += out.size();
  }
  bool AtEnd() const { return at_ == bytes_.size(); }
  std::size_t Position() const { return at_; }

 private:
  std::string_view bytes_;
  std::string origin_;
  std::size_t at_ = 0;
};

// Each optional field is a presence byte followed by its value or 0, so every record is a fixed 21
// bytes.
void WriteFault(Writer& w, const Fault& fault) {
  w.U8(static_cast<std::uint8_t>(fault.kind));
  w.U8(fault.match.opcode.has_value());
  w.U8(fault.match.opcode.value_or(0));
  w.U8(fault.match.subcode.has_value());
  w.U8(fault.match.subcode.value_or(0));
  w.U8(fault.sense.key);
  w.U8(fault.sense.asc);
  w.U8(fault.sense.ascq);
  w.U32(fault.diagnosticCode);
  w.U32(static_cast<std::uint32_t>(fault.keepBytes));
  w.U8(fault.reportIncorrectLength);
  // Saved as the 32-bit pattern; ReadFault casts it back to a signed value, so a negative count
  // round-trips.
  w.U32(static_cast<std::uint32_t>(fault.remaining));
}

Fault ReadFault(Reader& r) {
  Fault fault;
  const std::uint8_t kind = r.U8();
  // The check treats ShortRead as the highest kind, so a new kind placed after it needs this bound
  // changed.
  if (kind > static_cast<std::uint8_t>(Fault::Kind::ShortRead)) {
    r.Fail("unknown fault kind");
  }
  fault.kind = static_cast<Fault::Kind>(kind);
  const bool hasOpcode = r.U8() != 0;
  const std::uint8_t opcode = r.U8();
  const bool hasSubcode = r.U8() != 0;
  const std::uint8_t subcode = r.U8();
  if (hasOpcode) {
    fault.match.opcode = opcode;
  }
  if (hasSubcode) {
    fault.match.subcode = subcode;
  }
  fault.sense.key = r.U8();
  fault.sense.asc = r.U8();
  fault.sense.ascq = r.U8();
  fault.diagnosticCode = r.U32();
  fault.keepBytes = r.U32();
  fault.reportIncorrectLength = r.U8() != 0;
  fault.remaining = static_cast<std::int32_t>(r.U32());
  return fault;
}

// The section has no inner tags, so this order must match ReadCalibration field for field; only
// the size check in Parse catches a mismatch.
void WriteCalibration(Writer& w, const Calibration& c) {
  for (auto value : c.config) {
    w.U16(value);
  }
  w.U8(c.dfdCalValue);
  w.Bytes(c.dfdData);
  for (const auto& pair : c.resist) {
    w.U16(pair[0]);
    w.U16(pair[1]);
  }
  w.U16(c.feedSensorValue);
  w.U16(c.documentSensorValue);
  w.Bytes(c.lightAdjustment);
}

void ReadCalibration(Reader& r, Calibration& c) {
  for (auto& value : c.config) {
    value = r.U16();
  }
  c.dfdCalValue = r.U8();
  r.Bytes(c.dfdData);
  for (auto& pair : c.resist) {
    pair[0] = r.U16();
    pair[1] = r.U16();
  }
  c.feedSensorValue = r.U16();
  c.documentSensorValue = r.U16();
  r.Bytes(c.lightAdjustment);
}

void WriteSituation(Writer& w, const Situation& s) {
  w.U32(s.sheetsInFeeder);
  w.U8(s.feederMedia);
  // Seven flags share one byte; bit 7 stays clear and ReadSituation rejects a file that sets it.
  const std::uint8_t flags =
      static_cast<std::uint8_t>((s.coverOpen ? 0x01 : 0) | (s.imprinterCoverOpen ? 0x02 : 0) |
                                (s.unplugged ? 0x04 : 0) | (s.imprinterInstalled ? 0x08 : 0) |
                                (s.jamNextSheet ? 0x10 : 0) | (s.jammedSheet ? 0x20 : 0) | (s.whitePlate ? 0x40 : 0));
  w.U8(flags);
  w.U32(s.heldKeys);
  w.U16(static_cast<std::uint16_t>(s.faults.size()));
  for (const auto& fault : s.faults) {
    WriteFault(w, fault);
  }
}

void ReadSituation(Reader& r, Situation& s) {
  s.sheetsInFeeder = r.U32();
  s.feederMedia = r.U8();
  // The check treats RegistrationChart as the last paper kind.
  if (s.feederMedia > static_cast<std::uint8_t>(Media::RegistrationChart)) {
    r.Fail("unknown paper kind");
  }
  const std::uint8_t flags = r.U8();
  if ((flags & ~0x7F) != 0) {
    r.Fail("unknown situation flags");
  }
  s.coverOpen = flags & 0x01;
  s.imprinterCoverOpen = flags & 0x02;
  s.unplugged = flags & 0x04;
  s.imprinterInstalled = flags & 0x08;
  s.jamNextSheet = flags & 0x10;
  s.jammedSheet = flags & 0x20;
  s.whitePlate = flags & 0x40;
  s.heldKeys = r.U32();
  const std::uint16_t faults = r.U16();
  // Cleared first so the faults read replace any already in s instead of adding to them.
  s.faults.clear();
  for (std::uint16_t i = 0; i < faults; ++i) {
    s.faults.push_back(ReadFault(r));
  }
}

// What the situation section could not hold when it was laid down: the 16 V
// supply switch and how many commands each fault still lets through. Files
// without it read as supply on and faults that strike at once.
bool NeedsSituationExtra(const Situation& s) {
  // True only when the section would differ from the defaults a reader assumes without it, so
  // ordinary situations write no extra section.
  return s.imprinterSupplyOff ||
         std::any_of(s.faults.begin(), s.faults.end(), [](const Fault& f) { return f.passBefore != 0; });
}

void WriteSituationExtra(Writer& w, const Situation& s) {
  w.U8(s.imprinterSupplyOff ? 1 : 0);
  // The count is repeated so the reader can check that the delays line up one to one with the
  // faults read before.
  w.U16(static_cast<std::uint16_t>(s.faults.size()));
  for (const auto& fault : s.faults) {
    w.U32(static_cast<std::uint32_t>(fault.passBefore));
  }
}

void ReadSituationExtra(Reader& r, Situation& s) {
  const std::uint8_t flags = r.U8();
  if ((flags & ~0x01) != 0) {
    r.Fail("unknown situation flags");
  }
  s.imprinterSupplyOff = (flags & 0x01) != 0;
  // Depends on the situation section having been read already; Parse refuses this section before
  // it.
  if (r.U16() != s.faults.size()) {
    r.Fail("the fault delays do not match the faults");
  }
  for (auto& fault : s.faults) {
    const std::uint32_t pass = r.U32();
    // Kept within the positive int range before the cast to int.
    if (pass > 0x7FFFFFFF) {
      r.Fail("bad fault delay");
    }
    fault.passBefore = static_cast<int>(pass);
  }
}

// The imaging faults: one byte of flags per side (bits 0..2 dead red, green,
// blue LED, bit 3 disconnected, bit 4 glass covered), the stuck status
// bits, the noisy ultrasonic sensor and the dark excess of each side in
// hundredths of an input unit. Files without the section have none.
constexpr std::uint8_t kSideFlagsMask = 0x1F;
// Written values are clamped to this and read values above it are refused; the largest stored
// value is 4095 * 100 = 409500 hundredths.
constexpr double kDarkExcessMax = 4095.0;

void WriteImagingFaults(Writer& w, const Faults& f) {
  for (std::size_t side = 0; side < 2; ++side) {
    std::uint8_t flags = 0;
    for (std::size_t colour = 0; colour < 3; ++colour) {
      flags |= f.deadLed[side][colour] ? static_cast<std::uint8_t>(1u << colour) : 0;
    }
    flags |= f.sensorDisconnected[side] ? 0x08 : 0;
    flags |= f.glassCovered[side] ? 0x10 : 0;
    w.U8(flags);
  }
  w.U32(f.stuckOnBits);
  w.U32(f.stuckOffBits);
  w.U8(f.noisyUltrasonic ? 1 : 0);
  for (const float excess : f.darkExcess) {
    // Stored as whole hundredths: 1.234 becomes 123 and a negative excess becomes 0, so a round
    // trip gives the value rounded to 0.01.
    w.U32(static_cast<std::uint32_t>(std::lround(std::clamp<double>(excess, 0.0, kDarkExcessMax) * 100.0)));
  }
}

void ReadImagingFaults(Reader& r, Faults& f) {
  for (std::size_t side = 0; side < 2; ++side) {
    const std::uint8_t flags = r.U8();
    if ((flags & ~kSideFlagsMask) != 0) {
      r.Fail("unknown sensor fault flags");
    }
    for (std::size_t colour = 0; colour < 3; ++colour) {
      f.deadLed[side][colour] = (flags & (1u << colour)) != 0;
    }
    f.sensorDisconnected[side] = (flags & 0x08) != 0;
    f.glassCovered[side] = (flags & 0x10) != 0;
  }
  f.stuckOnBits = r.U32();
  f.stuckOffBits = r.U32();
  const std::uint8_t noisy = r.U8();
  if (noisy > 1) {
    r.Fail("bad ultrasonic fault flag");
  }
  f.noisyUltrasonic = noisy != 0;
  for (float& excess : f.darkExcess) {
    const std::uint32_t hundredths = r.U32();
    if (hundredths > kDarkExcessMax * 100.0) {
      r.Fail("dark excess out of range");
    }
    excess = static_cast<float>(hundredths / 100.0);
  }
}

// Paper the situation section cannot describe: the positions of stuck pairs
// in the feeder and the sheet lying across the scan line. Positions are
// written in order, each once, and only for sheets the feeder holds (a merge
// of two programs' counts may leave one beyond the end).
std::vector<std::uint32_t> DoubledPositions(const Situation& s) {
  // Filtered first, then sorted and made unique: positions 5, 2, 5, 9 with 6 sheets in the feeder
  // give 2, 5.
  std::vector<std::uint32_t> positions;
  for (const std::uint32_t position : s.doubledInFeeder) {
    if (position < s.sheetsInFeeder) {
      positions.push_back(position);
    }
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

bool NeedsPaperLayout(const Situation& s) {
  // Positions that all lie beyond the feeder count as no stuck pairs, so they write no section.
  return s.sheetsAtScanLine != 0 || !DoubledPositions(s).empty();
}

void WritePaperLayout(Writer& w, const Situation& s) {
  w.U8(s.sheetsAtScanLine);
  w.U8(s.scanLineMedia);
  const std::vector<std::uint32_t> positions = DoubledPositions(s);
  w.U32(static_cast<std::uint32_t>(positions.size()));
  for (const std::uint32_t position : positions) {
    w.U32(position);
  }
}

// size is the section length from Parse: 1 byte of sheet count, 1 of media, 4 of position count
// and 4 per position, so 3 positions need 18.
void ReadPaperLayout(Reader& r, std::uint32_t size, Situation& s) {
  s.sheetsAtScanLine = r.U8();
  if (s.sheetsAtScanLine > 2) {
    r.Fail("bad sheet count at the scan line");
  }
  s.scanLineMedia = r.U8();
  if (s.scanLineMedia > static_cast<std::uint8_t>(Media::RegistrationChart)) {
    r.Fail("unknown paper kind at the scan line");
  }
  const std::uint32_t count = r.U32();
  // Computed in 64 bits so a huge count cannot wrap around to a matching size.
  if (size != 6 + std::uint64_t{count} * 4) {
    r.Fail("paper layout record of the wrong size");
  }
  s.doubledInFeeder.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t position = r.U32();
    // Positions must lie below the sheet count, read earlier from the situation section, and rise
    // strictly, exactly as DoubledPositions writes them.
    if (position >= s.sheetsInFeeder || (!s.doubledInFeeder.empty() && position <= s.doubledInFeeder.back())) {
      r.Fail("bad position of a stuck pair in the feeder");
    }
    s.doubledInFeeder.push_back(position);
  }
}

}  // namespace

// Both factory images are built once, on first call, and kept for the program's life; any model
// other than Mx5270A gets the Mx5290A image.
const FlashMemory& StateFile::FactoryFlash(Model model) {
  static const StoredState factory5270 = StoredState::Factory(Model::Mx5270A);
  static const StoredState factory5290 = StoredState::Factory(Model::Mx5290A);
  return model == Model::Mx5270A ? factory5270.flash : factory5290.flash;
}

// Sections are written in a fixed order, though Parse takes them in any order except that the
// situation must come before its extra and paper layout sections.
std::string StateFile::Serialize(const Contents& contents) {
  const auto& stored = contents.stored;
  Writer body;
  {
    Writer model;
    model.U8(static_cast<std::uint8_t>(stored.model));
    body.Section(kModelTag, model);
  }
  {
    Writer program;
    program.U8(static_cast<std::uint8_t>(contents.program));
    body.Section(kProgramTag, program);
  }
  const auto& factory = FactoryFlash(stored.model);
  // Only blocks that differ from the factory image of the same model are saved; Parse starts from
  // that same image, so an unchanged block needs no record.
  for (int i = 0; i < FlashMemory::kBlockCount; ++i) {
    const auto bytes = stored.flash.BlockBytes(i);
    const auto original = factory.BlockBytes(i);
    if (std::equal(bytes.begin(), bytes.end(), original.begin())) {
      continue;
    }
    Writer block;
    block.U8(static_cast<std::uint8_t>(i));
    if (stored.flash.IsErased(i)) {
      block.U8(kErasedBlock);
    } else {
      block.U8(kRawBlock);
      block.Bytes(bytes);
    }
    body.Section(kFlashBlockTag, block);
  }
  // Each stuck-bit entry is a 32-bit address and an 8-bit mask, 5 bytes, which Parse checks
  // against the count.
  if (!stored.flash.StuckBits().empty()) {
    Writer stuck;
    stuck.U32(static_cast<std::uint32_t>(stored.flash.StuckBits().size()));
    for (const auto& [address, mask] : stored.flash.StuckBits()) {
      stuck.U32(address);
      stuck.U8(mask);
    }
    body.Section(kStuckBitsTag, stuck);
  }
  {
    Writer service;
    service.Bytes(stored.service.counters);
    service.Bytes(stored.service.settings);
    body.Section(kServiceTag, service);
  }
  {
    Writer calibration;
    WriteCalibration(calibration, stored.calibration);
    body.Section(kCalibrationTag, calibration);
  }
  {
    Writer situation;
    WriteSituation(situation, contents.situation);
    body.Section(kSituationTag, situation);
  }
  if (NeedsSituationExtra(contents.situation)) {
    Writer extra;
    WriteSituationExtra(extra, contents.situation);
    body.Section(kSituationExtraTag, extra);
  }
  // A default Faults means no sensor fault is armed, the same state Parse leaves when the section
  // is absent.
  if (!(contents.situation.imagingFaults == Faults{})) {
    Writer imaging;
    WriteImagingFaults(imaging, contents.situation.imagingFaults);
    body.Section(kImagingFaultsTag, imaging);
  }
  if (NeedsPaperLayout(contents.situation)) {
    Writer paper;
    WritePaperLayout(paper, contents.situation);
    body.Section(kPaperLayoutTag, paper);
  }

  // The checksum covers only the body and is appended after it.
  Writer file;
  file.Bytes({reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic});
  file.U32(kVersion);
  file.U32(static_cast<std::uint32_t>(body.Text().size()));
  std::string text = file.Text() + body.Text();
  Writer crc;
  crc.U32(Crc32(body.Text()));
  return text + crc.Text();
}

// Header, total length and checksum are all checked before any section is read, so a damaged file
// throws StateFileError instead of yielding half-read contents.
StateFile::Contents StateFile::Parse(std::string_view bytes, const std::string& origin) {
  Reader header(bytes, origin);
  // Checked before reading through the Reader so a file shorter than the magic is reported as not
  // a state file rather than as cut off.
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    header.Fail("it is not a virtual scanner state file");
  }
  std::array<std::uint8_t, sizeof kMagic> magic{};
  header.Bytes(magic);
  const std::uint32_t version = header.U32();
  if (version != kVersion) {
    header.Fail("unsupported version " + std::to_string(version));
  }
  const std::uint32_t length = header.U32();
  const std::size_t bodyStart = header.Position();
  // The file must be exactly the 16 header bytes, the body and the 4 checksum bytes: a 100-byte
  // body needs 120 bytes, and extra trailing bytes are refused too.
  if (bytes.size() != bodyStart + length + 4) {
    header.Fail("its length does not match its header (damaged or cut off)");
  }
  const std::string_view body = bytes.substr(bodyStart, length);
  Reader trailer(bytes.substr(bodyStart + length), origin);
  if (trailer.U32() != Crc32(body)) {
    header.Fail("its checksum does not match (damaged)");
  }

  Reader r(body, origin);
  std::optional<Model> model;
  bool haveService = false;
  bool haveCalibration = false;
  bool haveSituation = false;
  Contents contents;
  // Blocks are only located inside the loop and copied after it, because the factory image they
  // overlay is known only once the model section has been read, wherever it stands.
  struct BlockRecord {
    int index;
    bool erased;
    std::size_t at;
  };
  std::vector<BlockRecord> blocks;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> stuck;
  while (!r.AtEnd()) {
    const std::uint8_t tag = r.U8();
    const std::uint32_t size = r.U32();
    // Need checks that the declared body fits before it is read, and the check after the switch
    // makes every section consume exactly its size.
    r.Need(size);
    const std::size_t start = r.Position();
    switch (tag) {
      case kModelTag: {
        const std::uint8_t value = r.U8();
        if (value > static_cast<std::uint8_t>(Model::Mx5290A)) {
          r.Fail("unknown scanner model");
        }
        model = static_cast<Model>(value);
        break;
      }
      case kProgramTag: {
        const std::uint8_t value = r.U8();
        if (value > static_cast<std::uint8_t>(Program::Boot)) {
          r.Fail("unknown program");
        }
        contents.program = static_cast<Program>(value);
        break;
      }
      case kFlashBlockTag: {
        const std::uint8_t index = r.U8();
        const std::uint8_t kind = r.U8();
        if (index >= FlashMemory::kBlockCount || kind > kRawBlock) {
          r.Fail("bad flash block record");
        }
        const auto blockSize = FlashMemory::BlockTable()[index].size;
        // An erased block record is just its 2 bytes of index and kind; a raw one adds exactly the
        // block size from the table.
        if (size != 2 + (kind == kRawBlock ? blockSize : 0)) {
          r.Fail("flash block record of the wrong size");
        }
        // start + 2 skips the index and kind bytes and points at the block's bytes within body.
        blocks.push_back({index, kind == kErasedBlock, start + 2});
        if (kind == kRawBlock) {
          // Skipped here; the bytes are copied straight from body after the loop.
          std::vector<std::uint8_t> skip(blockSize);
          r.Bytes(skip);
        }
        break;
      }
      case kStuckBitsTag: {
        const std::uint32_t count = r.U32();
        // Each entry is 5 bytes after the 4-byte count, so 2 entries need 14; computed in 64 bits
        // so the count cannot wrap.
        if (size != 4 + std::uint64_t{count} * 5) {
          r.Fail("stuck bit record of the wrong size");
        }
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t address = r.U32();
          const std::uint8_t mask = r.U8();
          if (!FlashMemory::Contains(address, 1)) {
            r.Fail("stuck bit outside the flash");
          }
          stuck.emplace_back(address, mask);
        }
        break;
      }
      case kServiceTag:
        r.Bytes(contents.stored.service.counters);
        r.Bytes(contents.stored.service.settings);
        haveService = true;
        break;
      case kCalibrationTag:
        ReadCalibration(r, contents.stored.calibration);
        haveCalibration = true;
        break;
      case kSituationTag:
        ReadSituation(r, contents.situation);
        haveSituation = true;
        break;
      case kSituationExtraTag:
        if (!haveSituation) {
          r.Fail("situation details before the situation");
        }
        ReadSituationExtra(r, contents.situation);
        break;
      case kImagingFaultsTag:
        ReadImagingFaults(r, contents.situation.imagingFaults);
        break;
      case kPaperLayoutTag:
        if (!haveSituation) {
          r.Fail("paper layout before the situation");
        }
        ReadPaperLayout(r, size, contents.situation);
        break;
      default:
        // An unknown tag fails the load rather than being skipped, so no section this code cannot
        // read is silently dropped by the next save.
        r.Fail("unknown section " + std::to_string(tag));
    }
    if (r.Position() != start + size) {
      r.Fail("section " + std::to_string(tag) + " has the wrong size");
    }
  }
  // Model, service, calibration and situation are required; the other sections default to empty.
  if (!model || !haveService || !haveCalibration || !haveSituation) {
    r.Fail("a required section is missing");
  }
  contents.stored.model = *model;
  contents.stored.flash = FactoryFlash(*model);
  for (const auto& block : blocks) {
    auto target = contents.stored.flash.BlockBytes(block.index);
    if (block.erased) {
      std::fill(target.begin(), target.end(), 0xFF);
    } else {
      // body views the caller's bytes, which outlive this call, and the record size was checked
      // against the block size in the loop.
      std::memcpy(target.data(), body.data() + block.at, target.size());
    }
  }
  for (const auto& [address, mask] : stuck) {
    contents.stored.flash.AddStuckBits(address, mask);
  }
  return contents;
}

// A missing file yields nullopt, which Load passes on; any other stat failure throws with the
// system message.
std::optional<std::string> StateFile::ReadBytes(const std::filesystem::path& path) {
  const auto fail = [&path](const std::string& why) -> StateFileError {
    return StateFileError("virtual scanner state file " + path.string() + ": " + why);
  };
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    throw fail(std::generic_category().message(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    // A FIFO or a device would block the read or never end.
    throw fail("it is not a regular file");
  }
  // The size comes from stat, so an oversized file is refused before any of it is read.
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileSize) {
    throw fail("it is too large to be a state file");
  }
  auto bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    throw fail("it cannot be read");
  }
  return bytes;
}

// Returns nullopt only when the file does not exist; every other problem throws StateFileError.
std::optional<StateFile::Contents> StateFile::Load(const std::filesystem::path& path) {
  const auto bytes = ReadBytes(path);
  if (!bytes) {
    return std::nullopt;
  }
  return Parse(*bytes, path.string());
}

void StateFile::Save(const std::filesystem::path& path, const Contents& contents) {
  SaveBytes(path, Serialize(contents));
}

void StateFile::SaveBytes(const std::filesystem::path& path, std::string_view bytes) {
  // errno is cleared first so a failure that sets none reads "write failed" instead of an old
  // error.
  errno = 0;
  if (!platform::WriteFileAtomically(path, bytes)) {
    const std::string why = errno != 0 ? std::generic_category().message(errno) : "write failed";
    throw StateFileError("virtual scanner state file " + path.string() + ": it cannot be written (" + why + ")");
  }
}

std::uint32_t StateFile::Checksum(std::string_view bytes) {
  return Crc32(bytes);
}

// Removes leftovers of interrupted atomic writes beside path: a regular file named path's
// filename, a dot and six letters or digits not all lower case, holding nothing or starting with
// the magic. For a state file "state.bin", "state.bin.x7Q2pz" qualifies.
void StateFile::RemoveStaleTemporaries(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".";
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code error;
  // The error_code overloads make an unreadable folder or entry end the scan instead of throwing.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The temporary of an atomic write: the name, a dot and six letters or digits.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    // Six random letters and digits: a name such as "backup" is a person's.
    const std::string_view suffix = std::string_view(name).substr(prefix.size());
    const bool generated = std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::isalnum(c); }) &&
                           !std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::islower(c); });
    std::error_code ignored;
    if (!generated || !it->is_regular_file(ignored)) {
      continue;
    }
    // Only what a write of ours leaves: nothing yet, or the start of a state file.
    const auto bytes = platform::ReadWholeFile(it->path());
    if (bytes && (bytes->empty() || bytes->starts_with(std::string_view(kMagic, sizeof kMagic)))) {
      // Removal errors are ignored and the scan goes on.
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

// Hashes the resolved absolute path, so different spellings of one path give the same name; if
// absolute or weakly_canonical fails, the less resolved path is used.
std::string StateFile::ScannerName(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) {
    absolute = path;
  }
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  const std::string text = (error ? absolute : canonical).string();
  // FNV-1a: a short stable name for any path length.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : text) {
    hash = (hash ^ c) * 0x100000001b3ull;
  }
  char name[32];
  // "virtual-" and 16 hex digits make 24 characters, which with the terminator fit the 32-byte
  // buffer.
  std::snprintf(name, sizeof name, "virtual-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace sim
