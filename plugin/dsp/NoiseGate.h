#pragma once

// Silence gate: tells the engine when a channel has been quiet long enough to
// stop running its network.
//
//   keldane::NoiseGate gate;
//   gate.params = keldane::GateParams::engineTemplate();
//   gate.prepare (96000.0);              // derived values, then rest (closed, idle)
//   float g = gate.tick (x);             // gain 0..1 for this sample
//   if (gate.isIdle()) { /* skip the network */ }
//
// Two peak detectors (fast and slow) and a smoothed decay-rate estimate feed
// GateEngine, which turns them into a gain and an open/closed state. The
// channel goes idle once the gate has been closed for the cooldown and its
// gain is negligible. No allocation anywhere.

namespace keldane
{

struct GateParams
{
    float thresholdDb = -120.0f;   // closes below this fast-envelope level
    float hysteresisDb = 0.0f;     // opens above threshold + hysteresis
    float attackMs = 0.0f;         // <= 0: instant rise
    float holdMs = 0.0f;           // detector peak hold and gain hold after closing
    float fastReleaseMs = 2.0f;
    float slowReleaseMs = 300.0f;
    int releaseMode = 0;           // 1: adaptive from the decay rate; else by crest factor
    float releaseMinMs = 5.0f;
    float releaseMaxMs = 5.0f;
    float crestLowDb = 5.0f;
    float crestHighDb = 16.0f;
    float adaptiveScale = 1.0f;
    float ratio = 1.0f;            // downward expansion while closed; 1 = straight to the floor
    float rangeDb = -200.0f;       // floor while closed; <= -200 means 0
    float cooldownMs = 50.0f;      // closed time before the channel may go idle

    /** The values the engine gives every channel's gate. */
    static GateParams engineTemplate() noexcept { return {}; }
};

class GateEngine
{
public:
    /** Limits the parameters and computes the derived values. */
    void apply() noexcept;
    /** One sample: returns the gain (0..1) and updates the open state. */
    float process (float fast, float slow, float decayRate) noexcept;
    /** Closed with gain 0, hold 0, floor settled at the floor gain. */
    void toRest() noexcept;

    bool isOpen() const noexcept { return open; }
    float currentGain() const noexcept { return gain; }

    GateParams params;
    double sampleRate = 0.0;

private:
    float thresholdDb = -120.0f, closeLevel = 0.0f, openLevel = 0.0f;
    bool instantAttack = true;
    float attackStep = 1.0f;
    int holdSamples = 0;
    float poleMin = 0.0f, poleMax = 0.0f;
    float crestLow = 1.0f, crestHigh = 1.001f;
    float floorGain = 0.0f;

    float smoothedFloor = 0.0f;
    float floorCoeff = 0.0f;
    bool settled = false;
    float adaptivePole = 0.0f;
    bool open = false;
    float gain = 0.0f;
    int holdCounter = 0;
};

class NoiseGate
{
public:
    /** Sets both sample rates, computes everything and puts the gate at rest. */
    void prepare (double rate) noexcept;
    /** Recomputes the detector values, hands the parameters to the engine and
        recomputes the cooldown; the gate's running state is kept. */
    void applyParams() noexcept;
    /** Closed, gain 0, detectors empty, idle. */
    void toRest() noexcept;
    /** One input sample: returns the gain and updates the idle flag. */
    float tick (float x) noexcept;

    bool isIdle() const noexcept { return idle; }
    bool isOpen() const noexcept { return gateEngine.isOpen(); }

    GateParams params;

private:
    double sampleRate = 0.0;
    float fastReleaseUsedMs = 2.0f, slowReleaseUsedMs = 300.0f, holdUsedMs = 0.0f;
    float fastCoeff = 1.0f, slowCoeff = 1.0f, rateCoeff = 1.0f;
    int holdSamples = 0;
    float fastEnv = 0.0f, slowEnv = 0.0f, decayRate = 0.0f, lastLevelDb = -200.0f;
    int fastHold = 0, slowHold = 0;

    GateEngine gateEngine;

    double cooldownRate = 0.0;
    float cooldownUsedMs = 50.0f;
    int cooldownSamples = 0;
    int cooldownCounter = 0;
    bool idle = true;
};

} // namespace keldane
