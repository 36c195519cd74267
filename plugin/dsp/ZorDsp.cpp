// ZorDsp: preparation, settings, gain laws and the per-block signal path.

#include "dsp/ZorDsp.h"

#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZorDsp::ZorDsp()
{
    // Coefficients use whatever rate dcBlocker holds now; prepare() recomputes them at the real
    // rate.
    gateParams = keldane::GateParams::engineTemplate();
    dcBlocker.cutoff = dcBlockHz;
    dcBlocker.updateCoefficients();
}

ZorDsp::~ZorDsp() = default;

//==============================================================================
void ZorDsp::HighPass::updateCoefficients() noexcept
{
    // Prewarped integrator gain g = tan(pi * fc / fs), about 0.00033 for 5 Hz at 48 kHz; h is the
    // reciprocal of the loop denominator, so each sample solves the feedback without iteration.
    g = static_cast<float> (std::tan (std::numbers::pi * static_cast<double> (cutoff) / sampleRate));
    h = 1.0f / ((R2 + g) * g + 1.0f);
}

void ZorDsp::HighPass::clear() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
}

void ZorDsp::HighPass::process (int channel, float* x, int n) noexcept
{
    // Channels outside the sized state, as before prepare(), are left untouched.
    if (channel < 0 || channel >= static_cast<int> (s1.size()))
        return;
    float a = s1[static_cast<size_t> (channel)], b = s2[static_cast<size_t> (channel)];
    for (int i = 0; i < n; ++i)
    {
        // Trapezoidal state-variable step: hp is the high-pass output and bp the band-pass. The
        // two states are written back after the loop so each channel stays continuous across
        // blocks.
        const float hp = (x[i] - (R2 + g) * a - b) * h;
        const float bp = g * hp + a;
        a = g * hp + bp;
        b = b + 2.0f * g * bp;
        x[i] = hp;
    }
    s1[static_cast<size_t> (channel)] = a;
    s2[static_cast<size_t> (channel)] = b;
}

//==============================================================================
void ZorDsp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = static_cast<int> (spec.numChannels);
    maxBlock = static_cast<int> (spec.maximumBlockSize);

    {
        Banks fresh;
        fresh.effective = banks.effective;
        // The old engines go first, then the new ones are built.
        for (auto& e : banks.engines)
            e.clear();
        // loadBanks fills the fresh set; only its engines, settled states and settledOut are moved
        // across, so banks.effective keeps its value.
        loadBanks (fresh);
        banks.engines = std::move (fresh.engines);
        banks.settled = std::move (fresh.settled);
        banks.settledOut = fresh.settledOut;
    }

    const auto block = static_cast<size_t> (std::max (maxBlock, 1));
    const auto channels = static_cast<size_t> (std::max (numChannels, 0));
    // Scratch buffers hold one block; process() clamps n to maxBlock so they never overrun.
    netOut.assign (block, 0.0f);
    driven.assign (block, 0.0f);
    driveTrace.assign (block, 1.0f);
    makeupTrace.assign (block, 1.0f);
    gateGain.assign (block, 1.0f);
    fadeOut.assign (block, 0.0f);
    prePadState.assign (channels, 0.0f);

    // Dry and per-family network paths each get their own per-channel alignment line, so switching
    // families never mixes their histories.
    dryAlign.assign (channels, AlignLine { 0.0f, 1, 0 });
    for (size_t f = 0; f < 2; ++f)
        netAlign[f].assign (channels, AlignLine { 0.0f, alignLengthFor (f), 0 });

    gates.assign (channels, keldane::NoiseGate {});
    for (auto& gate : gates)
    {
        gate.params = gateParams;
        gate.prepare (sampleRate);
    }
    idleRestored.assign (channels, 0);

    // Example: 10 ms at 48 kHz gives 480 samples. Anything under 2 becomes 1, which keeps the
    // crossfade divisor nonzero.
    fadeLength = static_cast<int> (modeFadeMs * 0.001 * sampleRate);
    if (fadeLength < 2)
        fadeLength = 1;
    fadeRemaining = 0;
    // No fade is pending after prepare, so the previous family equals the current one.
    prevMode = mode;

    computeRampLengths();
    snapRamps();

    // updateCoefficients reads sampleRate, so the rate must be set first.
    dcBlocker.sampleRate = sampleRate;
    dcBlocker.s1.assign (channels, 0.0f);
    dcBlocker.s2.assign (channels, 0.0f);
    dcBlocker.cutoff = dcBlockHz;
    dcBlocker.updateCoefficients();

    recSat.prepare (numChannels, sampleRate);
    networkBlocks = 0;

    // reset() restores engines and snaps ramps using the lengths just computed.
    reset();
}

void ZorDsp::reset() noexcept
{
    // Both families return to their settled state, so a later mode switch starts from rest.
    restoreFamily (0);
    restoreFamily (1);
    for (auto& line : dryAlign)
        line.clear();
    for (auto& lines : netAlign)
        for (auto& line : lines)
            line.clear();
    std::fill (prePadState.begin(), prePadState.end(), 0.0f);
    resetGates();
    fadeRemaining = 0;
    processedSinceReset = false;
    dcBlocker.clear();
    recSat.reset();
    // Ramps jump to their targets so the first block after reset does not glide from stale values.
    snapRamps();
}

void ZorDsp::restoreFamily (int family) noexcept
{
    // No bounds check: family must be 0 or 1, which holds for every caller here since setDrive
    // folds mode to those values.
    const auto f = static_cast<size_t> (family);
    for (auto& e : banks.engines[f])
        e.restoreState (banks.settled[f]);
}

void ZorDsp::resetGates() noexcept
{
    for (auto& gate : gates)
        gate.toRest();
    std::fill (idleRestored.begin(), idleRestored.end(), uint8_t { 0 });
}

//==============================================================================
float ZorDsp::lawGain (float db) noexcept
{
    return keldane::dbToGain (db);
}

void ZorDsp::computeRampLengths() noexcept
{
    // A law is in effect when driveDb holds a callable. Drive and makeup gains then smooth over a
    // fixed 2 ms (96 samples at 48 kHz) while driveRamp uses gainRampMs; without a law, all three
    // use gainRampMs. Negative times clamp to 0.
    const bool law = static_cast<bool> (gainLaw.driveDb);
    driveRamp.setLength (static_cast<int> (std::floor (sampleRate * std::max (gainRampMs, 0.0f) * 0.001)));
    const int gainLength = law ? static_cast<int> (std::floor (0.002 * sampleRate))
                               : static_cast<int> (std::floor (std::max (gainRampMs, 0.0f) * 0.001 * sampleRate));
    driveGain.setLength (gainLength);
    makeupGain.setLength (gainLength);
    mixRamp.setLength (static_cast<int> (std::floor (std::max (mixRampMs, 0.0f) * 0.001 * sampleRate)));
}

void ZorDsp::snapRamps() noexcept
{
    driveRamp.snap();
    driveGain.snap();
    makeupGain.snap();
    mixRamp.snap();
    // With a law, gains are recomputed from the drive target rather than kept at their own snapped
    // targets.
    if (gainLaw.driveDb)
        snapGainsToLaw();
}

void ZorDsp::setGainLaw (GainLaw law)
{
    gainLaw = std::move (law);
    computeRampLengths();
    snapRamps();
}

void ZorDsp::snapGainsToLaw() noexcept
{
    // Called after driveRamp is snapped, so its target is also its current value.
    const float d = driveRamp.getTarget();
    if (gainLaw.driveDb)
        driveGain.setCurrentAndTarget (lawGain (gainLaw.driveDb (mode, d)));
    if (gainLaw.makeupDb)
        makeupGain.setCurrentAndTarget (lawGain (gainLaw.makeupDb (mode, d)));
}

void ZorDsp::fillGainTraces (int n) noexcept
{
    // Clamped to the trace length so a larger n cannot overrun.
    n = std::clamp (n, 0, static_cast<int> (driveTrace.size()));
    if (! gainLaw.driveDb)
    {
        for (int i = 0; i < n; ++i)
        {
            driveTrace[static_cast<size_t> (i)] = driveGain.next();
            makeupTrace[static_cast<size_t> (i)] = makeupGain.next();
        }
        return;
    }

    // With a law, the drive ramp advances in 32-sample chunks and the law is evaluated once per
    // chunk at the drive reached at its end; the gain ramps smooth toward that. Example: n 100
    // gives chunks 32, 32, 32, 4.
    for (int start = 0; start < n; start += 32)
    {
        const int len = std::min (32, n - start);
        driveRamp.skip (len);
        const float d = driveRamp.getCurrent();
        driveGain.setTarget (lawGain (gainLaw.driveDb (mode, d)));
        // Without a makeup law, the makeup gain keeps its existing target.
        if (gainLaw.makeupDb)
            makeupGain.setTarget (lawGain (gainLaw.makeupDb (mode, d)));
        for (int i = start; i < start + len; ++i)
        {
            driveTrace[static_cast<size_t> (i)] = driveGain.next();
            makeupTrace[static_cast<size_t> (i)] = makeupGain.next();
        }
    }
}

void ZorDsp::setDrive (float drive, float mix, int newMode) noexcept
{
    // Any value other than 1 selects family 0.
    newMode = newMode == 1 ? 1 : 0;
    if (newMode != mode)
    {
        prevMode = mode;
        mode = newMode;
        // The incoming family starts from its settled state with empty alignment lines; the
        // outgoing family keeps running during the fade.
        restoreFamily (mode);
        for (auto& line : netAlign[static_cast<size_t> (mode)])
            line.clear();
        // No fade before the first processed block, since the old family has produced nothing to
        // fade from.
        fadeRemaining = processedSinceReset ? fadeLength : 0;
        // Idle channels must restore the new family once more.
        std::fill (idleRestored.begin(), idleRestored.end(), uint8_t { 0 });
    }
    driveRamp.setTarget (drive);
    mixRamp.setTarget (mix);
}

//==============================================================================
void ZorDsp::setMathMode (int v) noexcept
{
    if (v == mathMode)
        return;
    mathMode = v;
    applyMathMode();
}

void ZorDsp::setNetworkDelay (int family, int v) noexcept
{
    if (family < 0 || family > 1)
        return;
    const auto f = static_cast<size_t> (family);
    // The setting is stored minus one; an unchanged value leaves the lines and their contents
    // alone.
    if (v - 1 == delayOverride[f])
        return;
    delayOverride[f] = v - 1;
    const int len = alignLengthFor (f);
    for (auto& line : netAlign[f])
    {
        line.length = len;
        // Cleared because the stored samples belong to the old length.
        line.clear();
    }
}

void ZorDsp::setModeFadeMs (float ms) noexcept
{
    if (ms == modeFadeMs)
        return;
    modeFadeMs = ms;
    fadeLength = static_cast<int> (ms * 0.001 * sampleRate);
    if (fadeLength < 2)
        fadeLength = 1;
    // Clamped so the fade weight 1 - remaining / length cannot drop below 0.
    fadeRemaining = std::min (fadeRemaining, fadeLength);
}

void ZorDsp::setGateEnabled (bool on) noexcept
{
    if (on == gateEnabled)
        return;
    gateEnabled = on;
    // Disabling returns gates to rest and clears idle flags, so re-enabling starts from a known
    // state.
    if (! on)
        resetGates();
}

void ZorDsp::setGateLevels (float thresholdDb, float cooldownMs) noexcept
{
    if (thresholdDb == gateParams.thresholdDb && cooldownMs == gateParams.cooldownMs)
        return;
    gateParams.thresholdDb = thresholdDb;
    gateParams.cooldownMs = cooldownMs;
    for (auto& gate : gates)
    {
        gate.params = gateParams;
        gate.applyParams();
    }
}

void ZorDsp::setDcBlockHz (float hz) noexcept
{
    if (hz == dcBlockHz)
        return;
    dcBlockHz = hz;
    dcBlocker.cutoff = hz;
    dcBlocker.updateCoefficients();
}

void ZorDsp::setRampTimes (float gainMs, float mixMs) noexcept
{
    if (gainMs == gainRampMs && mixMs == mixRampMs)
        return;
    gainRampMs = gainMs;
    mixRampMs = mixMs;
    computeRampLengths();
    snapRamps();
}

bool ZorDsp::channelIdle (int channel) const noexcept
{
    return channel >= 0 && channel < static_cast<int> (gates.size()) && gates[static_cast<size_t> (channel)].isIdle();
}

//==============================================================================
void ZorDsp::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    // Limited to the prepared block size and channel count; samples and channels beyond them pass
    // untouched.
    const int n = std::min (static_cast<int> (block.getNumSamples()), maxBlock);
    const int nc = std::min (static_cast<int> (block.getNumChannels()), numChannels);

    // Set before the early return, so a later mode switch will fade.
    processedSinceReset = true;
    fillGainTraces (n);
    if (nc < 1 || n < 1)
        return;

    const bool satActive = recSat.isActive();
    const bool satTapValid = recSat.tap == 0 || recSat.tap == 1;
    bool ranPrevious = false;
    // Each channel starts from this copy so all channels see the same mix curve; the last
    // channel's advanced copy is stored back.
    keldane::LinearRamp mixState = mixRamp;

    for (int k = 0; k < nc; ++k)
    {
        const auto ks = static_cast<size_t> (k);
        float* x = block.getChannelPointer (ks);

        // One bad sample from a host must not poison a network's state for good.
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;

        // One-sample delay per channel: with carry c and x = [a, b], x becomes [c, a] and b is
        // carried into the next block.
        if (prePad != 0)
        {
            float carry = prePadState[ks];
            for (int i = 0; i < n; ++i)
                std::swap (carry, x[i]);
            prePadState[ks] = carry;
        }

        // Which networks run for this channel.
        bool runCurrent = true, runPrevious = fadeRemaining > 0;
        // Gate gains are computed per sample. While a fade runs, idle channels still process.
        // Otherwise an idle channel skips the current network and restores its engine to the
        // settled state once, flagged in idleRestored until it wakes.
        if (gateEnabled)
        {
            auto& gate = gates[ks];
            for (int i = 0; i < n; ++i)
                gateGain[static_cast<size_t> (i)] = gate.tick (x[i]);
            if (fadeRemaining > 0)
                idleRestored[ks] = 0;
            else if (gate.isIdle())
            {
                runCurrent = false;
                if (idleRestored[ks] == 0)
                {
                    auto& engines = banks.engines[static_cast<size_t> (mode)];
                    if (ks < engines.size())
                        engines[ks].restoreState (banks.settled[static_cast<size_t> (mode)]);
                    idleRestored[ks] = 1;
                }
            }
            else
                idleRestored[ks] = 0;
        }

        for (int i = 0; i < n; ++i)
            driven[static_cast<size_t> (i)] = x[i] * driveTrace[static_cast<size_t> (i)];

        // recSat sees the driven signal for tap 0 and the network output for tap 1; the last
        // argument marks the block's final channel.
        if (satActive && satTapValid && recSat.tap == 0)
            recSat.process (k, driven.data(), n, k == nc - 1);

        auto& currentAlign = netAlign[static_cast<size_t> (mode)][ks];
        if (runCurrent)
        {
            const auto m = static_cast<size_t> (mode);
            auto& engines = banks.engines[m];
            if (ks < engines.size())
            {
                engines[ks].process (driven.data(), netOut.data(), n);
                ++networkBlocks;
            }
            else
                std::copy_n (driven.begin(), n, netOut.begin());   // family unavailable: pass through
            // The settled output level is subtracted so a network at rest contributes zero; a
            // passed-through channel subtracts nothing.
            const float rest = ks < engines.size() ? banks.settledOut[m] : 0.0f;
            for (int i = 0; i < n; ++i)
                netOut[static_cast<size_t> (i)] = currentAlign.push (netOut[static_cast<size_t> (i)] - rest);

            // During a fade, the previous family runs on the same driven input through its own
            // alignment line.
            if (runPrevious && prevMode != mode)
            {
                const auto p = static_cast<size_t> (prevMode);
                auto& prevEngines = banks.engines[p];
                if (ks < prevEngines.size())
                {
                    prevEngines[ks].process (driven.data(), fadeOut.data(), n);
                    ++networkBlocks;
                }
                else
                    std::copy_n (driven.begin(), n, fadeOut.begin());
                const float prevRest = ks < prevEngines.size() ? banks.settledOut[p] : 0.0f;
                auto& prevAlign = netAlign[p][ks];
                for (int i = 0; i < n; ++i)
                    fadeOut[static_cast<size_t> (i)] = prevAlign.push (fadeOut[static_cast<size_t> (i)] - prevRest);

                // w rises toward 1 as the fade counts down. With fadeLength 480 and 480 remaining,
                // sample 0 is all previous family; with 224 remaining, it starts at w ≈ 0.53.
                // Samples past fadeCount are current family only.
                const int fadeCount = std::min (n, fadeRemaining);
                const float length = static_cast<float> (fadeLength);
                for (int i = 0; i < fadeCount; ++i)
                {
                    const float w = 1.0f - static_cast<float> (fadeRemaining - i) / length;
                    netOut[static_cast<size_t> (i)] = w * netOut[static_cast<size_t> (i)] + (1.0f - w) * fadeOut[static_cast<size_t> (i)];
                }
                // Only the last channel sets it, so fadeRemaining drops once per block rather than
                // once per channel.
                if (k == nc - 1)
                    ranPrevious = true;
            }
            if (gateEnabled)
                for (int i = 0; i < n; ++i)
                    netOut[static_cast<size_t> (i)] *= gateGain[static_cast<size_t> (i)];
        }
        else
        {
            // An idle channel pushes zeros so its alignment line keeps draining at the same delay.
            for (int i = 0; i < n; ++i)
                netOut[static_cast<size_t> (i)] = currentAlign.push (0.0f) * gateGain[static_cast<size_t> (i)];
        }

        if (satActive && satTapValid && recSat.tap == 1)
            recSat.process (k, netOut.data(), n, k == nc - 1);

        auto& dry = dryAlign[ks];
        keldane::LinearRamp mixChannel = mixState;
        for (int i = 0; i < n; ++i)
        {
            // The dry signal, one sample later when prePad is on, passes its own alignment line
            // before the blend out = wet * makeup * m + dry * (1 - m).
            const float d = dry.push (x[i]);
            const float m = mixChannel.next();
            x[i] = netOut[static_cast<size_t> (i)] * makeupTrace[static_cast<size_t> (i)] * m + d * (1.0f - m);
        }
        if (k == nc - 1)
            mixRamp = mixChannel;
    }

    if (ranPrevious)
        fadeRemaining = std::max (fadeRemaining - n, 0);

    // The DC blocker runs last, on the blended output of each processed channel.
    for (int k = 0; k < nc; ++k)
        dcBlocker.process (k, block.getChannelPointer (static_cast<size_t> (k)), n);
}
