#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/imaging/ScanFormat.h"

namespace sim {

// One started scan: the raw lines it will deliver and the position reached.
// Lines are generated on demand from per-line templates (expected sample
// values in transmission order) plus seeded noise, so a whole page never
// has to be held in memory.
class ScanJob {
 public:
  // Rows from `firstRow` on use template `templateIndex` (until the next run).
  struct Run {
    std::uint64_t firstRow = 0;
    std::size_t templateIndex = 0;
  };

  ScanJob(ScanFormat format, std::uint64_t lines, std::vector<std::vector<std::int16_t>> templates,
          std::vector<Run> runs, std::vector<std::int16_t> noise, std::uint64_t seed);

  // Copies up to destination.size() bytes of the remaining data; returns the
  // number of bytes copied (less than requested only at the end).
  std::size_t Read(std::span<std::uint8_t> destination);
  std::uint64_t RemainingBytes() const;
  bool Finished() const { return RemainingBytes() == 0; }
  std::uint64_t Lines() const { return lines_; }
  std::uint64_t LinesDelivered() const { return nextLine_; }
  const ScanFormat& Format() const { return format_; }

  // Writes raw line `row` (LineBytes() bytes).
  void GenerateLine(std::uint64_t row, std::uint8_t* out);

 private:
  std::size_t TemplateFor(std::uint64_t row) const;

  ScanFormat format_;
  std::uint64_t lines_;
  std::vector<std::vector<std::int16_t>> templates_;
  std::vector<Run> runs_;
  std::vector<std::int16_t> noise_;
  std::uint64_t seed_;
  int maxValue_;
  std::vector<std::uint16_t> samples_;
  std::vector<std::uint8_t> partial_;
  std::size_t partialUsed_ = 0;
  std::uint64_t nextLine_ = 0;
};

// Noise table for ScanJob: `span` extra entries beyond the 65536 that a line
// may start at, values normal with the given deviation (in output counts).
std::vector<std::int16_t> MakeNoiseTable(double deviation, std::size_t span, std::uint64_t seed);

}  // namespace sim
