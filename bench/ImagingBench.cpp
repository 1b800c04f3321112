// How fast the virtual scanner's imaging model produces scan data, next to
// memcpy of the same bytes in the same 1 MiB blocks, measured in the same
// run. A test scan reads a whole page in 1 MiB blocks; when the model keeps
// close to memcpy, the time of a test scan is the tool's, not the device's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "sim/imaging/ImagingModel.h"

namespace {

// One read block of 1 MiB. ScanPage stops at the first read shorter than this, so a page whose
// size is an exact multiple ends on a read of 0 bytes.
constexpr std::size_t kBlock = 1 << 20;
constexpr int kA4Lines600 = 7016;

// Writes v big-endian, high byte first: 600 becomes 0x02, 0x58.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

// Writes v big-endian, most significant byte first, into four bytes from at.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
}

// Bytes() rounds each plane's line up to whole 16-bit words. At 600 dpi duplex 12-bit colour, 2 x
// 12 x 5616 = 134784 bits gives 8424 words, or 16848 bytes, so 16848 x 3 x 7016 = 354616704 bytes.
// At 300 dpi simplex 8-bit gray, 8 x 2808 bits gives 2808 bytes, so 2808 x 3508 = 9850464 bytes.
struct PageCase {
  int resolution;
  bool duplex;
  int planes;
  int bits;
  int lines;

  int Width() const { return 5616 * resolution / 600; }
  std::size_t Bytes() const {
    const std::size_t sides = duplex ? 2 : 1;
    return static_cast<std::size_t>(lines) * planes * ((sides * bits * Width() + 15) / 16 * 2);
  }
};

// Fills window pages for both ids 0 and 1 even when simplex. Length fields are pixels x 1200 /
// resolution, so the 300 dpi width 2808 is written as 11232.
void SetUp(sim::ImagingModel& model, const PageCase& c) {
  std::vector<std::uint8_t> mode(20, 0);
  mode[4] = 0x32;
  mode[5] = 0x0E;
  mode[6] = c.duplex ? 2 : 0;
  mode[7] = 0x01;
  model.ApplyModePage(mode);
  for (std::uint8_t id = 0; id < 2; ++id) {
    std::vector<std::uint8_t> window(52, 0);
    Put16(window, 6, 44);
    window[8] = id;
    Put16(window, 10, c.resolution);
    Put16(window, 12, c.resolution);
    Put32(window, 22, static_cast<std::uint32_t>(c.Width() * 1200 / c.resolution));
    Put32(window, 26, static_cast<std::uint32_t>(c.lines * 1200 / c.resolution));
    window[33] = c.planes == 3 ? 5 : 2;
    window[34] = static_cast<std::uint8_t>(c.bits);
    window[37] = 16;
    model.ApplyWindowPage(window);
  }
  // Two 20-byte halves, one per side, each with three entries.
  std::vector<std::uint8_t> sensor(40, 0);
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 3; ++i) {
      sensor[side * 20 + i] = 114;
      sensor[side * 20 + 4 + i] = 15;
      Put16(sensor, side * 20 + 8 + 2 * i, 1300);
    }
  }
  model.ApplySensorPage(sensor);
}

// Each iteration loads one sheet, starts a scan and reads until a short block. After the loop the
// byte total must equal Bytes() per iteration. On a mismatch the run is marked as failed, but its
// bytes are still reported.
void ScanPage(benchmark::State& state, PageCase c) {
  sim::ImagingModel model;
  SetUp(model, c);
  std::vector<std::uint8_t> block(kBlock);
  // Duplex reads windows 0 and 1; simplex reads only window 0.
  const std::vector<std::uint8_t> ids = c.duplex ? std::vector<std::uint8_t>{0, 1} : std::vector<std::uint8_t>{0};
  std::size_t total = 0;
  for (auto _ : state) {
    model.LoadFeeder(sim::Media::PlainPaper, 1);
    if (model.StartScan(ids) != sim::StartStatus::Started) {
      state.SkipWithError("scan did not start");
      return;
    }
    for (;;) {
      const std::size_t got = model.ReadImageBlock(block);
      total += got;
      // Keeps each block's read from being optimised away.
      benchmark::DoNotOptimize(block.data());
      benchmark::ClobberMemory();
      if (got < kBlock) {
        break;
      }
    }
  }
  if (total != c.Bytes() * static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("unexpected amount of data");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}

// The same number of bytes copied in the same 1 MiB blocks.
void MemcpyPage(benchmark::State& state, std::size_t bytes) {
  std::vector<std::uint8_t> source(kBlock);
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<std::uint8_t>(i * 131);
  }
  std::vector<std::uint8_t> block(kBlock);
  for (auto _ : state) {
    for (std::size_t done = 0; done < bytes; done += kBlock) {
      std::memcpy(block.data(), source.data(), std::min(kBlock, bytes - done));
      benchmark::DoNotOptimize(block.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * static_cast<std::size_t>(state.iterations())));
}

using bench::BaselineName;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::pair<std::string, PageCase>> cases{
      {"A4 600dpi duplex colour 12-bit", {600, true, 3, 12, kA4Lines600}},
      {"A4 300dpi simplex gray 8-bit", {300, false, 1, 8, kA4Lines600 / 2}},
  };
  std::vector<std::string> names;
  for (const auto& [name, c] : cases) {
    names.push_back(name);
    const PageCase page = c;
    // Captures the case by value, so the lambda keeps its own copy after the loop ends.
    benchmark::RegisterBenchmark(name.c_str(), [page](benchmark::State& state) {
      ScanPage(state, page);
    })->Unit(benchmark::kMillisecond);
    const std::size_t bytes = c.Bytes();
    // The reporter finds this baseline by BaselineName(name) and divides the case's time by it.
    benchmark::RegisterBenchmark(BaselineName(name).c_str(), [bytes](benchmark::State& state) {
      MemcpyPage(state, bytes);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // Column width 34 fits the longest case name (30 characters). The reporter compares the fastest
  // repetition's CPU time.
  bench::RatioReporter reporter(names, bench::RatioReporter::kMilliseconds, 34);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
