#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Cuts text that arrives in chunks into lines. A line ends at LF; the LF and
// one CR before it are not part of the line, so files with CR LF and with
// LF line ends give the same lines. A last line without a line end still
// counts; a file that ends with its line end has no empty line after it.
//
// A line longer than `keepLength` is passed on cut to its first
// `keepLength` + 2 characters (always still longer than `keepLength`), so
// one endless line cannot take up unbounded memory.
class SRecordLineSplitter {
 public:
  explicit SRecordLineSplitter(std::size_t keepLength) : limit_(keepLength + 2) {}

  // Calls onLine(std::string_view) for every line completed by `chunk`.
  template <class OnLine>
  void Feed(std::string_view chunk, OnLine&& onLine) {
    while (!chunk.empty()) {
      const std::size_t lineEnd = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, lineEnd);
      if (lineEnd == std::string_view::npos) {
        Keep(piece);
        return;
      }
      if (partial_.empty()) {
        onLine(Trim(piece.substr(0, limit_)));
      } else {
        Keep(piece);
        onLine(Trim(partial_));
        partial_.clear();
      }
      chunk.remove_prefix(lineEnd + 1);
    }
  }

  // Passes on the last line when the text did not end with a line end.
  template <class OnLine>
  void Finish(OnLine&& onLine) {
    if (!partial_.empty()) {
      onLine(Trim(partial_));
      partial_.clear();
    }
  }

 private:
  void Keep(std::string_view piece) {
    const std::size_t room = limit_ > partial_.size() ? limit_ - partial_.size() : 0;
    partial_.append(piece.substr(0, room));
  }

  static std::string_view Trim(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    return line;
  }

  std::size_t limit_;
  std::string partial_;
};
