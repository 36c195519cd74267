/*
 * Implements a processor that runs a resampled engine behind an In/Out path. The constructor wires
 * parameters, traits, presets, notices and setting observers, then picks networks and reports a
 * latency before any prepare. prepareToPlay and prepareEngine build the resampler pair and the
 * engine under configLock. processAudio runs only when it can take the engine spin lock; otherwise
 * it outputs silence. A low-latency switch is made one of two ways: applyMode swaps directly under
 * the spin lock, or serviceModeSwitch stages it, processAudio commits it at a block start, and
 * collectStagedSwitch reclaims the replaced parts and reports the latency.
 */
#include "plugin/PluginProcessor.h"

#include "plugin/BuildInfo.h"
#include "plugin/DevCommands.h"
#include "plugin/ParameterLayout.h"
#include "dsp/Decibels.h"
#include "dsp/Ramps.h"
#include "state/presets/ZorBanks.h"

#include <cmath>
#include <thread>
#include <type_traits>

namespace
{
    constexpr const char* productName = "Zorelle Ririv";
    constexpr const char* productVersion = "1.0.0";
    // unregisterDevCommands removes commands by this list, so it must name exactly the commands
    // that registerDevCommands adds.
    constexpr const char* devCommandNames[] = { "tone", "resampling", "engine", "drivedb" };

    keldane::PresetSpec presetSpecFor (const juce::File& dataFolder)
    {
        keldane::PresetSpec preset;
        preset.vendor = "Keldane";
        preset.product = productName;
        preset.shortName = "ZOR";
        preset.extension = ".zorpreset";
        preset.dataDir = dataFolder;
        preset.version = productVersion;
        preset.maxBytes = 0;
        return preset;
    }

} // namespace

//==============================================================================
void ZorProcessor::OutputGainRamp::setTarget (float newTarget) noexcept
{
    // processAudio sets the target every block. Skipping an unchanged value stops the ramp from
    // restarting on each block.
    if (keldane::approximatelyEqual (newTarget, target))
        return;

    // A geometric ramp needs both ends positive, because the log of zero is undefined, and a
    // nonzero length. Any other case jumps straight to the target.
    if (length > 0 && newTarget > 0.0f && current > 0.0f)
    {
        target = newTarget;
        remaining = length;
        // This is the per-sample ratio that reaches the target after `length` steps, giving equal
        // dB steps. For example, current 1.0, target 2.0 and length 960 give factor = exp(ln 2 /
        // 960) ≈ 1.000722.
        factor = std::exp ((std::log (std::abs (newTarget)) - std::log (std::abs (current))) / (float) length);
    }
    else
    {
        current = target = newTarget;
        remaining = 0;
    }
}

float ZorProcessor::OutputGainRamp::next() noexcept
{
    if (remaining <= 0)
        return target;
    // The last step of a ramp returns the exact target. This drops the rounding drift left by
    // repeated multiplication, so a ramp lasts `length` samples.
    if (--remaining == 0)
    {
        current = target;
        return target;
    }
    current *= factor;
    return current;
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout ZorProcessor::makeLayout()
{
    return zor::makeParameterLayout();
}

ZorProcessor::ZorProcessor (const juce::File& dataFolder)
    : keldane::Processor (productName,
                          { { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                            { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() } },
                          makeLayout(), "PARAMS", nullptr),
      presets (state, presetSpecFor (dataFolder)),
      notices (presets.getStore().productDir().getChildFile ("notices.xml"))
{
    registerDevCommands();

    // The parameters' atomics are cached once, so the audio thread reads values without looking up
    // ids.
    bypassValue = parameters.getRawParameterValue ("bypass");
    bypassParameter = parameters.getParameter ("bypass");
    inCircuitPath = &path;
    inOutValue = parameters.getRawParameterValue ("inOut");
    modeValue = parameters.getRawParameterValue ("mode");
    driveValue = parameters.getRawParameterValue ("drive");
    mixValue = parameters.getRawParameterValue ("mix");
    outputValue = parameters.getRawParameterValue ("output");

    state.attachParameters (parameters);

    keldane::Traits shared; // session scope, no flag: both slots, no preset, no undo
    state.setParameterTraits ("bypass", shared);
    // "inOut" and "mode" are kept per slot and saved in presets; bypass uses the default traits.
    keldane::Traits perSlot;
    perSlot.perSlot = true;
    perSlot.inPreset = true;
    state.setParameterTraits ("inOut", perSlot);
    state.setParameterTraits ("mode", perSlot);

    engine.dsp.onDiagnostic = [this] (const char* line) { diag.logf ("%s", line); };
    // Gain law: the first callback gives the drive curve in dB and the second the makeup curve.
    // Each uses the Mod curve when mode is 1 (the second choice) and the Rec curve otherwise. The
    // "drivedb" dev command uses the same selection.
    engine.dsp.setGainLaw ({ [this] (int mode, float drive) {
                                 return mode == 1 ? state.modDriveDb.evaluate (drive) : state.recDriveDb.evaluate (drive);
                             },
                             [this] (int mode, float drive) {
                                 return mode == 1 ? state.modMakeupDb.evaluate (drive) : state.recMakeupDb.evaluate (drive);
                             } });

    // A user file kept aside because it could not be read is worth one line in the log.
    state.onDiagnostic = [this] (const juce::String& line) { diag.logf ("%s", line.toRawUTF8()); };
    // Presets log through the same callback, so both sources land in the same diagnostics log.
    presets.onDiagnostic = state.onDiagnostic;

    const auto productDir = presets.getStore().productDir();
    state.setAppConfigFile (productDir.getChildFile ("config.xml"), 4);
    state.applyNewInstanceDefaults();

    // Notices are not shown while the host renders offline.
    notices.quiet = [this] { return isNonRealtime(); };
    notices.observer = [this] (const keldane::Notice& n) {
        diag.logf ("notice sev=%d [%s] %s", n.severity, n.key.toRawUTF8(), n.title.toRawUTF8());
    };
    state.onAppConfigWriteFailed = [this] (const juce::String& message) {
        notices.report ({ 1, "appconfig-write", "Settings not saved", message, keldane::Notice::perProcess });
    };

    diag.logf ("instance created v%s (%s)", productVersion, juce::AudioProcessor::getWrapperTypeDescription (wrapperType));

    // The factory bank is hidden when it has no presets; the artist bank is listed even when
    // empty.
    presets.getLibrary().addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), keldane::EmptyBank::hide);
    presets.getLibrary().addEmbeddedBank ("Artist Presets", zor_artist::factoryPresets(), keldane::EmptyBank::show);
    // The user preset folder is created, if absent, before the default preset is applied.
    productDir.getChildFile ("User Presets").createDirectory();
    presets.applyDefault();

    // The lock-free copies are seeded before the observers are installed. configureEngine and
    // reportLatencyBeforePrepare, further down, already depend on them through
    // lowLatencyModeEngaged.
    resamplingOn = state.resampling.get();
    fullQualityOn = state.fullQualityExports.get();
    state.resampling.onChange = [this] (bool on) {
        resamplingOn = on;
        applyMode();
    };
    state.fullQualityExports.onChange = [this] (bool on) {
        fullQualityOn = on;
        applyMode();
    };
    // The quality setting acts as a one-shot. Turning it on turns it back off and switches
    // resampling on, which runs the resampling observer and so applyMode.
    state.quality.onChange = [this] (bool on) {
        if (on)
        {
            state.quality.set (false, {});
            state.resampling.set (true, {});
        }
    };

    // Nothing is prepared yet: networks are chosen, and the host gets a latency estimated at the
    // default host rate of 48000 unless it has already set one.
    configureEngine();
    reportLatencyBeforePrepare();

    // The timer holds only a weak pointer to the guard. Once the processor is gone, the lock fails
    // or `alive` is false, and serviceModeSwitch is never reached on a dead object.
    modeSwitchTimer.callback = [weakGuard = std::weak_ptr<TimerGuard> (timerGuard), this] {
        const auto guard = weakGuard.lock();
        if (guard == nullptr)
            return;
        // The mutex is held for the whole tick, so the destructor waits for a tick that is already
        // running.
        const std::lock_guard<std::mutex> running (guard->mutex);
        if (guard->alive)
            serviceModeSwitch();
    };
    // At 50 Hz, a switch asked for by setNonRealtime waits at most about 20 ms before it is built.
    modeSwitchTimer.startTimerHz (50);
}

ZorProcessor::~ZorProcessor()
{
    {
        // The host may destroy us on its own thread while the message thread runs the timer's work.
        const std::lock_guard<std::mutex> stopping (timerGuard->mutex);
        // After `alive` is cleared under the mutex, no later tick calls into this processor, even
        // one that stopTimer cannot stop any more.
        timerGuard->alive = false;
    }
    modeSwitchTimer.stopTimer();

    unregisterDevCommands();
    // These observers capture `this`, so they are cleared before the members they reach are
    // destroyed.
    state.resampling.onChange = nullptr;
    state.fullQualityExports.onChange = nullptr;
    state.quality.onChange = nullptr;
    state.onAppConfigWriteFailed = nullptr;
    state.onDiagnostic = nullptr;
}

//==============================================================================
void ZorProcessor::registerDevCommands()
{
    using keldane::e2e::DevCommands;
    auto& registry = DevCommands::instance();

    registry.add ("tone", [this] (const juce::String& arg) {
        // "off" stores -1000, which processAudio treats as no tone because it tests above -999.
        // Any other argument is read as a level in dB, and text that is not a number reads as 0
        // dB.
        testToneDb.exchange (arg == "off" ? -1000.0f : arg.getFloatValue());
        return DevCommands::Reply { true, {} };
    });
    registry.add ("resampling", [this] (const juce::String&) {
        return DevCommands::Reply { true, juce::String (lowLatencyModeEngaged() ? "low-latency" : "standard") + " latency="
                                              + juce::String (getLatencySamples()) };
    });
    registry.add ("engine", [this] (const juce::String&) {
        // The banks and internal rate are read under configLock, so the reply never mixes two
        // configurations.
        const juce::ScopedLock sl (configLock);
        const auto& banks = engine.dsp.banks;
        return DevCommands::Reply { true, "rec=" + juce::String (banks.requested.rec) + " mod=" + juce::String (banks.requested.mod)
                                              + (banks.lowCpu == 1 ? " low-cpu" : " high") + " rate="
                                              + juce::String ((int) internalRate) };
    });
    registry.add ("drivedb", [this] (const juce::String&) {
        // The atomics are read without a lock. The curve is chosen the same way as in the engine's
        // gain law.
        const int mode = (int) modeValue->load();
        const float drive = driveValue->load();
        const float db = mode == 1 ? state.modDriveDb.evaluate (drive) : state.recDriveDb.evaluate (drive);
        return DevCommands::Reply { true, juce::String (db, 2) };
    });
}

void ZorProcessor::unregisterDevCommands()
{
    for (auto* name : devCommandNames)
        keldane::e2e::DevCommands::instance().remove (name);
}

//==============================================================================
bool ZorProcessor::lowLatencyModeEngaged() const
{
    // The framework's flag is atomic: this is read from the message thread too.
    return resamplingOn.load() && ! (isNonRealtime() && fullQualityOn.load());
}

bool ZorProcessor::prePadFor (double rate) const
{
    // This holds when the host rate is at most half the internal rate, plus 1 Hz of tolerance.
    // With 96000 internal, 48000 gives 48000 ≤ 48001, which is true; 44100 is true; 96000 is
    // false.
    return rate <= internalRate * 0.5 + 1.0;
}

int ZorProcessor::nativeWetLatency (double rate) const
{
    // The result is the host rate, doubled when pre-padding, divided by the internal rate and
    // rounded. For 48000 that is 96000 / 96000 = 1; for 44100 it is 88200 / 96000 ≈ 0.92, which
    // rounds to 1; for 96000 it is 1; for 192000 it is 2.
    return (int) std::lround (rate * (prePadFor (rate) ? 2.0 : 1.0) / internalRate);
}

void ZorProcessor::updateLatency (double rate)
{
    // The engine's pre-pad uses the same test as nativeWetLatency, so the reported latency matches
    // what the engine does.
    engine.dsp.prePad = prePadFor (rate) ? 1 : 0;
    // The host latency is the native wet latency plus the resampler pair's latency.
    setLatencySamples (nativeWetLatency (rate) + engine.pair.latency());
}

bool ZorProcessor::chooseNetworks()
{
    // The requested networks come from the state's clean and mod settings. The effective banks
    // follow from those and from the tier that the low latency/CPU mode selects.
    const ZorDsp::Pair pair { state.cleanNetwork.value, state.modNetwork.value };
    const bool engaged = lowLatencyModeEngaged();

    engine.dsp.banks.requested = pair;
    engine.dsp.banks.lowCpu = engaged ? 1 : 0;
    engine.dsp.banks.effective = ZorDsp::effectiveFor (pair, engaged ? 1 : 0);
    // The internal rate is always set to 96000 here, whichever mode is chosen.
    internalRate = 96000.0;
    appliedCleanNetwork = pair.rec;
    appliedModNetwork = pair.mod;
    lowLatencyEngaged = engaged;
    return engaged;
}

void ZorProcessor::configureEngine()
{
    const juce::ScopedLock sl (configLock);
    const bool engaged = chooseNetworks();

    engineSpec.internalRate = internalRate;
    // This only records the spec; no pair is prepared. It is used before prepareToPlay, and in
    // that case applyMode and applyNetworks stop here.
    engineSpec.up = engineSpec.down = engaged ? keldane::Quality::lowLatency() : keldane::Quality::standard();
}

void ZorProcessor::reportLatencyBeforePrepare()
{
    const juce::ScopedLock sl (configLock);
    // This uses the host's rate once it has set one; otherwise it falls back to the last known
    // hostRate, which starts at 48000.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : hostRate;
    const auto quality = lowLatencyModeEngaged() ? keldane::Quality::lowLatency() : keldane::Quality::standard();

    keldane::ResamplerPair temporary;
    // A throwaway single-channel pair is designed at the chosen quality only to read its latency.
    // If that fails, the pair counts as 0 samples, and the block size is clamped to at least 1.
    const int pairLatency = temporary.prepare (rate, internalRate, juce::jmax (maxBlock, 1), 1, quality, quality)
                                ? temporary.latency()
                                : 0;
    setLatencySamples (pairLatency + nativeWetLatency (rate));
}

void ZorProcessor::setDryDelays (int latency) noexcept
{
    path.setDryDelay (latency);
}

void ZorProcessor::prepareEngine()
{
    const juce::ScopedLock sl (configLock);
    const bool engaged = chooseNetworks();

    // The engine is always prepared at standard quality first, so standardLatency below is the
    // standard pair's latency whatever the mode.
    engineSpec = { hostRate, maxBlock, channels, internalRate, keldane::Quality::standard(), keldane::Quality::standard() };
    // One slot per channel is allocated here, so processAudio fills the pointers without
    // allocating.
    enginePointers.assign ((size_t) channels, nullptr);

    engine.pair.prepare (hostRate, internalRate, maxBlock, channels, engineSpec.up, engineSpec.down);
    // The engine runs at the internal rate, with the pair's largest internal block, at least 1, as
    // its block size.
    engine.dsp.prepare ({ internalRate, (juce::uint32) juce::jmax (engine.pair.maxInternalBlock(), 1), (juce::uint32) channels });

    updateLatency (hostRate);
    const int standardLatency = getLatencySamples();

    if (engaged)
    {
        engineSpec.up = engineSpec.down = keldane::Quality::lowLatency();
        // In low-latency mode the pair is designed again at low-latency quality, but only once a
        // host rate is known.
        if (hostRate > 0.0)
            engine.pair.prepare (hostRate, internalRate, maxBlock, channels, engineSpec.up, engineSpec.down);
        updateLatency (hostRate);
    }

    // The path is sized from the standard-quality latency, at least 1, while its dry delay is then
    // set from the current latency.
    path.prepare (keldane::LatencyCompensatedBypass::RaisedCosine, hostRate, channels, maxBlock,
                  juce::jmax (standardLatency, 1), 10.0f);
    setDryDelays (getLatencySamples());

    // The path's flags start from the current parameter values. Bypass above 0.5 sets Bypassed,
    // and In/Out at or below 0.5 sets Out; for example, In/Out off with bypass off gives Out
    // alone.
    const int flags = (bypassValue->load() > 0.5f ? keldane::InCircuitPath::Bypassed : 0)
                      | (inOutValue->load() <= 0.5f ? keldane::InCircuitPath::Out : 0);
    path.flags.store (flags);
    path.snapTo (flags != 0);

    // Resetting to the sentinel values in AppliedSettings makes every comparison in
    // applyEngineSettings differ.
    applied = {}; // a prepared engine takes every setting again at the next block
}

void ZorProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock sl (configLock);
    // A switch staged for the previous configuration is cancelled, or reported if it was already
    // swapped, before the engine is rebuilt.
    collectStagedSwitch();
    keldane::Processor::prepareToPlay (sampleRate, samplesPerBlock);

    // `changed` only decides whether the prepare line is logged.
    const bool changed = sampleRate != hostRate || samplesPerBlock != maxBlock;
    hostRate = sampleRate;
    maxBlock = samplesPerBlock;
    processorPrepared = true;

    // Channels is the larger of the input and output counts, at least 1.
    channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels(), 1);
    const auto* in = getBus (true, 0);
    const auto* out = getBus (false, 0);
    // Fan-out applies when the main input is mono and the output has two or more channels.
    // processAudio then copies channel 0 to the others.
    monoFanOut = in != nullptr && out != nullptr && in->getNumberOfChannels() == 1 && out->getNumberOfChannels() >= 2;

    prepareEngine();

    // The ramp length in samples is rampMs times the rate: 20 ms at 48000 gives floor(960) = 960.
    // A negative time counts as 0, which makes the gain jump.
    outputGain.length = (int) std::floor (juce::jmax (outputGain.rampMs, 0.0f) * 0.001 * sampleRate);
    // Any ramp in progress is dropped, so the gain starts the new configuration at its target.
    outputGain.current = outputGain.target;
    outputGain.remaining = 0;

    // Meters follow the input count, clamped between 1 and the meter block's maximum.
    meters.channelCount = juce::jmin (juce::jmax (getTotalNumInputChannels(), 1), keldane::MeterLevels::maxChannels);
    meters.resetAll();

    // The scratch buffer is reallocated only when its shape changes.
    if (meterScratch.getNumChannels() != channels || meterScratch.getNumSamples() != maxBlock)
        meterScratch.setSize (channels, juce::jmax (maxBlock, 0));

    if (changed)
        diag.logf ("prepare sr=%.0f block=%d in=%d out=%d latency=%d", sampleRate, samplesPerBlock, getTotalNumInputChannels(),
                   getTotalNumOutputChannels(), getLatencySamples());
}

static_assert (std::is_nothrow_move_constructible_v<keldane::BlockResamplerPair>
                   && std::is_nothrow_move_assignable_v<keldane::BlockResamplerPair>,
               "the audio thread swaps resampler pairs: a swap must never copy");

void ZorProcessor::stageModeSwitch (bool engaged)
{
    staged.engaged = engaged;
    // Networks are reloaded only when the tier changes. loadBanks runs here, on the message
    // thread, so the audio thread's commit only swaps.
    staged.withNetworks = engine.dsp.banks.lowCpu != (engaged ? 1 : 0);
    staged.banks = {};
    if (staged.withNetworks)
    {
        staged.banks.requested = engine.dsp.banks.requested;
        staged.banks.lowCpu = engaged ? 1 : 0;
        staged.banks.effective = ZorDsp::effectiveFor (staged.banks.requested, staged.banks.lowCpu);
        engine.dsp.loadBanks (staged.banks);
    }

    // The pair is cleared and is designed only once prepareEngine has given engineSpec a host
    // rate; before that it stays empty.
    staged.pair = {};
    const auto quality = engaged ? keldane::Quality::lowLatency() : keldane::Quality::standard();
    if (engineSpec.hostRate > 0.0)
        staged.pair.prepare (engineSpec.hostRate, internalRate, engineSpec.maxBlock, engineSpec.channels, quality, quality);
}

bool ZorProcessor::commitModeSwitch() noexcept
{
    // When the networks do not fit, it returns before touching anything, so the running engine
    // stays as it was.
    if (staged.withNetworks && ! engine.dsp.swapNetworks (staged.banks))
        return false;

    engineSpec.internalRate = internalRate;
    engineSpec.up = engineSpec.down = staged.engaged ? keldane::Quality::lowLatency() : keldane::Quality::standard();
    // The swap hands the old pair to `staged`, so it is freed later by the message thread and not
    // on the audio thread.
    if (engineSpec.hostRate > 0.0)
        std::swap (engine.pair, staged.pair);
    // Only the dry delay follows the new latency here. The host is told later, by reportModeSwitch
    // on the message thread.
    setDryDelays (nativeWetLatency (hostRate) + engine.pair.latency());
    lowLatencyEngaged = staged.engaged;
    return true;
}

void ZorProcessor::collectStagedSwitch()
{
    int state = stagedReady;
    // The exchange from ready to idle cancels a switch the audio thread has not taken. On failure,
    // `state` holds the actual value.
    if (! stagedState.compare_exchange_strong (state, stagedIdle, std::memory_order_acquire))
    {
        while (state == stagedSwapping) // the audio thread is in the middle of a few swaps
        {
            std::this_thread::yield();
            state = stagedState.load (std::memory_order_acquire);
        }
        // A switch the audio thread finished is reported with 0 ms locked, since no lock held
        // blocks back. A failed one is not reported here.
        if (state == stagedSwapped)
            reportModeSwitch (staged.engaged, 0.0);
    }

    // `staged` is cleared whatever the state was, freeing the replaced networks and pair, and only
    // then handed back as idle.
    staged = {}; // the replaced networks and pair go here, off the audio thread
    stagedState.store (stagedIdle, std::memory_order_release);
}

void ZorProcessor::reportModeSwitch (bool engaged, double lockedMs)
{
    // The rate, and with it the engine's pre-pad, is what prepare set: only the pair changed.
    setLatencySamples (nativeWetLatency (hostRate) + engine.pair.latency());
    // This runs after the swap, so engine.pair.latency() is already the new pair's.
    diag.logf ("low latency/cpu mode %s rate=%.0f latency=%d locked=%.2fms", engaged ? "on" : "off", hostRate,
               getLatencySamples(), lockedMs);
}

void ZorProcessor::applyMode()
{
    const juce::ScopedLock sl (configLock);

    // Before prepareToPlay there is no running engine, so the mode is only recorded and the
    // estimated latency reported again.
    if (! processorPrepared)
    {
        configureEngine();
        reportLatencyBeforePrepare();
        return;
    }

    collectStagedSwitch();

    // Re-checked here, under the lock: another thread may have switched already.
    const bool engaged = lowLatencyModeEngaged();
    if (engaged == lowLatencyEngaged)
        return;

    // Networks are loaded and the pair designed outside the spin lock, while blocks still run the
    // old engine; only the commit holds the lock.
    stageModeSwitch (engaged);

    const double lockStart = juce::Time::getMillisecondCounterHiRes();
    {
        const juce::SpinLock::ScopedLockType engineWord (engineLock);
        // When the networks do not fit, the engine is fully rebuilt under the spin lock.
        // processAudio outputs silence for as long as that takes.
        if (! commitModeSwitch())
            prepareEngine();
    }
    // This measures how long blocks were held back, and it is logged by reportModeSwitch.
    lastLockMs = juce::Time::getMillisecondCounterHiRes() - lockStart;

    reportModeSwitch (engaged, lastLockMs);
    staged = {}; // the replaced networks and pair go here, after the lock
}

void ZorProcessor::serviceModeSwitch()
{
    const juce::ScopedLock sl (configLock);

    const int state = stagedState.load (std::memory_order_acquire);
    // Finished switches are collected first. `state` keeps the value read before collecting, so
    // the checks below still see whether it failed.
    if (state == stagedSwapped || state == stagedFailed)
    {
        collectStagedSwitch();
        if (state == stagedFailed)
            modeSwitchWanted = true; // the networks did not fit: the locked switch below rebuilds
    }

    // The exchange consumes the request; a request raised after this waits for the next tick.
    if (! modeSwitchWanted.exchange (false))
        return;

    // Before prepare, or after a failed commit, the locked applyMode path is used instead of
    // staging.
    if (! processorPrepared || state == stagedFailed)
    {
        applyMode();
        return;
    }

    collectStagedSwitch(); // a switch still waiting may be for the other mode by now
    const bool engaged = lowLatencyModeEngaged();
    if (engaged == lowLatencyEngaged)
        return;

    stageModeSwitch (engaged);
    // Ready is stored with release, so the audio thread's acquire load sees `staged` fully built.
    stagedState.store (stagedReady, std::memory_order_release);
}

void ZorProcessor::applyNetworks()
{
    // Changed networks always take a full prepareEngine under both locks; blocks are silent while
    // it runs.
    const juce::ScopedLock sl (configLock);
    collectStagedSwitch();
    if (! processorPrepared)
    {
        configureEngine();
        return;
    }

    const juce::SpinLock::ScopedLockType engineWord (engineLock);
    prepareEngine();
    const auto& banks = engine.dsp.banks;
    diag.logf ("engine rec=%d mod=%d tier=%s rate=%.0f latency=%d", (int) banks.requested.rec, (int) banks.requested.mod,
               banks.lowCpu == 1 ? "low-cpu" : "high", internalRate, getLatencySamples());
}

void ZorProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The previous value is read before the base call updates it.
    const bool previous = nonRealtime;
    keldane::Processor::setNonRealtime (isNonRealtime);
    // With resampling off the mode is never engaged, in either realtime or offline rendering, so
    // there is nothing to switch.
    if (previous == isNonRealtime || ! resamplingOn.load())
        return;

    if (isNonRealtime)
        applyMode(); // rendering offline is not real time: switch at once
    else
        modeSwitchWanted = true; // back to real time: built on the message thread, swapped in by a block
}

//==============================================================================
// The editor lives in ui/ (ui/CreateEditor.cpp, compiled into the plug-in itself). Programs
// built without the user interface (processor tests, benchmarks) link this stand-in: no editor.
__attribute__ ((weak)) juce::AudioProcessorEditor* ZorProcessor::createEditor()
{
    return nullptr;
}

void ZorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    state.writeSession (destData);
}

void ZorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Null or empty data is ignored and the current state is kept.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    state.readSession (data, sizeInBytes);
}

//==============================================================================
void ZorProcessor::applyEngineSettings (float drive, float mix, int mode) noexcept
{
    auto& dsp = engine.dsp;

    // Each setting is pushed to the engine only when it differs from its copy. The assignment
    // inside the call updates the copy at the same time.
    if (applied.mathMode != state.neuralMath.value)
        dsp.setMathMode (applied.mathMode = state.neuralMath.value);
    if (applied.cleanDelay != state.cleanDelay.value)
        dsp.setNetworkDelay (0, applied.cleanDelay = state.cleanDelay.value);
    if (applied.modDelay != state.modDelay.value)
        dsp.setNetworkDelay (1, applied.modDelay = state.modDelay.value);

    dsp.setDrive (drive, mix, mode);

    auto& sat = dsp.recSat;
    // A shape change is detected before the copies are overwritten, because only that change
    // clears the saturator's channel states.
    const bool shapeChanged = applied.satShaper != state.recSatShaper.value || applied.satTap != state.recSatTap.value;
    applied.satShaper = sat.shaper = state.recSatShaper.value;
    applied.satTap = sat.tap = state.recSatTap.value;
    sat.driveDb = state.recSatDriveDb.value;
    sat.bias = state.recSatBias.value;
    sat.dynBias = state.recSatDynBias.value;
    sat.knee = state.recSatKnee.value;
    sat.mix = RecSaturation::mixForDrive (drive, mode, state.recSatMixFromPct.value, state.recSatMixToPct.value,
                                          state.recSatMixMax.value, state.recSatMixShape.value);
    sat.attackMs = state.recSatAttackMs.value;
    sat.releaseMs = state.recSatReleaseMs.value;
    sat.dcHz = state.recSatDcHz.value;
    sat.compMode = state.recSatCompMode.value;
    // This is the compensation per unit of mix: the dB amount divided by the maximum mix. For
    // example, 3 dB with a maximum of 0.5 gives 6 dB per mix; a maximum at or below 1e-4 gives 0.
    sat.compDbPerMix = state.recSatMixMax.value > 1.0e-4f ? state.recSatCompDb.value / state.recSatMixMax.value : 0.0f;
    sat.compAmount = state.recSatCompAmount.value;
    sat.applyParams();
    if (shapeChanged)
        sat.clearChannelStates();

    if (applied.modeFadeMs != state.modeFadeMs.value)
        dsp.setModeFadeMs (applied.modeFadeMs = state.modeFadeMs.value);
    if (applied.gate != (int) state.cpuGate.value)
        dsp.setGateEnabled ((applied.gate = (int) state.cpuGate.value) != 0);
    if (applied.gateDb != state.cpuGateDb.value || applied.gateCooldownMs != state.cpuGateCooldownMs.value)
        dsp.setGateLevels (applied.gateDb = state.cpuGateDb.value, applied.gateCooldownMs = state.cpuGateCooldownMs.value);
    if (applied.dcBlockHz != state.dcBlockHz.value)
        dsp.setDcBlockHz (applied.dcBlockHz = state.dcBlockHz.value);
    if (applied.gainRampMs != state.gainRampMs.value || applied.mixRampMs != state.mixRampMs.value)
        dsp.setRampTimes (applied.gainRampMs = state.gainRampMs.value, applied.mixRampMs = state.mixRampMs.value);

    // When the ramp time changes, the length is recomputed at the host rate and the gain jumps to
    // its target, abandoning any ramp in progress.
    if (outputGain.rampMs != state.gainRampMs.value)
    {
        outputGain.rampMs = state.gainRampMs.value;
        outputGain.length = (int) std::floor (juce::jmax (outputGain.rampMs, 0.0f) * 0.001 * hostRate);
        outputGain.current = outputGain.target;
        outputGain.remaining = 0;
    }
}

void ZorProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // 1. The engine word: a re-configuration holds it, and its blocks are silent.
    if (! engineLock.tryEnter())
    {
        // The lock is only tried, never waited on, so the audio thread cannot stall behind a
        // re-configuration.
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    // 1b. A mode switch built on the message thread takes over at this block boundary.
    if (stagedState.load (std::memory_order_acquire) == stagedReady)
    {
        int expected = stagedReady;
        // Ready becomes swapping, claiming `staged` so that collectStagedSwitch on the message
        // thread waits instead of cancelling mid-swap. The result is published as swapped or
        // failed with release.
        if (stagedState.compare_exchange_strong (expected, stagedSwapping, std::memory_order_acquire))
            stagedState.store (commitModeSwitch() ? stagedSwapped : stagedFailed, std::memory_order_release);
    }

    auto fanOut = [&] {
        // Channel 0 is copied to every other channel. At the end this overwrites the other outputs
        // with channel 0's processed signal.
        if (monoFanOut && numChannels >= 2 && numSamples > 0 && ! buffer.hasBeenCleared())
            for (int ch = 1; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
    };

    // 2. Mono fan-out.
    fanOut();

    // 3. Developer test tone.
    if (const float toneDb = testToneDb.load(); toneDb > -999.0f)
    {
        const float amplitude = keldane::dbToGain (toneDb);
        // The phase advances by a fixed step per sample at the host rate.
        const double step = 2764.601535159018 / hostRate;
        for (int i = 0; i < numSamples; ++i)
        {
            const float value = (float) std::sin (tonePhase) * amplitude;
            // The phase wraps at 2π to keep the double small; the tone replaces the input on every
            // channel.
            tonePhase = std::fmod (tonePhase + step, 6.283185307179586);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, value);
        }
    }

    // 4. Parameters.
    const float drive = driveValue->load();
    // The mode's float value is truncated to the choice index: 0 for Rec, 1 for Mod.
    const int mode = (int) modeValue->load();
    const float bypass = bypassValue->load();
    const float inOut = inOutValue->load();

    // 5. Meters, while processing is in.
    if (inOut > 0.5f && bypass <= 0.5f)
    {
        // Both counts are clamped to the scratch buffer, so a block larger than prepared never
        // overruns it.
        const int c = juce::jmin (numChannels, meterScratch.getNumChannels());
        const int n = juce::jmin (numSamples, meterScratch.getNumSamples());
        // Meter compensation is (drive − 0.5) times the setting in dB. Drive 0.5 leaves the meters
        // unscaled; drive 1.0 with a setting of −6 gives −3 dB.
        const float g = (drive - 0.5f) * state.meterDriveCompDb.value;
        const float gain = keldane::dbToGain (g);

        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::multiply (meterScratch.getWritePointer (ch), buffer.getReadPointer (ch), gain, n);

        const int metered = juce::jmin (c, meters.channelCount.load (std::memory_order_relaxed));
        for (int ch = 0; ch < metered; ++ch)
        {
            const float peak = n > 0 ? meterScratch.getMagnitude (ch, 0, n) : 0.0f;
            meters.raise (ch, keldane::MeterLevels::peakToDb (peak));
        }
    }

    // 6. Engine settings.
    applyEngineSettings (drive, mixValue->load(), mode);

    // 7. In/Out path.
    path.setFlag (keldane::InCircuitPath::Out, inOut <= 0.5f);
    // Only channels present in the buffer, prepared by the engine and held by the path are
    // processed.
    const int processed = juce::jmin (numChannels, channels, path.numChannels());
    const int request = path.beginBlock (buffer.getArrayOfReadPointers(), processed, numSamples, hostStalled);

    // 8. Engine reset after a stall or a restart.
    if ((request & keldane::InCircuitPath::ResetEngine) != 0)
    {
        engine.pair.reset();
        engine.dsp.reset();
    }

    // 9. The wet path, in place.
    if ((request & keldane::InCircuitPath::RunWet) != 0 && processed > 0)
    {
        // Pointers into the buffer let the engine process in place.
        for (int ch = 0; ch < processed; ++ch)
            enginePointers[(size_t) ch] = buffer.getWritePointer (ch);
        juce::dsp::AudioBlock<float> block (enginePointers.data(), (size_t) processed, (size_t) numSamples);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // 10. Dry/wet.
    if (numSamples > 0)
        for (int ch = 0; ch < processed; ++ch)
        {
            auto& channel = path.bypasses[(size_t) ch];
            // When the wet path is idle the dry block is copied straight out; otherwise the path's
            // per-channel mix writes into the buffer.
            if (path.wetIdle)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (ch), channel.dryBlock.data(), numSamples);
            else
                channel.mix (buffer.getWritePointer (ch), numSamples);
        }

    // 11. Output gain, ramped in equal dB steps.
    const bool bypassed = (path.flags.load (std::memory_order_relaxed) & keldane::InCircuitPath::Bypassed) != 0;
    // Bypass forces unity gain, so the Output parameter does not change bypassed audio. Otherwise
    // +6 dB gives a target of about 1.995, reached over the ramp.
    outputGain.setTarget (bypassed ? 1.0f : keldane::dbToGain (outputValue->load()));
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = outputGain.next();
        for (int ch = 0; ch < processed; ++ch)
            buffer.getWritePointer (ch)[i] *= gain;
    }

    // 12. Mono fan-out again.
    fanOut();

    // 13. Release the engine word.
    engineLock.exit();
}

//==============================================================================
juce::String ZorProcessor::diagnosticsHeader() const
{
    auto header = keldane::machineInfoReport (this);

    // Fields first (the state's lock), then the engine under configLock: never the other way round.
    const bool resamplingSetting = state.resampling.get();
    const bool fullQualitySetting = state.fullQualityExports.get();
    const auto presetName = presets.current().name;

    const juce::ScopedLock sl (configLock);
    const auto& banks = engine.dsp.banks;

    header << "audio: sr=" << juce::String (hostRate) << " block=" << maxBlock << " in=" << getTotalNumInputChannels()
           << " out=" << getTotalNumOutputChannels() << " latency=" << getLatencySamples()
           << " lowLatencyCpuMode=" << (resamplingSetting ? "on" : "off")
           << " engaged=" << (lowLatencyModeEngaged() ? "yes" : "no")
           << " fullQualityExports=" << (fullQualitySetting ? "on" : "off") << "\n";
    header << "engine: rec=" << (int) banks.requested.rec << " mod=" << (int) banks.requested.mod
           << " tier=" << (banks.lowCpu == 1 ? "low-cpu" : "high") << " rate=" << juce::String (internalRate) << "\n";
    // An empty preset name is shown as "(none)".
    header << "preset: " << (presetName.isNotEmpty() ? presetName : juce::String ("(none)")) << "\n";
    return header;
}
