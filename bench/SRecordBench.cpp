// Reading a firmware file: the S-record reader loads, decodes and cuts a
// file of a few megabytes into the scanner's flash blocks, as the firmware
// load does before its first erase. Next to it, in the same run, srec_cat
// converts the same file to a binary image (the process timed around
// std::system). The table at the end gives the ratio of the two times.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "srecord/CAddressData.h"
#include "srecord/CAddressDataList.h"

namespace {

// Flash blocks 0 to 19 of the scanner, the main program's area.
constexpr std::uint32_t kImageAddress = 0x10000000;
// 0x110000 bytes, or 1088 KiB, which equals the total size of FlashBlocks(). The file therefore
// has 69632 data records.
constexpr std::uint32_t kImageSize = 0x110000;
// Must agree with the count byte 0x15 in "S315", which is 4 address bytes + 16 data bytes + 1
// checksum byte = 21.
constexpr std::uint32_t kBytesPerLine = 16;

struct Block {
  std::uint32_t address;
  std::uint32_t size;
};

// Fifteen 64 KiB blocks cover 0x10000000 to 0x100F0000. Blocks of 0x8000, 0x2000, 0x2000 and
// 0x4000 then reach 0x10100000, and a last 64 KiB block ends at 0x10110000, so the 20 blocks tile
// the image without gaps.
std::vector<Block> FlashBlocks() {
  std::vector<Block> blocks;
  for (std::uint32_t index = 0; index < 15; ++index) {
    blocks.push_back({kImageAddress + index * 0x10000, 0x10000});
  }
  blocks.insert(
      blocks.end(),
      {{0x100F0000, 0x8000}, {0x100F8000, 0x2000}, {0x100FA000, 0x2000}, {0x100FC000, 0x4000}, {0x10100000, 0x10000}});
  return blocks;
}

// Builds once a temporary folder, a random image and its S-record file; the destructor deletes the
// folder. Copies are deleted because two copies would share the folder, and the first to be
// destroyed would remove it under the other.
class Fixture {
 public:
  Fixture() {
    char pattern[] = "/tmp/lumo-srecord-bench-XXXXXX";
    // mkdtemp rewrites the Xs in place, so pattern then holds the created path. Failure exits,
    // because no benchmark could run without the file.
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    folder_ = pattern;
    // A fixed seed gives the same image, and so the same file, on every run.
    std::mt19937 random(5270);
    image_.resize(kImageSize);
    for (auto& byte : image_) {
      byte = static_cast<std::uint8_t>(random());
    }
    WriteFile();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::filesystem::path& File() const { return file_; }
  std::filesystem::path Folder() const { return folder_; }
  std::uintmax_t FileSize() const { return std::filesystem::file_size(file_); }
  const std::vector<std::uint8_t>& Image() const { return image_; }

 private:
  // S3 records of 16 bytes with CR LF, as firmware files come.
  void WriteFile() {
    // Each data line is 4 + 8 + 32 + 2 characters plus CR LF, which is 48 bytes. 69632 lines then
    // make a file of about 3.34 MB.
    file_ = folder_ / "firmware.mot";
    std::ofstream out(file_, std::ios::binary);
    out << "S00600004844521B\r\n";
    char field[4];
    for (std::uint32_t offset = 0; offset < kImageSize; offset += kBytesPerLine) {
      const std::uint32_t address = kImageAddress + offset;
      // The checksum is the one's complement of the low byte of the sum of the count, address and
      // data bytes, so the sum starts at the count 21.
      unsigned sum = 4 + kBytesPerLine + 1;
      std::string line = "S315";
      for (int shift = 24; shift >= 0; shift -= 8) {
        sum += (address >> shift) & 0xFFu;
        std::snprintf(field, sizeof field, "%02X", (address >> shift) & 0xFFu);
        line += field;
      }
      for (std::uint32_t index = 0; index < kBytesPerLine; ++index) {
        sum += image_[offset + index];
        std::snprintf(field, sizeof field, "%02X", image_[offset + index]);
        line += field;
      }
      std::snprintf(field, sizeof field, "%02X", ~sum & 0xFFu);
      out << line << field << "\r\n";
    }
    // Ends the file with an S7 termination record.
    out << "S70510000000EA\r\n";
  }

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::vector<std::uint8_t> image_;
};

// A function-local static, built on the first call (before the first benchmark's timed loop) and
// destroyed at exit, which removes the folder.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// What the firmware load does with the file before it touches the scanner:
// read, decode every record, and cut the records into whole flash blocks.
std::vector<CAddressData> ReadDecodeCut(const std::filesystem::path& file, const std::vector<Block>& blocks) {
  CAddressDataList list;
  list.Load(file);
  list.DecodeAll();
  std::vector<CAddressData> written;
  for (const auto& block : blocks) {
    CAddressData blockRecord(block.address, nullptr, block.size);
    std::uint32_t placed = 0;
    // Scans the records left in the list. Records a block fully consumes are removed, so later
    // blocks scan fewer. A record only partly inside a block stays for the next block.
    for (auto record = list.begin(); record != list.end();) {
      const std::uint32_t overlap = GetOverlapLength(blockRecord, **record);
      if (overlap != 0) {
        placed += CopyOverlap(blockRecord, **record);
        if (overlap == (*record)->GetLength()) {
          record = list.RemoveAt(record);
          continue;
        }
      }
      ++record;
    }
    // Only blocks that received data are returned.
    if (placed != 0) {
      written.push_back(std::move(blockRecord));
    }
  }
  return written;
}

void BM_ReaderLoadDecodeCut(benchmark::State& state) {
  const auto& fixture = TheFixture();
  const auto blocks = FlashBlocks();
  // The one correctness check runs before and outside the timed loop.
  const auto check = ReadDecodeCut(fixture.File(), blocks);
  std::vector<std::uint8_t> joined;
  for (const auto& block : check) {
    joined.insert(joined.end(), block.GetData().begin(), block.GetData().end());
  }
  // Joining the blocks reproduces the image only because they are contiguous, in address order and
  // fully covered by the file.
  if (joined != fixture.Image()) {
    state.SkipWithError("the reader's blocks differ from the image");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadDecodeCut(fixture.File(), blocks));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.FileSize()));
  state.counters["file_MB"] = static_cast<double>(fixture.FileSize()) / 1e6;
}

// The reader alone: read and decode, no cutting.
void BM_ReaderLoadDecode(benchmark::State& state) {
  const auto& fixture = TheFixture();
  for (auto _ : state) {
    CAddressDataList list;
    benchmark::DoNotOptimize(list.Load(fixture.File()));
    list.DecodeAll();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.FileSize()));
}

// RUSAGE_CHILDREN counts only children that have ended and been waited for. std::system waits, so
// each finished srec_cat and its shell are included.
double ChildrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// For the shell; the folder is our own from mkdtemp.
std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '\'');
  quoted += path.native();
  quoted += '\'';
  return quoted;
}

void BM_SrecCatToBinary(benchmark::State& state) {
  const auto& fixture = TheFixture();
  const auto output = fixture.Folder() / "peer.bin";
  char range[64];
  // Fills 0x10000000 to 0x10110000 with 0xFF and shifts it to offset 0, so the binary should be
  // exactly the 0x110000-byte image.
  std::snprintf(range, sizeof range, " -fill 0xFF 0x%X 0x%X -offset -0x%X", kImageAddress, kImageAddress + kImageSize,
                kImageAddress);
  const std::string command =
      "srec_cat " + Quoted(fixture.File()) + range + " -o " + Quoted(output) + " -binary 2>/dev/null";
  // Runs before cpuBefore is taken, so this check's shell does not count toward child_cpu_ms.
  if (std::system("command -v srec_cat >/dev/null 2>&1") != 0) {
    state.SkipWithError("srec_cat is not installed");
    return;
  }
  const double cpuBefore = ChildrenCpuSeconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    if (status != 0) {
      state.SkipWithError("srec_cat failed");
      return;
    }
    // With UseManualTime, only the measured time around std::system counts.
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  // The processor time of the process (and its shell), which a machine
  // busy with other work does not stretch as it stretches the wall clock.
  const auto iterations = std::max<benchmark::IterationCount>(state.iterations(), 1);
  // Processor time in ms per iteration. The max above keeps a run of zero iterations from dividing
  // by zero.
  state.counters["child_cpu_ms"] = (ChildrenCpuSeconds() - cpuBefore) * 1e3 / static_cast<double>(iterations);
  // Only the output of the last iteration is compared with the image.
  std::ifstream peer(output, std::ios::binary);
  const std::vector<std::uint8_t> peerImage((std::istreambuf_iterator<char>(peer)), std::istreambuf_iterator<char>());
  if (peerImage != fixture.Image()) {
    state.SkipWithError("srec_cat's image differs from the image");
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.FileSize()));
}

BENCHMARK(BM_ReaderLoadDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderLoadDecodeCut)->Unit(benchmark::kMillisecond);
// A fixed 10 iterations, since each one starts a process.
BENCHMARK(BM_SrecCatToBinary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Prints the usual table, then how many times faster the reader is than
// srec_cat on the same file, by wall clock and by processor time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps per-iteration wall and CPU seconds by function name. A later repetition overwrites an
  // earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
        continue;
      }
      const auto iterations = static_cast<double>(run.iterations);
      Times& times = times_[run.run_name.function_name];
      times.wall = run.real_accumulated_time / iterations;
      times.cpu = run.cpu_accumulated_time / iterations;
      // The run's own CPU time leaves out the child process, so srec_cat's child_cpu_ms replaces
      // it, converted from ms to seconds.
      if (const auto child = run.counters.find("child_cpu_ms"); child != run.counters.end()) {
        times.cpu = child->second.value / 1e3;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints nothing extra unless srec_cat's benchmark ran.
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto peer = times_.find("BM_SrecCatToBinary");
    if (peer == times_.end()) {
      return;
    }
    const double megabytes = static_cast<double>(TheFixture().FileSize()) / 1e6;
    auto& out = GetOutputStream();
    out << std::fixed << std::setprecision(1) << "\nS-record file of " << megabytes << " MB (" << kImageSize / 1024
        << " KiB of flash)\n";
    const auto line = [&](const char* what, const Times& times) {
      out << "  " << std::left << std::setw(40) << what << std::right << std::setw(8) << times.wall * 1e3 << " ms wall "
          << std::setw(7) << megabytes / times.wall << " MB/s   " << std::setw(8) << times.cpu * 1e3
          << " ms processor\n";
    };
    line("srec_cat to binary", peer->second);
    for (const auto& [name, what] : {std::pair{"BM_ReaderLoadDecode", "reader (load, decode)"},
                                     std::pair{"BM_ReaderLoadDecodeCut", "reader (load, decode, cut into blocks)"}}) {
      const auto reader = times_.find(name);
      if (reader == times_.end()) {
        continue;
      }
      line(what, reader->second);
      // Above 1 means the reader is faster. For example, srec_cat at 200 ms and the reader at 20
      // ms print 10.00.
      out << std::setprecision(2) << "    srec_cat / reader: " << peer->second.wall / reader->second.wall
          << " by wall clock, " << peer->second.cpu / reader->second.cpu << " by processor time\n"
          << std::setprecision(1);
    }
  }

 private:
  struct Times {
    double wall = 0;
    double cpu = 0;
  };
  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
