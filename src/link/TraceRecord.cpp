/*
 * Converts trace records to and from single JSON lines and reads whole trace files. ToLine builds
 * an ordered object, so fields appear in insertion order. FromLine parses a line with RecordOf,
 * whose helpers throw LineError with a bare message. FromLine turns that, and any JSON library
 * error, into a TraceFileError carrying the source and line number. TracedData shrinks long data
 * to a hash and its edge bytes, and Matches checks a buffer against that form.
 */
#include "link/TraceRecord.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/HexBytes.h"
#include "link/VendorCommands.h"

namespace trace {

namespace {

using Json = nlohmann::ordered_json;

// Lower-case digits; SpacedHex upper-cases them.
constexpr char kDigits[] = "0123456789abcdef";

// Only FromLine catches this, adding the file and line to its text.
class LineError {
 public:
  explicit LineError(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Odd length is tested first so it gets its own message. An empty optional from BytesOfHexText
// means a non-hex digit.
std::vector<std::uint8_t> BytesOfHex(const std::string& text, const char* field) {
  if (text.size() % 2 != 0) {
    throw LineError(std::string("\"") + field + "\" has an odd number of hex digits");
  }
  auto bytes = BytesOfHexText(text);
  if (!bytes) {
    throw LineError(std::string("\"") + field + "\" is not hex");
  }
  return std::move(*bytes);
}

const Json& Field(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) {
    throw LineError(std::string("no \"") + name + "\"");
  }
  return *found;
}

std::string TextField(const Json& object, const char* name) {
  const Json& value = Field(object, name);
  if (!value.is_string()) {
    throw LineError(std::string("\"") + name + "\" is not a text");
  }
  return value.get<std::string>();
}

std::vector<std::uint8_t> HexField(const Json& object, const char* name) {
  return BytesOfHex(TextField(object, name), name);
}

// Picks one of three shapes. Whole and complete data is a plain hex string. Whole data with fewer
// bytes than its length (from Moved) is an object with length and moved. Hashed data has length,
// sha256, first and last. Example: a 200-byte read of which 150 moved is written as length 200
// with 150 moved bytes.
Json DataJson(const TracedData& data) {
  if (data.whole && data.bytes.size() == data.length) {
    return Hex(data.bytes);
  }
  if (data.whole) {
    Json object;
    object["length"] = data.length;
    object["moved"] = Hex(data.bytes);
    return object;
  }
  Json object;
  object["length"] = data.length;
  object["sha256"] = data.sha256;
  object["first"] = Hex(data.bytes);
  object["last"] = Hex(data.last);
  return object;
}

// Reads back the three shapes DataJson writes. A string is whole data of its own length, an object
// with "moved" is whole but partial, and any other object is hashed.
TracedData DataOf(const Json& value, const char* name) {
  TracedData data;
  if (value.is_string()) {
    data.bytes = BytesOfHex(value.get<std::string>(), name);
    data.length = data.bytes.size();
    return data;
  }
  if (!value.is_object()) {
    throw LineError(std::string("\"") + name + "\" is neither hex nor a hashed data object");
  }
  const Json& length = Field(value, "length");
  if (!length.is_number_unsigned()) {
    throw LineError(std::string("\"") + name + "\" has no valid length");
  }
  data.length = length.get<std::size_t>();
  if (value.contains("moved")) {
    data.bytes = HexField(value, "moved");
    // Moved bytes may be fewer than the length, never more.
    if (data.bytes.size() > data.length) {
      throw LineError(std::string("\"") + name + "\" moved more bytes than its length");
    }
    return data;
  }
  data.whole = false;
  data.sha256 = TextField(value, "sha256");
  data.bytes = HexField(value, "first");
  data.last = HexField(value, "last");
  // The hash must be 64 hex digits that decode to 32 bytes. Each edge may not be longer than the
  // whole length.
  if (data.sha256.size() != 64 || BytesOfHex(data.sha256, "sha256").size() != 32 || data.bytes.size() > data.length ||
      data.last.size() > data.length) {
    throw LineError(std::string("\"") + name + "\" is not a valid hashed data object");
  }
  return data;
}

Direction DirectionOf(const std::string& name) {
  if (name == "in") {
    return Direction::In;
  }
  if (name == "out") {
    return Direction::Out;
  }
  if (name == "none") {
    return Direction::None;
  }
  throw LineError("\"dir\" is not in, out or none");
}

// The presence of "open" alone makes an open record. Otherwise a non-empty cdb, a dir and a status
// are required, and the data field only for its own direction. The sense, residue and operation
// written by ToLine are not read: they are derived again from the stored bytes and the CDB.
Record RecordOf(const Json& object) {
  if (!object.is_object()) {
    throw LineError("not a JSON object");
  }
  Record record;
  const Json& number = Field(object, "n");
  if (!number.is_number_unsigned()) {
    throw LineError("\"n\" is not a count");
  }
  record.number = number.get<std::uint64_t>();
  record.time = TextField(object, "time");
  record.transport = TextField(object, "transport");
  if (const auto open = object.find("open"); open != object.end()) {
    if (!open->is_boolean()) {
      throw LineError("\"open\" is not true or false");
    }
    record.kind = Record::Kind::Open;
    record.opened = open->get<bool>();
    if (object.contains("device")) {
      record.device = TextField(object, "device");
    }
    return record;
  }
  record.cdb = HexField(object, "cdb");
  if (record.cdb.empty()) {
    throw LineError("\"cdb\" is empty");
  }
  record.direction = DirectionOf(TextField(object, "dir"));
  if (record.direction == Direction::In) {
    record.in = DataOf(Field(object, "in"), "in");
  } else if (record.direction == Direction::Out) {
    record.out = DataOf(Field(object, "out"), "out");
  }
  const std::string status = TextField(object, "status");
  if (status == "good") {
    record.status = Status::Good;
  } else if (status == "check") {
    record.status = Status::Check;
    // A check record must carry a full request record of CCmdError::kRecordSize bytes.
    record.errorBytes = HexField(object, "record");
    if (record.errorBytes.size() != CCmdError::kRecordSize) {
      throw LineError("\"record\" is not an 80-byte request record");
    }
  } else if (status == "failed") {
    record.status = Status::Failed;
    record.errorText = TextField(object, "error");
    // The code is optional for a failure; when present it must be exactly 4 bytes.
    if (object.contains("code")) {
      record.errorBytes = HexField(object, "code");
      if (record.errorBytes.size() != 4) {
        throw LineError("\"code\" is not 4 bytes");
      }
    }
  } else {
    throw LineError("\"status\" is not good, check or failed");
  }
  const Json& milliseconds = Field(object, "ms");
  if (!milliseconds.is_number()) {
    throw LineError("\"ms\" is not a number");
  }
  record.milliseconds = milliseconds.get<double>();
  record.operation = std::string(vendor::NameOf(record.cdb, record.direction == Direction::Out).operation);
  return record;
}

}  // namespace

std::optional<DataMode> DataModeFromName(std::string_view name) {
  if (name == "short") {
    return DataMode::Short;
  }
  if (name == "replay") {
    return DataMode::Replay;
  }
  if (name == "full") {
    return DataMode::Full;
  }
  return std::nullopt;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  return HexOfBytes(bytes);
}

// Example: bytes 0x0a, 0xff give "0A FF"; an empty span gives an empty text.
std::string SpacedHex(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) {
      text += ' ';
    }
    text += static_cast<char>(std::toupper(kDigits[byte >> 4]));
    text += static_cast<char>(std::toupper(kDigits[byte & 0x0F]));
  }
  return text;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest length comes from the call, 32 bytes for SHA-256, giving 64 hex digits.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw TraceFileError("SHA-256 is not available");
  }
  return Hex(std::span<const std::uint8_t>(digest, length));
}

// None, and any value outside the three cases, gives "none".
std::string DirectionName(Direction direction) {
  switch (direction) {
    case Direction::In:
      return "in";
    case Direction::Out:
      return "out";
    case Direction::None:
      break;
  }
  return "none";
}

// Data of at most kShortData (128) bytes, or keepWhole, is kept whole. Example: 129 bytes keeps
// bytes 0 to 63, bytes 65 to 128, and the hash of all 129.
TracedData TracedData::Of(std::span<const std::uint8_t> data, bool keepWhole) {
  TracedData traced;
  traced.length = data.size();
  if (keepWhole || data.size() <= kShortData) {
    traced.bytes.assign(data.begin(), data.end());
    return traced;
  }
  traced.whole = false;
  traced.bytes.assign(data.begin(), data.begin() + kEdgeBytes);
  traced.last.assign(data.end() - kEdgeBytes, data.end());
  traced.sha256 = Sha256Hex(data);
  return traced;
}

// moved is clamped to the buffer size. length stays the full buffer size, so bytes can be shorter
// than length while whole stays true.
TracedData TracedData::Moved(std::span<const std::uint8_t> data, std::size_t moved) {
  TracedData traced;
  traced.length = data.size();
  traced.bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(moved, data.size())));
  return traced;
}

// The length is compared first. For whole data, std::equal over both ranges also needs bytes to be
// exactly length long, so a partial Moved record compares unequal.
bool TracedData::Matches(std::span<const std::uint8_t> data) const {
  if (data.size() != length) {
    return false;
  }
  if (whole) {
    return std::equal(data.begin(), data.end(), bytes.begin(), bytes.end());
  }
  return Sha256Hex(data) == sha256;
}

std::vector<std::uint8_t> Record::Sense() const {
  if (status != Status::Check || errorBytes.size() != CCmdError::kRecordSize) {
    return {};
  }
  const auto sense = Error().Sense();
  return {sense.begin(), sense.end()};
}

// Only a check condition with the incorrect-length indicator set gives a residue: the sense
// information field.
std::uint32_t Record::Residue() const {
  if (status != Status::Check) {
    return 0;
  }
  const CCmdError error = Error();
  return error.Ili() ? error.Information() : 0;
}

// Rebuilt by byte count: a full request record, a 4-byte code read big-endian (00 00 01 02 gives
// 0x102), or else the text alone.
CCmdError Record::Error() const {
  if (errorBytes.size() == CCmdError::kRecordSize) {
    return CCmdError::FromRequestBlock(errorBytes.data(), errorBytes.size());
  }
  if (errorBytes.size() == 4) {
    return CCmdError(static_cast<std::uint32_t>(errorBytes[0]) << 24 | static_cast<std::uint32_t>(errorBytes[1]) << 16 |
                     static_cast<std::uint32_t>(errorBytes[2]) << 8 | errorBytes[3]);
  }
  return CCmdError(errorText);
}

// SCSI errors become Check with the error's bytes. Code errors become Failed, keeping the bytes
// and what(). Other errors become Failed with their message text and no bytes.
void Record::SetError(const CCmdError& error) {
  if (error.IsScsiError()) {
    status = Status::Check;
    errorBytes.assign(error.Data(), error.Data() + error.Size());
    errorText = error.what();
    return;
  }
  status = Status::Failed;
  errorText = error.IsCode() ? std::string(error.what()) : error.MessageText();
  if (error.IsCode()) {
    errorBytes.assign(error.Data(), error.Data() + error.Size());
  } else {
    errorBytes.clear();
  }
}

// The replace handler turns invalid UTF-8 in texts into replacement characters instead of letting
// dump throw.
std::string ToLine(const Record& record) {
  Json object;
  object["n"] = record.number;
  object["time"] = record.time;
  object["transport"] = record.transport;
  if (record.kind == Record::Kind::Open) {
    object["open"] = record.opened;
    if (!record.device.empty()) {
      object["device"] = record.device;
    }
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  const auto name = vendor::NameOf(record.cdb, record.direction == Direction::Out);
  object["operation"] = name.operation;
  object["cdb"] = Hex(record.cdb);
  object["dir"] = DirectionName(record.direction);
  if (record.direction == Direction::Out) {
    object["out"] = DataJson(record.out);
  } else if (record.direction == Direction::In) {
    object["in"] = DataJson(record.in);
  }
  switch (record.status) {
    case Status::Good:
      object["status"] = "good";
      break;
    case Status::Check:
      object["status"] = "check";
      object["sense"] = Hex(record.Sense());
      object["residue"] = record.Residue();
      object["record"] = Hex(record.errorBytes);
      object["error"] = record.errorText;
      break;
    case Status::Failed:
      object["status"] = "failed";
      object["error"] = record.errorText;
      if (!record.errorBytes.empty()) {
        object["code"] = Hex(record.errorBytes);
      }
      break;
  }
  object["ms"] = record.milliseconds;
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Every JSON library exception, a parse error included, is reported as "not a JSON object".
Record FromLine(std::string_view text, std::string_view source, std::size_t line) {
  const auto where = std::string(source) + " line " + std::to_string(line) + ": ";
  try {
    Record record = RecordOf(Json::parse(text));
    record.line = line;
    return record;
  } catch (const LineError& error) {
    throw TraceFileError(where + error.Text());
  } catch (const Json::exception&) {
    throw TraceFileError(where + "not a JSON object");
  }
}

// The whole file is read into memory in 64 KiB chunks before any line is parsed. A negative gzread
// count stops the read with an error.
std::vector<Record> ReadTraceFile(const std::filesystem::path& path) {
  // gzip-compressed or plain: zlib reads both.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(::gzopen(path.c_str(), "rb"), ::gzclose);
  if (!file) {
    throw TraceFileError("cannot open the trace " + path.string());
  }
  std::string contents;
  char chunk[65536];
  for (;;) {
    const int count = ::gzread(file.get(), chunk, sizeof chunk);
    if (count < 0) {
      throw TraceFileError("cannot read the trace " + path.string() + " (damaged compressed data)");
    }
    if (count == 0) {
      break;
    }
    contents.append(chunk, static_cast<std::size_t>(count));
  }
  std::vector<Record> records;
  std::size_t line = 0;
  for (std::size_t start = 0; start < contents.size();) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) {
      end = contents.size();
    }
    // Blank lines are still counted, so record line numbers match the file. A final line end gives
    // no extra line, since the loop stops when start reaches the size.
    ++line;
    const std::string_view text(contents.data() + start, end - start);
    // Lines of only spaces, tabs or carriage returns are skipped.
    if (text.find_first_not_of(" \t\r") != std::string_view::npos) {
      records.push_back(FromLine(text, path.string(), line));
    }
    start = end + 1;
  }
  return records;
}

}  // namespace trace
