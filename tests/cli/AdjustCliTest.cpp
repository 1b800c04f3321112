/*
 * Runs the lumoctl program as a child process, mostly on the virtual scanner, and checks its exit
 * codes, stdout and stderr for the adjust, check, motor-check, test-scan and batch commands.
 * JsonChecker confirms that --json output is exactly one JSON object, SideOf pulls one side's
 * numbers out of it, and InOrder checks that texts appear in sequence. Each AdjustCli test owns a
 * temporary folder whose "profile" subfolder is passed to every run; profile files must be written
 * before the run that reads them. Tests that span several programs share one virtual scanner
 * through a state file.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using clitest::RunLumoctl;
using clitest::RunResult;

// ---- a strict reader of one JSON value, for checking the output ----------

class JsonChecker {
 public:
  // Only a reference to the text is kept, so the string must outlive the checker; every use here
  // is a temporary inside one expression.
  explicit JsonChecker(const std::string& text) : text_(text) {}

  // True when the text is exactly one JSON object (a line end may follow).
  bool IsOneObject() {
    SkipBlanks();
    if (Peek() != '{' || !Value()) {
      return false;
    }
    SkipBlanks();
    return at_ == text_.size();
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void SkipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
      ++at_;
    }
  }
  bool Take(char c) {
    SkipBlanks();
    if (Peek() != c) {
      return false;
    }
    ++at_;
    return true;
  }
  bool String() {
    if (!Take('"')) {
      return false;
    }
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      }
      if (c == '\\') {
        const char escaped = Peek();
        ++at_;
        if (escaped == 'u') {
          // `at_` has already moved past the 'u' above, so each pass checks and then skips one of
          // the four digits. At the end of the text Peek gives '\0', which is not hex.
          for (int i = 0; i < 4; ++i, ++at_) {
            if (std::isxdigit(static_cast<unsigned char>(Peek())) == 0) {
              return false;
            }
          }
        } else if (std::string("\"\\/bfnrt").find(escaped) == std::string::npos) {
          return false;
        }
      }
    }
    return false;
  }
  // Accepts an optional minus and decimal digits, and the last character taken must be a digit, so
  // a bare "-" fails. In "1.5" the ".5" is left behind, so the enclosing list's comma or close
  // check fails.
  bool Number() {
    const std::size_t start = at_;
    if (Peek() == '-') {
      ++at_;
    }
    while (std::isdigit(static_cast<unsigned char>(Peek())) != 0) {
      ++at_;
    }
    return at_ > start && std::isdigit(static_cast<unsigned char>(text_[at_ - 1])) != 0;
  }
  // Compares at the current position and consumes the word only on a match. In "truex" the word is
  // consumed, and the stray 'x' then makes the next Take fail.
  bool Literal(const char* word) {
    const std::string expected(word);
    if (text_.compare(at_, expected.size(), expected) != 0) {
      return false;
    }
    at_ += expected.size();
    return true;
  }
  template <class Element>
  bool List(char open, char close, Element element) {
    if (!Take(open)) {
      return false;
    }
    if (Take(close)) {
      return true;
    }
    do {
      if (!element()) {
        return false;
      }
    } while (Take(','));
    return Take(close);
  }
  // Chooses by the first non-blank character. Anything not listed goes to Number, which fails when
  // no digit follows.
  bool Value() {
    SkipBlanks();
    switch (Peek()) {
      case '{':
        // An object member is a key string, a colon and a value. Value recurses, so the nesting
        // depth of the output sets the recursion depth.
        return List('{', '}', [this] { return String() && Take(':') && Value(); });
      case '[':
        return List('[', ']', [this] { return Value(); });
      case '"':
        return String();
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        return Number();
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// -1 marks a value that was not found. `leds` stays empty when the side did not match, which the
// tests catch by asserting three LEDs.
struct SideResult {
  int gain = -1;
  int offset = -1;
  std::vector<int> leds;
  int whiteMin = -1;
  int whiteMax = -1;
};

// The values of one side ("front" or "back") in the JSON result.
SideResult SideOf(const std::string& json, const std::string& side) {
  // The regex needs the keys in exactly this order with no blanks: gain, offset, a three-number
  // led array, an optional led2 array that is skipped, then optional white-min and white-max. Only
  // digits match, so a negative value is never found. Example:
  // "front":{"gain":120,"offset":12,"led":[900,950,1000],"white-min":3400,"white-max":3700} gives
  // gain 120 and whiteMin 3400.
  SideResult result;
  std::smatch match;
  const std::regex values("\"" + side +
                          "\":\\{\"gain\":(\\d+),\"offset\":(\\d+),\"led\":\\[(\\d+),(\\d+),(\\d+)\\]"
                          "(?:,\"led2\":\\[[0-9,]*\\])?(?:,\"white-min\":(\\d+),\"white-max\":(\\d+))?");
  if (std::regex_search(json, match, values)) {
    result.gain = std::stoi(match[1]);
    result.offset = std::stoi(match[2]);
    result.leds = {std::stoi(match[3]), std::stoi(match[4]), std::stoi(match[5])};
    if (match[6].matched) {
      result.whiteMin = std::stoi(match[6]);
      result.whiteMax = std::stoi(match[7]);
    }
  }
  return result;
}

// Whether `texts` appear in `output` in this order.
bool InOrder(const std::string& output, const std::vector<std::string>& texts) {
  // Each text is searched from the end of the previous match, so a text is never counted on top of
  // an earlier one. An empty list is true.
  std::size_t at = 0;
  for (const std::string& text : texts) {
    at = output.find(text, at);
    if (at == std::string::npos) {
      return false;
    }
    at += text.size();
  }
  return true;
}

class AdjustCli : public ::testing::Test {
 protected:
  // Each test stops at once when the lumoctl binary is missing, instead of failing on every run.
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath(); }

  // LED targets at 30 % of saturation instead of 80 %: the gain loop cannot
  // make up for the dim white and ends at its limit, as on a scanner with
  // weak LEDs.
  void DimGrayLedTargets() {
    // Writes 5270CTool.ini into the profile folder that Run passes on, so it must be called before
    // Run.
    std::filesystem::create_directories(folder_ / "profile");
    std::ofstream(folder_ / "profile" / "5270CTool.ini")
        << "[Scanner]\nSensorSaturateRateGrayFront=30\nSensorSaturateRateGrayBack=30\n";
  }

  RunResult Run(std::vector<std::string> arguments) {
    // Global options come before the command, so every call uses the temporary profile and the
    // virtual scanner.
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(), "--virtual"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  }

  testsupport::TempDir folder_;
};

// The parameter is (dpi, colour): the first is passed as --dpi, the second chooses "colour" or
// "gray".
class AdjustCliModes : public AdjustCli, public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  std::vector<std::string> ImageOptions() const {
    return {"--dpi", std::to_string(std::get<0>(GetParam())), "--mode", std::get<1>(GetParam()) ? "colour" : "gray"};
  }
  bool Colour() const { return std::get<1>(GetParam()); }
  int Dpi() const { return std::get<0>(GetParam()); }
};

// Every mode ends inside its bands: both light groups light the line, so
// the gain loop reaches its target in gray as in colour.
TEST_P(AdjustCliModes, SensorsEndOkWithTheGainsAwayFromTheirLimits) {
  std::vector<std::string> arguments{"adjust", "sensors", "--json"};
  const auto image = ImageOptions();
  arguments.insert(arguments.end(), image.begin(), image.end());
  const RunResult result = Run(arguments);
  ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
  EXPECT_TRUE(JsonChecker(result.out).IsOneObject()) << result.out;
  EXPECT_TRUE(Contains(result.out, "\"result\":\"ok\"")) << result.out;
  EXPECT_FALSE(Contains(result.out, "\"warnings\"")) << result.out;
  EXPECT_TRUE(Contains(result.out, "\"resolution\":" + std::to_string(Dpi())));
  EXPECT_TRUE(InOrder(result.err,
                      {"Sensor Adjustment Start...", "LED Adjustment...", "Anapro Adjustment...", "Bit Adjustment..."}))
      << result.err;

  // The LED values scale with the resolution (the 300 dpi sensor collects
  // twice the light); in gray blue aims at 1 above dark.
  const int scale = Dpi() == 300 ? 2 : 1;
  for (const std::string side : {"front", "back"}) {
    const SideResult values = SideOf(result.out, side);
    ASSERT_EQ(values.leds.size(), 3u) << side << ": " << result.out;
    if (Colour()) {
      for (const int led : values.leds) {
        EXPECT_GT(led, 800 / scale) << side;
        EXPECT_LT(led, 1600 / scale) << side;
      }
    } else {
      EXPECT_GT(values.leds[1], 200 / scale) << side;
      EXPECT_LT(values.leds[1], 440 / scale) << side;
      EXPECT_LE(values.leds[2], 2) << side;
    }
    // The dark-corrected white line: above the check's 100 everywhere.
    EXPECT_GE(values.whiteMin, 100) << side;
    EXPECT_LE(values.whiteMax, 4095) << side;
    EXPECT_GT(values.whiteMax, values.whiteMin) << side;
    EXPECT_GT(values.gain, 35) << side << " (\"GrayGainMin\", \"RedGainMin\")";
    EXPECT_LT(values.gain, 250) << side;
  }
}

TEST_P(AdjustCliModes, LampSucceedsWithTheWhiteLevelAtTheGainTarget) {
  std::vector<std::string> arguments{"adjust", "lamp", "--json"};
  const auto image = ImageOptions();
  arguments.insert(arguments.end(), image.begin(), image.end());
  const RunResult result = Run(arguments);
  ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
  EXPECT_TRUE(JsonChecker(result.out).IsOneObject()) << result.out;
  // Half at 300 dpi, matching the factor of 2 used for the LED bands in the test above.
  const int limit = Dpi() == 300 ? 850 : 1700;
  for (const std::string side : {"front", "back"}) {
    const SideResult values = SideOf(result.out, side);
    ASSERT_EQ(values.leds.size(), 3u) << side << ": " << result.out;
    // Within 90 either side of 3000, that is 2910 to 3090.
    EXPECT_NEAR(values.whiteMin, 3000, 90) << side << " (\"GainTarget\" 3000)";
    EXPECT_GT(values.gain, 0) << side;
    EXPECT_LE(values.gain, 255) << side;
    EXPECT_GT(values.offset, 0) << side << ": the dark level is lifted to about 10";
    for (const int led : values.leds) {
      EXPECT_GT(led, 0) << side;
      EXPECT_LE(led, limit) << side;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ResolutionsAndModes, AdjustCliModes,
                         ::testing::Combine(::testing::Values(300, 600), ::testing::Bool()), [](const auto& test) {
                           return std::to_string(std::get<0>(test.param)) +
                                  (std::get<1>(test.param) ? "Colour" : "Gray");
                         });

TEST_F(AdjustCli, PlainTextEndsWithTheValuesPerSide) {
  const RunResult result = Run({"adjust", "led", "--dpi", "300", "--mode", "colour"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(InOrder(result.out, {"adjust led: ok\n", "resolution: 300 dpi, colour\n", "front: gain ", ", led ",
                                   "back: gain ", ", led "}))
      << result.out;
  EXPECT_TRUE(InOrder(result.err, {"Offset Adjustment ...\n", "LED Adjustment...\n"})) << result.err;
}

TEST_F(AdjustCli, AFailedCheckGivesItsTextAndExitCode1) {
  // Alone, the bit adjustment runs with the values of this run: all LEDs 0,
  // so the white check fails on the front first.
  const RunResult plain = Run({"adjust", "bits", "--dpi", "300"});
  // In plain mode a failed check gives exit code 1 with its text on stderr and nothing on stdout.
  // With --json the error and the progress so far go into the one object on stdout.
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_TRUE(Contains(plain.err, "White Level Error - Front\n")) << plain.err;
  EXPECT_TRUE(plain.out.empty()) << plain.out;

  const RunResult json = Run({"adjust", "bits", "--dpi", "300", "--json"});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_TRUE(JsonChecker(json.out).IsOneObject()) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"result\":\"error\",\"error\":\"White Level Error - Front\"")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"progress\":[\"Bit Adjustment...\"]")) << json.out;
}

TEST_F(AdjustCli, AWarningIsALinePerSideAndExitCode3) {
  DimGrayLedTargets();
  const RunResult result = Run({"adjust", "sensors"});
  // A warning gives exit code 3. Each side gets its own warning line before the per-side values,
  // and a gain of 255 is reported at the limit.
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_TRUE(InOrder(result.out,
                      {"adjust sensors: warning\n", "warning: front: white ", " outside 3375..3795; ", "gain 255",
                       " at the limit\n", "warning: back: white ", "resolution: 600 dpi, gray\n", "front: gain 255"}))
      << result.out;
}

// The mean sample of a test scan's TIFF (16-bit samples from byte 256).
double MeanSample(const std::filesystem::path& path) {
  // The whole file is read. Each pair of bytes from offset 256 on is taken as a little-endian
  // 16-bit sample, and an odd last byte is dropped. Example: bytes 0x34, 0x12 give 52 + 256 × 18 =
  // 4660. A file of 256 bytes or fewer gives 0.
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t at = 256; at + 1 < bytes.size(); at += 2) {
    sum += static_cast<unsigned char>(bytes[at]) + 256.0 * static_cast<unsigned char>(bytes[at + 1]);
    ++count;
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// The adjusted values live only as long as the program: a batch adjusts and
// scans on one scanner object, --save-to-flash keeps them for the next
// program; without either the next program scans with the scanner's own.
TEST_F(AdjustCli, AdjustedValuesReachALaterTestScanThroughBatchOrFlash) {
  // Every run names the same state file, so whatever one program writes to the virtual scanner's
  // flash is seen by the next.
  const std::string state = (folder_ / "scanner.state").string();
  const auto run = [&](std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(), "--virtual=" + state};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  };
  // A short test scan: a third of an inch at 300 dpi.
  std::filesystem::create_directories(folder_ / "profile");
  std::ofstream(folder_ / "profile" / "5270CTool.ini") << "[Scanner]\nScan Length=400\n";
  const auto scan = [&](const std::string& name) {
    const auto path = folder_ / name;
    const RunResult result = run({"test-scan", "--colour", "--dpi", "300", "--out", path.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return MeanSample(path);
  };
  const double unadjusted = scan("unadjusted.tif");

  const auto steps = folder_ / "steps.txt";
  std::ofstream(steps) << "# adjust, then scan with the adjusted values\n"
                       << "adjust sensors --mode colour --dpi 300\n\n"
                       << "test-scan --colour --dpi 300 --out \"" << (folder_ / "batch.tif").string() << "\"\n";
  const RunResult batch = run({"batch", steps.string()});
  ASSERT_EQ(batch.exitCode, 0) << batch.err << batch.out;
  EXPECT_TRUE(
      InOrder(batch.err, {"batch: line 2: adjust sensors --mode colour --dpi 300\n", "batch: line 4: test-scan"}))
      << batch.err;
  EXPECT_TRUE(InOrder(batch.out, {"adjust sensors: ok\n", "test-scan: "})) << batch.out;
  const double batched = MeanSample(folder_ / "batch.tif");
  // The batch scan must differ from the unadjusted one by more than 5 %. The next program,
  // scanning within 1 % of the unadjusted level, shows that nothing was kept after the batch.
  EXPECT_GT(std::abs(batched - unadjusted), 0.05 * unadjusted) << batched << " against " << unadjusted;
  EXPECT_NEAR(scan("still-unadjusted.tif"), unadjusted, 0.01 * unadjusted) << "the batch saved nothing";

  const RunResult saved = run({"adjust", "sensors", "--mode", "colour", "--dpi", "300", "--save-to-flash"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err << saved.out;
  EXPECT_TRUE(Contains(saved.out, "saved to flash\n")) << saved.out;
  // After --save-to-flash a new program scans within 1 % of the batch's adjusted scan.
  EXPECT_NEAR(scan("saved.tif"), batched, 0.01 * batched);
}

// In gray both LED groups take part; the flash keeps one on-time per colour,
// so the next program must still scan as brightly as the adjusting one did.
TEST_F(AdjustCli, AGrayResultSavedToFlashScansAsBrightlyInTheNextProgram) {
  const std::string state = (folder_ / "scanner.state").string();
  const auto run = [&](std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(), "--virtual=" + state};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  };
  std::filesystem::create_directories(folder_ / "profile");
  std::ofstream(folder_ / "profile" / "5270CTool.ini") << "[Scanner]\nScan Length=400\n";
  const auto steps = folder_ / "steps.txt";
  std::ofstream(steps) << "adjust sensors\ntest-scan --out \"" << (folder_ / "batch.tif").string() << "\"\n";
  const RunResult batch = run({"batch", steps.string()});
  ASSERT_EQ(batch.exitCode, 0) << batch.err << batch.out;
  const double batched = MeanSample(folder_ / "batch.tif");
  ASSERT_GT(batched, 0.0);

  const RunResult saved = run({"adjust", "sensors", "--save-to-flash"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err << saved.out;
  EXPECT_TRUE(Contains(saved.out, "adjust sensors: ok\n")) << saved.out;
  EXPECT_TRUE(Contains(saved.out, "saved to flash\n")) << saved.out;
  const RunResult scan = run({"test-scan", "--out", (folder_ / "saved.tif").string()});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_NEAR(MeanSample(folder_ / "saved.tif"), batched, 0.01 * batched);
}

TEST_F(AdjustCli, ARailedResultIsNotSavedToFlash) {
  DimGrayLedTargets();
  const RunResult result = Run({"adjust", "sensors", "--save-to-flash", "--json"});
  EXPECT_EQ(result.exitCode, 3) << result.err;
  // Exit code 3 means the gain ended at its limit, and the JSON reports that nothing was saved.
  EXPECT_TRUE(Contains(result.out, "\"saved-to-flash\":false")) << result.out;
}

struct BatchCase {
  const char* name;
  std::string lines;
  int exitCode;
  std::string error;  // on stderr
};

TEST_F(AdjustCli, ABatchStopsAtTheFirstFailure) {
  DimGrayLedTargets();  // "adjust sensors" ends with a warning
  const BatchCase cases[] = {
      {"a warning goes on", "adjust sensors --dpi 300\ncheck connection\n", 3, "batch: line 2: check connection\n"},
      {"a failure stops", "adjust bits --dpi 300\ncheck connection\n", 1, "batch: line 1: the batch stops here\n"},
      {"a usage error stops", "adjust sensors --dpi 400\ncheck connection\n", 2,
       "batch: line 1: the batch stops here\n"},
      {"an open quote", "capture --out \"x.txt\n", 2, "batch: line 1: a quote is not closed\n"},
      {"no nesting", "batch other.txt\n", 2, "a batch cannot run a batch"},
      {"no global options", "--virtual identify\n", 2, "global options belong on the lumoctl command line"},
      {"a group alone", "adjust\n", 2, "batch: line 1: "},
  };
  for (const BatchCase& c : cases) {
    const auto file = folder_ / "batch.txt";
    std::ofstream(file) << c.lines;
    const RunResult result = Run({"batch", file.string()});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
    EXPECT_TRUE(Contains(result.err, c.error)) << c.name << ": " << result.err;
  }
  // A batch file that cannot be read gives exit code 1, not a usage error.
  const RunResult missing = Run({"batch", (folder_ / "none.txt").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Contains(missing.err, "batch: cannot read ")) << missing.err;
}

TEST_F(AdjustCli, ConnectionCheckPasses) {
  const RunResult result = Run({"check", "connection"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "check connection: ok\n");
  EXPECT_TRUE(Contains(result.err, "Check Sensor Connected...")) << result.err;
}

TEST_F(AdjustCli, MotorCheckReportsItsSteps) {
  const RunResult result = Run({"motor-check", "--json"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(JsonChecker(result.out).IsOneObject()) << result.out;
  EXPECT_TRUE(Contains(result.out,
                       "\"progress\":[\"Motor Check Start.\",\"Motor Check Hi Speed.\","
                       "\"Motor Check Low Speed.\",\"Motor Check End.\"]"))
      << result.out;
  EXPECT_TRUE(InOrder(result.err,
                      {"Motor Check Start.", "Motor Check Hi Speed.", "Motor Check Low Speed.", "Motor Check End."}))
      << result.err;
}

TEST_F(AdjustCli, AResolutionWithoutDummyPixelTableIsAUsageError) {
  // 400 dpi has no dummy pixel table, so the command is refused with usage exit code 2.
  const RunResult result = Run({"adjust", "lamp", "--dpi", "400"});
  EXPECT_EQ(result.exitCode, 2) << result.err;
}

TEST_F(AdjustCli, NoScannerIsReportedInTheJsonToo) {
  // --device names a scanner that does not exist instead of using --virtual. This gives exit code
  // 1, and the JSON output is still one whole object.
  const RunResult result = RunLumoctl(
      {"--profile", (folder_ / "profile").string(), "--device", "STI\\NOTHING HERE", "adjust", "sensors", "--json"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(JsonChecker(result.out).IsOneObject()) << result.out;
  EXPECT_TRUE(Contains(result.out, "\"error\":\"No Devices Found.\"")) << result.out;
}

}  // namespace
