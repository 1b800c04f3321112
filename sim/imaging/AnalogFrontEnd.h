#pragma once

#include <cstdint>

// The analog front end of one sensor side. The sensor signal is in input
// units; each sensor segment passes one programmable stage that subtracts an
// offset (a fixed number of input units per offset step, before the gain),
// amplifies, and feeds the 12-bit converter (output clamped to 0..4095).
//
// The stage has two sets of registers. Each segment has its own gain and
// offset (the sensor setting page's segment bytes); a segment register that
// holds 0 has no value of its own, and the side's common (channel) register
// (the page's spare bytes) takes its place. The two register sets steer the
// amplifier through different curves:
//
//   segment:  A(g) = (351 / 656) x (3g + 656) / (351 - g)      (A(0) = 1)
//             offset step 262400 / (156 x 351) input units
//   channel:  A(g) = 335 / (335 - g)                          (A(0) = 1)
//             offset step 2743650 / (2000 x 335) input units
//
// With the segment curve the formulas of the model-based offset and gain
// adjustments hold exactly; with the channel curve one step of the
// iterative gain loop (gain' = 335 - (335 - gain) x level / target) lands on
// its target, and the single-pass offset formula counts in its steps.
namespace sim::afe {

inline constexpr double kOffsetStep = 262400.0 / (156.0 * 351.0);           // 4.792 input units
inline constexpr double kChannelOffsetStep = 2743650.0 / (2000.0 * 335.0);  // 4.095 input units
inline constexpr int kMaxOutput = 4095;

constexpr double Amplification(int gain) {
  return (351.0 / 656.0) * (3.0 * gain + 656.0) / (351.0 - gain);
}

constexpr double ChannelAmplification(int gain) {
  return 335.0 / (335.0 - gain);
}

// What one segment's stage does with the registers in force.
struct Stage {
  double amplification = 1.0;
  double offsetInput = 0.0;  // input units subtracted before the gain
};

constexpr Stage SegmentStage(int segmentGain, int segmentOffset, int channelGain, int channelOffset) {
  Stage stage;
  stage.amplification = segmentGain != 0 ? Amplification(segmentGain) : ChannelAmplification(channelGain);
  stage.offsetInput = segmentOffset != 0 ? kOffsetStep * segmentOffset : kChannelOffsetStep * channelOffset;
  return stage;
}

}  // namespace sim::afe
