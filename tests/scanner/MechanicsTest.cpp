/*
 * Checks the bytes that the switch, motor and LED objects and the motor check send. Every command
 * goes to a RecordingCommandObject, and the data-out bytes are filtered by the sub-command in byte
 * 2 of each command block. The clutch, shutter and flapper share one remembered switch byte that
 * outlives any device, so the fixture clears it before each test. The motor and LED objects
 * swallow command errors, and their flags follow the requests, while RunMotorCheck lets an error
 * escape. Destructors are expected to send the resting state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/RecordingCommandObject.h"
#include "link/VendorCommands.h"
#include "platform/Clock.h"
#include "scanner/CLED.h"
#include "scanner/CMotors.h"
#include "scanner/CSwitch.h"
#include "scanner/MotorCheck.h"

namespace {

using linktest::RecordedCommand;
using linktest::RecordingCommandObject;
using Bytes = std::vector<std::uint8_t>;

// Sub-command values matched against byte 2 of each recorded command block; the flatbed motor and
// the three switches share one value, so their data lands in one filtered list.
constexpr std::uint8_t kMainMotor = 0x50;
constexpr std::uint8_t kPickMotor = 0x5E;
constexpr std::uint8_t kFlatbedOrSwitches = 0x5F;
constexpr std::uint8_t kLedState = 0x53;

std::uint8_t SubCommand(const RecordedCommand& command) {
  // at() throws on a command block shorter than three bytes, so the test fails instead of reading
  // past it.
  return command.cdb.at(2);
}

// The data bytes of every command with `subCommand`, in order.
std::vector<Bytes> Sent(const RecordingCommandObject& device, std::uint8_t subCommand) {
  std::vector<Bytes> sent;
  for (const RecordedCommand& command : device.commands) {
    if (SubCommand(command) == subCommand) {
      sent.push_back(command.dataOut);
    }
  }
  return sent;
}

CCmdError Refused() {
  // A sense-data error used by every test that makes the recording device refuse a command.
  return linktest::SenseError(0x05, 0x24, 0x00);
}

// Every switch off, so that each test starts from a known remembered byte.
class SwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset goes to a separate recorder so the fixture's device starts with no commands; the
    // assert shows the remembered byte is shared, not kept per device.
    RecordingCommandObject reset;
    vendor::SetSwitches(reset, vendor::kSwitchClutch | vendor::kSwitchShutter | vendor::kSwitchFlapper, false);
    ASSERT_EQ(vendor::RememberedSwitches(), 0);
  }

  RecordingCommandObject device;
};

TEST_F(SwitchTest, ShutterAfterClutchSendsBothBitsAndClutchOffKeepsTheShutter) {
  CClutch clutch(device);
  CShutter shutter(device);
  clutch.Start();
  shutter.Start();
  clutch.Stop();
  // From the sends, clutch is bit 0x01 and shutter 0x02, and each change sends the whole byte:
  // shutter on after clutch sends 0x03, then clutch off sends 0x02.
  EXPECT_EQ(Sent(device, kFlatbedOrSwitches), (std::vector<Bytes>{{0x01}, {0x03}, {0x02}}));
  EXPECT_TRUE(shutter.IsRunning());
  EXPECT_FALSE(clutch.IsRunning());
}

TEST_F(SwitchTest, FailedChangeKeepsTheRememberedByteAndTheNextChangeGoesThrough) {
  CFlapper flapper(device);
  CClutch clutch(device);
  // Only the next command is refused, so the flapper's start fails and the clutch's later start
  // goes through.
  device.ScriptError(Refused());
  flapper.Start();  // swallowed
  EXPECT_TRUE(flapper.IsRunning()) << "the flag follows the request, not the scanner";
  EXPECT_EQ(vendor::RememberedSwitches(), 0);

  clutch.Start();
  // The clutch sends 0x01, not 0x05, because the refused flapper bit never entered the remembered
  // byte.
  EXPECT_EQ(vendor::RememberedSwitches(), 0x01);
  EXPECT_EQ(Sent(device, kFlatbedOrSwitches).back(), Bytes{0x01});
}

TEST_F(SwitchTest, DestructorTurnsOffOnlyASwitchThatIsOn) {
  {
    // Locals are destroyed in reverse order: the flapper sends its 0x00 first, and the idle clutch
    // sends nothing.
    CClutch idle(device);
    CFlapper on(device);
    on.Start();
  }
  EXPECT_EQ(Sent(device, kFlatbedOrSwitches), (std::vector<Bytes>{{0x04}, {0x00}}));
}

TEST(MotorTest, MainMotorStartsForwardInColourAtSpeed200) {
  RecordingCommandObject device;
  CMainMotor motor(device);
  motor.Start();
  // Bytes 0 and 1 hold a big-endian speed (0x00C8 is 200), and byte 2 is a flag byte.
  EXPECT_EQ(Sent(device, kMainMotor), (std::vector<Bytes>{{0x00, 0xC8, 0x01}}));
}

TEST(MotorTest, ReversedPickMotorSendsSpeedAndBothFlags) {
  RecordingCommandObject device;
  {
    CPickMotor motor(device);
    // 300 is 0x012C, so bytes 0 and 1 are 0x01, 0x2C, and flag byte 0x03 carries both flags; the
    // later gray and forward calls send nothing, since only the destructor's all-zero stop
    // follows.
    motor.SetSpeed(300);
    motor.SetReverse();
    motor.Start();
    motor.SetGray();
    motor.SetForward();  // takes effect at the next start only
  }
  EXPECT_EQ(Sent(device, kPickMotor), (std::vector<Bytes>{{0x01, 0x2C, 0x03}, {0x00, 0x00, 0x00}}));
}

TEST(MotorTest, FlatbedMotorSendsRunValueAndFlags) {
  RecordingCommandObject device;
  {
    // Shares the switches' sub-command; its run value 1 fills bytes 0 and 1, and the reversed
    // start sets flag byte 0x03.
    CFlatBetMotor motor(device);
    motor.SetReverse();
    motor.Start();
  }
  EXPECT_EQ(Sent(device, kFlatbedOrSwitches), (std::vector<Bytes>{{0x00, 0x01, 0x03}, {0x00, 0x00, 0x00}}));
}

TEST(MotorTest, DestructorsLeaveTheMechanicsAtRest) {
  RecordingCommandObject device;
  { CMainMotor idle(device); }
  EXPECT_TRUE(device.commands.empty()) << "a main motor that does not run gets no stop";
  {
    CMainMotor running(device);
    running.Start();
  }
  EXPECT_EQ(Sent(device, kMainMotor).back(), (Bytes{0x00, 0x00, 0x00}));
  // Cleared so the counts below see only the destructors of motors that never started.
  device.commands.clear();
  { CPickMotor idle(device); }
  { CFlatBetMotor idle(device); }
  EXPECT_EQ(Sent(device, kPickMotor).size(), 1u) << "the pick motor always gets a stop";
  EXPECT_EQ(Sent(device, kFlatbedOrSwitches).size(), 1u) << "the flatbed motor always gets a stop";
}

TEST(MotorTest, CommandErrorsAreSwallowed) {
  RecordingCommandObject device;
  // Every command is refused, including the destructor's stop at the end of the test.
  device.responder = [](const RecordedCommand&) { return linktest::Reply{{}, Refused()}; };
  CMainMotor motor(device);
  EXPECT_NO_THROW(motor.Start());
  EXPECT_TRUE(motor.IsRunning());
  EXPECT_NO_THROW(motor.Stop());
  EXPECT_FALSE(motor.IsRunning());
  motor.Start();
  // The destructor's stop fails too and must not throw.
}

// One LED setting and the first data byte it must produce.
struct LedCase {
  bool red;
  bool green;
  bool blue;
  bool front;
  bool back;
  std::uint8_t byte0;
};

class LedStateTest : public ::testing::TestWithParam<LedCase> {};

TEST_P(LedStateTest, ByteZeroCombinesColoursAndSides) {
  const LedCase& c = GetParam();
  RecordingCommandObject device;
  {
    CLED leds(device);
    leds.SetRed(c.red);
    leds.SetGreen(c.green);
    leds.SetBlue(c.blue);
    leds.SetFront(c.front);
    leds.SetBack(c.back);
    leds.SetSecondGreen(true);  // kept, never sent
  }
  const std::vector<Bytes> sent = Sent(device, kLedState);
  // Seven LED commands in all: the sixth holds the final colour and side combination, and the last
  // is the destructor's all-off.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[5], (Bytes{c.byte0, 0, 0, 0, 0}));
  EXPECT_EQ(sent.back(), (Bytes{0, 0, 0, 0, 0})) << "the destructor switches everything off";
}

// From these cases, the colours form a nibble in which red and blue together give 0x5 and green
// gives 0x2. Front puts that nibble high and back puts it low, so red, green and blue with back
// only give 0x07, and no side gives 0x00.
INSTANTIATE_TEST_SUITE_P(Cases, LedStateTest,
                         ::testing::Values(LedCase{true, false, true, true, false, 0x50},
                                           LedCase{true, false, true, true, true, 0x55},
                                           LedCase{true, true, true, false, true, 0x07},
                                           LedCase{false, true, false, true, true, 0x22},
                                           LedCase{true, true, true, false, false, 0x00}));

TEST(MotorCheckTest, SendsStopsAndStartsInOrderWithTheWaits) {
  RecordingCommandObject device;
  std::vector<std::string> texts;
  const std::uint64_t started = platform::Clock::Now();
  // The callback collects each progress text in order.
  RunMotorCheck(device, std::chrono::milliseconds(3000), [&texts](const std::string& text) { texts.push_back(text); });
  // Two waits of 3000 each, so at least 6000 must pass.
  EXPECT_GE(platform::Clock::Now() - started, 6000u) << "two waits of the check time on the platform clock";

  const Bytes stop{0, 0, 0};
  const Bytes high{0x00, 100, 0x00};
  const Bytes low{0x02, 0x58, 0x00};
  std::vector<std::pair<std::uint8_t, Bytes>> sent;
  for (const RecordedCommand& command : device.commands) {
    sent.emplace_back(SubCommand(command), command.dataOut);
  }
  // Both motors stop, run at speed 100, stop, run at speed 600 (0x0258) and stop again, the main
  // motor before the pick motor each time.
  const std::vector<std::pair<std::uint8_t, Bytes>> expected{
      {kMainMotor, stop}, {kPickMotor, stop}, {kMainMotor, high}, {kPickMotor, high}, {kMainMotor, stop},
      {kPickMotor, stop}, {kMainMotor, low},  {kPickMotor, low},  {kMainMotor, stop}, {kPickMotor, stop}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(texts, (std::vector<std::string>{"Motor Check Start.", "Motor Check Hi Speed.", "Motor Check Low Speed.",
                                             "Motor Check End."}));
}

TEST(MotorCheckTest, ACommandErrorEndsTheCheckAtTheFailingCommand) {
  RecordingCommandObject device;
  // The responder sees the fourth command already recorded, so the pick motor's high-speed start
  // is the one refused.
  device.responder = [&device](const RecordedCommand&) {
    return device.commands.size() == 4 ? linktest::Reply{{}, Refused()} : linktest::Reply{};
  };
  std::vector<std::string> texts;
  EXPECT_THROW(RunMotorCheck(device, std::chrono::milliseconds(3000),
                             [&texts](const std::string& text) { texts.push_back(text); }),
               CCmdError);
  // Nothing after the failing command is sent, and the end text never appears.
  EXPECT_EQ(device.commands.size(), 4u);
  EXPECT_EQ(texts.back(), "Motor Check Hi Speed.");
}

}  // namespace
