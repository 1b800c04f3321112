/*
 * Writes JSON strings and reads one JSON value back from text. Quote escapes the characters a JSON
 * string cannot hold raw. Parse hands the text to a recursive descent parser that keeps one read
 * position. Each parsing method advances that position past what it accepts and returns nothing on
 * the first error, which makes the whole parse fail.
 */
#include "check/Json.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace check::json {

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

namespace {

// Recursive descent over one value; nesting is limited so that a hostile
// line cannot exhaust the stack.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Only blanks may follow the value. "1 2" or "{}x" gives nothing, and so does empty text.
  std::optional<Value> Document() {
    auto value = ParseValue(0);
    SkipBlanks();
    if (!value || pos_ != text_.size()) {
      return std::nullopt;
    }
    return value;
  }

 private:
  // The outermost value has depth 0 and each enclosing array or object adds one. A value inside
  // more than 16 of them is rejected.
  static constexpr int kMaxDepth = 16;

  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])) != 0) {
      ++pos_;
    }
  }
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Blanks are not skipped here because ParseValue already did so. Only a prefix is matched, so
  // "truex" is read as true and then rejected at the stray character.
  bool TakeWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  std::optional<Value> ParseValue(int depth) {
    if (depth > kMaxDepth) {
      return std::nullopt;
    }
    SkipBlanks();
    if (pos_ >= text_.size()) {
      return std::nullopt;
    }
    const char c = text_[pos_];
    if (c == '"') {
      auto text = ParseString();
      return text ? std::optional<Value>(Value{*text}) : std::nullopt;
    }
    if (c == '{') {
      return ParseObject(depth);
    }
    if (c == '[') {
      return ParseArray(depth);
    }
    if (TakeWord("true")) {
      return Value{true};
    }
    if (TakeWord("false")) {
      return Value{false};
    }
    if (TakeWord("null")) {
      return Value{nullptr};
    }
    return ParseNumber();
  }

  std::optional<Value> ParseNumber() {
    double number = 0;
    const char* begin = text_.data() + pos_;
    // std::from_chars decides the number's form and reports an error for a value out of double's
    // range. Anything that is not a string, container, word or number fails here.
    const auto [end, error] = std::from_chars(begin, text_.data() + text_.size(), number);
    if (error != std::errc() || end == begin) {
      return std::nullopt;
    }
    pos_ += static_cast<std::size_t>(end - begin);
    return Value{number};
  }

  std::optional<std::string> ParseString() {
    // Take skips leading blanks first, so blanks before an object key are also accepted.
    if (!Take('"')) {
      return std::nullopt;
    }
    std::string text;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        return text;
      }
      if (c != '\\') {
        text += c;
        continue;
      }
      // A backslash as the last character leaves the string unfinished.
      if (pos_ >= text_.size()) {
        return std::nullopt;
      }
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          text += e;
          break;
        case 'n':
          text += '\n';
          break;
        case 'r':
          text += '\r';
          break;
        case 't':
          text += '\t';
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'u': {
          unsigned code = 0;
          if (pos_ + 4 > text_.size()) {
            return std::nullopt;
          }
          const auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, code, 16);
          if (error != std::errc() || end != text_.data() + pos_ + 4) {
            return std::nullopt;
          }
          pos_ += 4;
          AppendUtf8(text, code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before a closing quote.
    return std::nullopt;
  }

  static void AppendUtf8(std::string& text, unsigned code) {
    // A code below 0x80 gives one byte, below 0x800 two, and otherwise three. For example, 0xE9
    // becomes C3 A9, and 0x20AC becomes E2 82 AC.
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::optional<Value> ParseArray(int depth) {
    // ParseValue has already seen the '[', so this call only consumes it.
    Take('[');
    Array array;
    if (Take(']')) {
      return Value{std::move(array)};
    }
    // Items are separated by commas. A trailing comma, as in "[1,]", fails because ParseValue
    // cannot read ']'.
    do {
      auto item = ParseValue(depth + 1);
      if (!item) {
        return std::nullopt;
      }
      array.push_back(std::move(*item));
    } while (Take(','));
    if (!Take(']')) {
      return std::nullopt;
    }
    return Value{std::move(array)};
  }

  std::optional<Value> ParseObject(int depth) {
    Take('{');
    Object object;
    if (Take('}')) {
      return Value{std::move(object)};
    }
    do {
      SkipBlanks();
      auto key = ParseString();
      // A key must be a string and be followed by ':'.
      if (!key || !Take(':')) {
        return std::nullopt;
      }
      auto value = ParseValue(depth + 1);
      if (!value) {
        return std::nullopt;
      }
      // A repeated key keeps its last value.
      object.insert_or_assign(std::move(*key), std::move(*value));
    } while (Take(','));
    if (!Take('}')) {
      return std::nullopt;
    }
    return Value{std::move(object)};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Value> Parse(std::string_view text) {
  return Parser(text).Document();
}

}  // namespace check::json
