#pragma once
// The needle meter's ballistics: the processor publishes each channel's block
// peak in dB into keldane::MeterLevels; the client takes those on a timer,
// smooths each channel and hands one value 0…1 (the loudest channel between
// minDb and maxDb) to its callback.
//
//   keldane::VuMeterClient vu (processor.meters);
//   vu.setConfig (config);
//   vu.onLevel = [&] (float v) { needle.ratio = zor::skewNeedleToScale (v); };
//   vu.startTimerHz ((int) config.rateHz);
//
// Each tick (tickNow) is callable directly, so tests step it without waiting.
// Mode 0 is an exponential follower; mode 1 a damped mass-spring needle.

#include "plugin/MeterLevels.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <vector>

namespace keldane
{
struct VuConfig
{
    float minDb = -20.0f;
    float maxDb = 3.0f;
    float riseTime = 0.3f; ///< seconds to 99 % of a step
    float rateHz = 30.0f;
    int mode = 0;          ///< 0 exponential, 1 mechanical
    float damping = 0.81f;
    float bounce = 0.3f;
};

/** One channel's displayed level and, for the mechanical model, its needle state. */
struct VuBallistics
{
    float minDb = -20.0f, maxDb = 3.0f, riseTime = 0.3f, rateHz = 30.0f;
    int mode = 0;
    float damping = 0.81f, bounce = 0.3f;

    float level = 0.0f;        ///< linear amplitude shown
    double position = 0.0;     ///< mechanical: needle position (linear amplitude)
    double velocity = 0.0;
    double ceiling = 1.0;      ///< mechanical: end stop 10^(maxDb/20)
    std::array<double, 4> step { 1.0, 0.0, 0.0, 1.0 }; ///< one substep's 2 × 2 transition, row by row
    int substeps = 1;

    void configure (const VuConfig& c) noexcept;

    /** One exponential step towards the level x (dB; -140 or below is silence). */
    void tickExponential (float x) noexcept;

    /** Mechanical model: transition and substeps for the configured rate, damping and rise time. */
    void prepareMechanics() noexcept;
    /** One mechanical step towards x (dB); returns the needle's level in dB (-140 below 1e-7). */
    float tickMechanical (float x) noexcept;

    /** ω of the needle model that reaches 99 % of a unit step in riseTime seconds. */
    static double naturalFrequencyFor (double damping, double riseTime) noexcept;
    /** exp (m) of a 2 × 2 matrix (row by row) by scaling and squaring. */
    static std::array<double, 4> exponential (std::array<double, 4> m) noexcept;
};

class VuMeterClient : public juce::Timer
{
public:
    explicit VuMeterClient (MeterLevels& meter) : meter (meter) {}
    ~VuMeterClient() override { stopTimer(); }

    void setConfig (VuConfig c);
    const VuConfig& getConfig() const noexcept { return config; }

    /** One meter step: take every published peak, smooth it, report the loudest channel. */
    void tickNow();
    void timerCallback() override { tickNow(); }

    float getLastLevel() const noexcept { return lastLevel; }
    const std::vector<VuBallistics>& getChannels() const noexcept { return channels; }

    std::function<void (float)> onLevel;

private:
    MeterLevels& meter;
    VuConfig config;
    std::vector<VuBallistics> channels;
    float lastLevel = 0.0f;
};
} // namespace keldane

namespace zor
{
/** Where the printed scale of the meter art puts the points of the meter's 0…1 value. */
struct NeedleMark
{
    float x, y;
};
inline constexpr std::array<NeedleMark, 5> kNeedleScaleMarks { { { 0.0f, 0.0f },
                                                                   { 0.5f, 0.235f },
                                                                   { 2.0f / 3.0f, 0.5f },
                                                                   { 5.0f / 6.0f, 0.721f },
                                                                   { 1.0f, 1.0f } } };

/** The needle position 0…1 for a meter value, linear between the marks; x ≤ 0 rests at 0,
    a value that is not a number reads 1. */
float skewNeedleToScale (float x) noexcept;
} // namespace zor
