/*
 * Runs one adjustment job on the worker thread. Run calls the custom routine or the flag routine,
 * and turns a command error into a shown message and the error flag. The feed routines start the
 * motors and poll the status, watching for an open cover, the sensor mask, the timeout flag that
 * the host's timer sets and the stop flag that other threads set; every shown failure goes through
 * Fail, which sets error_. RunDfdAdjustment feeds a sheet, steps a calibration value until the
 * sensor level is in range, ejects the sheet, then corrects the decision target over up to four
 * registration passes.
 */
#include "adjust/AdjustmentRun.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "adjust/SensorConnection.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"
#include "scanner/ServiceCounters.h"

namespace {

constexpr std::uint16_t kRunnerMotorSpeed = 300;
constexpr std::uint16_t kPickFeedSpeed = 200;
constexpr int kFeedCountdown = 20;
constexpr int kMotorStopCountdown = 9;
constexpr int kDfdFeedTimeoutMs = 5000;
constexpr int kDfdExitTimeoutMs = 20000;
constexpr int kDfdCalibrationSteps = 256;
constexpr int kDfdPasses = 4;

}  // namespace

AdjustmentRun::AdjustmentRun(CScanner& scanner, Host& host)
    : scanner_(scanner), host_(host), mainMotor_(scanner), pickMotor_(scanner) {
  // Both motors get the same speed, direction and gray setting.
  for (CMotor* motor : {static_cast<CMotor*>(&mainMotor_), static_cast<CMotor*>(&pickMotor_)}) {
    motor->SetSpeed(kRunnerMotorSpeed);
    motor->SetForward();
    motor->SetGray();
  }
}

AdjustmentRun::~AdjustmentRun() = default;

std::string AdjustmentRun::Prefix() const {
  // Run number 0 means there is no prefix.
  if (runNumber_ == 0) {
    return {};
  }
  char text[32];
  std::snprintf(text, sizeof text, "No.%d\n\n", runNumber_);
  return text;
}

void AdjustmentRun::Run() {
  try {
    if (custom_) {
      custom_(scanner_);
    } else {
      FlagRoutine();
    }
  } catch (const CCmdError& failure) {
    StopMotors();
    error_ = true;
    host_.ShowMessage(LocText(failure.GetErrorText()));
  }
  // A stop request marks the run as failed even when the routine returned normally.
  if (stop_) {
    error_ = true;
  }
}

void AdjustmentRun::FlagRoutine() {
  scanner_.ObjectPosition(0);
  // Each set connection flag runs the same check once.
  for (const bool check : {flags_.connectionCheckA, flags_.connectionCheckB}) {
    if (check) {
      scanner_.ShowStatus(LocText("Check Sensor Connected..."));
      CheckSensorConnection(scanner_);
    }
  }
  // A failed double-feed adjustment has already shown its failure and ends the routine, skipping
  // the later steps.
  if (flags_.doubleFeed && !RunDfdAdjustment()) {
    return;
  }
  if (flags_.registration) {
    registration_ = RegistAdjustment(scanner_, true, false);
  }
  if (flags_.documentBody) {
    DokotaiAdjustment(scanner_);
  }
  if (flags_.clearCounters) {
    servicecounters::ClearAll(scanner_);
  }
}

void AdjustmentRun::Fail(const std::string& text) {
  error_ = true;
  host_.ShowMessage(text);
}

void AdjustmentRun::StopMotors() {
  mainMotor_.Stop();
  pickMotor_.Stop();
}

std::uint32_t AdjustmentRun::PollStatus() {
  // The host gets its hook before each status read, so a host without its own timer can set the
  // timeout here.
  host_.OnFeedPoll(*this);
  return scanner_.GetSensorStatus();
}

bool AdjustmentRun::StopRequestedInLoop() {
  if (!stop_) {
    // Pace the loop so that it never spins a core; at time scale 0 the
    // wait only moves the logical clock on.
    platform::Clock::Sleep(std::chrono::milliseconds(kFeedPollMs));
    return false;
  }
  // On a stop request the motors and the feed timer are stopped before the loop ends.
  StopMotors();
  host_.StopFeedTimer();
  LogPrint("%s\n", kStoppedText);
  return true;
}

int AdjustmentRun::FeedSheet(int timeoutMs, std::uint32_t sensorMask) {
  // Without a sheet in the feeder, the routine fails before any motor starts.
  if ((PollStatus() & kStatusSheetInFeeder) == 0) {
    Fail(kNotPaperText);
    return 0;
  }
  // The flag is cleared before the timer starts, so an earlier expiry cannot end this feed.
  timeout_ = false;
  host_.StartFeedTimer(timeoutMs);
  pickMotor_.SetSpeed(kPickFeedSpeed);
  pickMotor_.SetForward();
  pickMotor_.Start();
  mainMotor_.Start();
  int countdown = kFeedCountdown;
  for (;;) {
    const std::uint32_t status = PollStatus();
    if ((status & kStatusCoverOpen) != 0) {
      StopMotors();
      host_.StopFeedTimer();
      Fail(kCoverOpenText);
      return 0;
    }
    // The countdown does not reset when the sensor clears. On the 11th covered poll (countdown 9)
    // the motors and the timer stop; on the 20th covered poll the routine returns 1.
    if ((status & sensorMask) != 0) {
      --countdown;
      if (countdown == kMotorStopCountdown) {
        host_.StopFeedTimer();
        StopMotors();
      }
      if (countdown == 0) {
        return 1;
      }
    } else if (timeout_) {
      StopMotors();
      Fail(kFeedTimeoutText);
      return 0;
    }
    if (StopRequestedInLoop()) {
      return 0;
    }
  }
}

int AdjustmentRun::WaitSheetOut(int timeoutMs, std::uint32_t sensorMask) {
  timeout_ = false;
  host_.StartFeedTimer(timeoutMs);
  mainMotor_.Start();
  // The pick motor runs in reverse while the main motor carries the sheet out.
  pickMotor_.SetReverse();
  pickMotor_.Start();
  int countdown = kFeedCountdown;
  for (;;) {
    const std::uint32_t status = PollStatus();
    if ((status & kStatusCoverOpen) != 0) {
      StopMotors();
      host_.StopFeedTimer();
      Fail(kCoverOpenText);
      return 0;
    }
    // The countdown is checked before it is decremented, so the routine returns on the 21st clear
    // poll.
    if ((status & sensorMask) == 0) {
      if (countdown == 0) {
        host_.StopFeedTimer();
        StopMotors();
        return 1;
      }
      --countdown;
    } else if (timeout_) {
      StopMotors();
      Fail(kFeedTimeoutText);
      return 0;
    }
    if (StopRequestedInLoop()) {
      return 0;
    }
  }
}

bool AdjustmentRun::RunDfdAdjustment() {
  const ScannerParameters& parameters = scanner_.Parameters();
  const std::int32_t lightTarget = parameters.dfdDefaultReceiveLight.Get();
  const std::int32_t range = parameters.dfdDefaultTargetLightRange.Get();
  const auto paperValue = static_cast<std::uint16_t>(lightTarget * parameters.dfdDefaultPaper.Get());
  const auto thickness = static_cast<std::uint16_t>(parameters.dfdDefaultThickness.Get());
  dfd_ = {};

  (void)scanner_.ReadDfdData();
  scanner_.WriteDfdData(std::array<std::uint16_t, 4>{0, paperValue, thickness,
                                                     static_cast<std::uint16_t>(parameters.dfdDefaultTarget.Get())});
  if (FeedSheet(kDfdFeedTimeoutMs, kFeedSensorMask) == 0) {
    return false;
  }

  // Stage 1: the calibration value that brings the sensor level through
  // the sheet within the range of the light target.
  std::uint8_t value = 0;
  bool reached = false;
  // A level above the target raises the value, a level below lowers it, within 0..255. Example:
  // target 100 and range 5 with level 110 raise it by 1. At a clamp the loop repeats until all 256
  // steps are used.
  for (int step = 0; step < kDfdCalibrationSteps && !reached; ++step) {
    if ((PollStatus() & kStatusCoverOpen) != 0) {
      Fail(kCoverOpenText);
      return false;
    }
    if (stop_) {
      return false;
    }
    scanner_.SetDfdCalValue(value);
    const std::int32_t level = ReadAdByte(scanner_, kAdSensorLevel);
    const std::int32_t deviation = level - lightTarget;
    if (std::abs(deviation) <= range) {
      reached = true;
    } else if (deviation > 0 && value < 255) {
      ++value;
    } else if (deviation < 0 && value > 0) {
      --value;
    }
  }
  // The value reached is stored even when the range was not met.
  dfd_.calibrationValue = value;
  if (!reached) {
    Fail(kDfdFaultText);
    return false;
  }
  // The sheet is fed out past the exit sensors before stage 2.
  if (WaitSheetOut(kDfdExitTimeoutMs, kExitSensorMask) == 0) {
    return false;
  }

  // Stage 2: the decision target that brings the adjust value of a fed
  // sheet within the range of the light target.
  auto target = ReadAdByte(scanner_, kAdAverageLevel);
  for (int pass = 1; pass <= kDfdPasses; ++pass) {
    scanner_.WriteDfdData(std::array<std::uint16_t, 4>{0, paperValue, thickness, target});
    dfd_.decisionTarget = target;
    dfd_.passes = pass;
    RegistAdjustment(scanner_, false, false);
    // The adjust value is read after each registration pass with the written target.
    dfd_.measured = scanner_.ReadAdjustValue(scanner_.GetFirmwareRevision());
    const std::int32_t error = dfd_.measured - lightTarget;
    if (std::abs(error) <= range) {
      dfd_.done = true;
      return true;
    }
    // The next target comes from DfdNextTarget, told whether this was the first pass.
    target = DfdNextTarget(target, error, pass == 1);
  }
  char text[32];
  // After four passes outside the range, the last measured value is shown after "NG".
  std::snprintf(text, sizeof text, "NG   %d", dfd_.measured);
  Fail(text);
  return false;
}
