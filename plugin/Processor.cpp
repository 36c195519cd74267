/*
 * Serves as the base audio processor: it builds its buses from a list of accepted input/output
 * pairs plus an optional sidechain and extra output, and checks host layouts against the same
 * list. processBlock wraps the product's processAudio in a timed scope, flags host stalls,
 * forwards the host-bypass parameter to the In/Out path, and splits blocks larger than prepared.
 * Host bypass without a bypass parameter runs through per-channel compensating delays.
 * prepareToPlay must come first, since it fixes the block size, sample rate and delay lines. State
 * is saved and restored as parameter XML.
 */
#include "plugin/Processor.h"

#include "dsp/InCircuitPath.h"
#include "xml/UntrustedXml.h"

#include <algorithm>

#include <cmath>

namespace keldane
{

bool BusLayouts::supports (const juce::AudioProcessor::BusesLayout& layout) const
{
    if (pairs.empty())
        return false;

    // When the default pair's input is disabled, the host's input is compared as disabled whatever
    // it offers. Otherwise the host's bus 0 is used, or an empty set if it has no input buses.
    const auto mainInput = ! pairs.front().input.isDisabled()
                               ? (layout.inputBuses.isEmpty() ? juce::AudioChannelSet() : layout.inputBuses.getReference (0))
                               : juce::AudioChannelSet::disabled();
    const auto mainOutput = layout.outputBuses.isEmpty() ? juce::AudioChannelSet() : layout.outputBuses.getReference (0);

    const Pair* match = nullptr;
    // Only the first pair matching both input and output counts; a layout matching no pair is
    // refused.
    for (auto& pair : pairs)
        if (pair.input == mainInput && pair.output == mainOutput)
        {
            match = &pair;
            break;
        }
    if (match == nullptr)
        return false;

    if (sidechain.size() > 0)
    {
        const auto side = layout.inputBuses.size() > 1 ? layout.inputBuses.getReference (1) : juce::AudioChannelSet();
        // An absent or empty sidechain passes. Otherwise it must equal the declared set or be
        // stereo, so a declared mono sidechain also accepts a stereo one.
        if (side.size() > 0 && side != sidechain && side != juce::AudioChannelSet::stereo())
            return false;
    }

    if (extraOutput.size() > 0)
    {
        const auto extra = layout.outputBuses.size() > 1 ? layout.outputBuses.getReference (1) : juce::AudioChannelSet();
        // The extra output must be empty or exactly the declared set.
        if (extra.size() > 0 && extra != extraOutput)
            return false;
    }

    return true;
}

Processor::BusesProperties Processor::busesFrom (const BusLayouts& layouts)
{
    BusesProperties buses;
    if (layouts.pairs.empty())
        return buses;

    // Every bus is enabled by default. Main input and sidechain are added in that order, so the
    // sidechain is input bus 1 when a main input exists.
    buses = buses.withOutput ("Out", layouts.pairs.front().output, true);
    if (layouts.pairs.front().input.size() > 0)
        buses = buses.withInput ("In", layouts.pairs.front().input, true);
    if (layouts.sidechain.size() > 0)
        buses = buses.withInput ("Sidechain", layouts.sidechain, true);
    if (layouts.extraOutput.size() > 0)
        buses = buses.withOutput (layouts.extraOutputName, layouts.extraOutput, true);
    return buses;
}

// The base is built from busLayouts before the member layouts takes it by move, because base
// classes initialise before members.
Processor::Processor (const juce::String& processorName, BusLayouts busLayouts,
                      juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout, const juce::String& stateType,
                      juce::UndoManager* undoManager)
    : juce::AudioProcessor (busesFrom (busLayouts)),
      parameters (*this, undoManager, juce::Identifier (stateType), std::move (parameterLayout)),
      name (processorName),
      layouts (std::move (busLayouts))
{
}

void Processor::sizeBypass (int channels, int largestDelay)
{
    bypassDelays.assign ((size_t) juce::jmax (channels, 0), CompensatingDelay {});
    for (auto& d : bypassDelays)
        d.ring.assign ((size_t) (largestDelay > 0 ? largestDelay + 1 : 1), 0.0f);
    // A fresh set of lines makes the next bypassed block jump straight to its delay instead of
    // fading.
    bypassPrimed = false;
}

void Processor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = juce::jmax (samplesPerBlock, 0);
    // The framework takes the compensated bypass only for a product without a bypass parameter.
    if (getBypassParameter() == nullptr)
        sizeBypass (juce::jmax (getTotalNumOutputChannels(), 1), juce::jmax ((int) std::ceil (sampleRate), 1));
    else
        std::vector<CompensatingDelay>().swap (bypassDelays);
    // The sentinel keeps the first callback after prepare from being measured as a stall.
    lastCallbackMs.store (noPreviousCallback);
    lastBlockMs = 0.0;
    preparedSampleRate = sampleRate;
    loadElapsedUs = loadPercentSmoothed = loadPercentPeak = 0.0f;
    prepared = true;
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int samples = buffer.getNumSamples();
    {
        // The scope's destructor calls updateLoad when the braces close, so the load covers all
        // pieces of a split block.
        ProcessLoadScope load (*this, samples);

        const double now = nowMs();
        const double previous = lastCallbackMs.exchange (now);
        // For example, with a 150 ms threshold and a previous 512-sample block at 48 kHz (about
        // 10.7 ms), a 170 ms gap is a stall and a 155 ms gap is not.
        hostStalled = previous != noPreviousCallback && isStall (now - previous, stallThresholdMs, lastBlockMs);
        lastBlockMs = samples > 0 && preparedSampleRate > 0.0 ? samples * 1000.0 / preparedSampleRate : 0.0;

        // Only when the product has set an In/Out path and a bypass parameter exists; values above
        // 0.5 count as bypassed.
        if (inCircuitPath != nullptr)
            if (auto* bypass = getBypassParameter())
                inCircuitPath->setFlag (InCircuitPath::Bypassed, bypass->getValue() > 0.5f);

        // A host block longer than it promised runs as pieces of at most the prepared size,
        // exactly as if the host had sent the pieces; the stall test belongs to the whole block.
        const int piece = preparedBlockSize > 0 ? preparedBlockSize : samples;
        if (samples <= piece)
        {
            processAudio (buffer, midi);
        }
        else
        {
            // With a prepared size of 512, a 1300-sample host block runs as pieces of 512, 512 and
            // 276. Each piece views the host's channel memory at an offset, and every piece gets
            // the whole MIDI buffer.
            for (int start = 0; start < samples; start += piece)
            {
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                               juce::jmin (piece, samples - start));
                processAudio (part, midi);
                // Only the first piece sees a stall.
                hostStalled = false;
            }
        }
    }
}

void Processor::updateLoad (double elapsedMs, int samples) noexcept
{
    const double blockMs = samples > 0 && preparedSampleRate > 0.0 ? samples * 1000.0 / preparedSampleRate : 0.0;
    // For example, 512 samples at 48 kHz last about 10.67 ms, so 2.67 ms of work reads as 25 %.
    const float load = blockMs > 0.0 ? (float) (elapsedMs / blockMs * 100.0) : 0.0f;
    loadElapsedUs = (float) (elapsedMs * 1000.0);
    // One-pole smoothing with a weight of 0.1 per callback. The peak decays by 0.999 per callback
    // unless a higher load replaces it.
    loadPercentSmoothed = loadPercentSmoothed + (load - loadPercentSmoothed) * 0.1f;
    loadPercentPeak = juce::jmax (loadPercentPeak * 0.999f, load);
}

void Processor::runBypassDelay (CompensatingDelay& d, float* samples, int n, int wanted) noexcept
{
    const int length = (int) d.ring.size();

    // A fade left unfinished by the previous block completes at once. A new fade then starts only
    // if the wanted delay has moved again.
    if (d.fading)
    {
        d.currentDelay = d.targetDelay;
        d.fadePosition = 0.0f;
        if (wanted != d.targetDelay)
            d.targetDelay = wanted;
        else
            d.fading = false;
    }
    if (! d.fading && wanted != d.currentDelay)
    {
        d.targetDelay = wanted;
        d.fadePosition = 0.0f;
        d.fading = true;
    }
    // Before the first bypassed block since sizing, the delay jumps without fading.
    if (! bypassPrimed && d.fading)
    {
        d.currentDelay = d.targetDelay;
        d.fading = false;
        d.fadePosition = 0.0f;
    }

    // Adding length keeps the index non-negative, because each delay passed in is at most length -
    // 1.
    auto back = [&] (int delay) { return d.ring[(size_t) ((d.writeIndex - delay + length) % length)]; };

    for (int i = 0; i < n; ++i)
    {
        // Writing before reading makes delay 0 return the current input.
        d.ring[(size_t) d.writeIndex] = samples[i];
        const float y = back (d.currentDelay);

        if (d.fading)
        {
            const float z = back (d.targetDelay);
            const float f = d.fadePosition;
            samples[i] = (1.0f - f) * y + f * z;
            // A linear fade: with 256 fade samples, each sample moves 1/256 towards the target
            // delay.
            d.fadePosition += 1.0f / (float) d.fadeSamples;
            if (d.fadePosition >= 1.0f)
            {
                d.currentDelay = d.targetDelay;
                d.fadePosition = 0.0f;
                d.fading = false;
            }
        }
        else
        {
            samples[i] = y;
        }

        if (++d.writeIndex >= length)
            d.writeIndex = 0;
    }
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Before a prepare there are no delay lines (and none is made here, on the audio thread):
    // the input passes as it is.
    const int latency = juce::jmax (getLatencySamples(), 0);
    // Channels without a delay line, including all of them before prepare, pass unchanged.
    const int channels = juce::jmin (buffer.getNumChannels(), (int) bypassDelays.size());

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& d = bypassDelays[(size_t) ch];
        // A 100000-sample latency with a 48001-slot ring is limited to 48000.
        const int wanted = juce::jmin (latency, (int) d.ring.size() - 1);
        runBypassDelay (d, buffer.getWritePointer (ch), buffer.getNumSamples(), wanted);
    }

    bypassPrimed = true;
}

void Processor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    // The flag is kept for the product to read.
    nonRealtime = isNonRealtime;
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host's chunk is outside input: the framework's wrapper (magic, text length), then the
    // UTF-8 text and a closing NUL, read by our parser rather than the framework's.
    constexpr juce::uint32 xmlChunkMagic = 0x21324356;
    // The chunk is the same wrapper that copyXmlToBinary writes: xmlChunkMagic in bytes 0–3 and
    // the text length in bytes 4–7.
    if (data == nullptr || sizeInBytes < 8 || juce::ByteOrder::littleEndianInt (data) != xmlChunkMagic)
        return;

    const auto* text = static_cast<const char*> (data) + 8;
    // The stated length is trusted only up to the bytes actually present, and trailing NULs are
    // trimmed.
    auto length = std::min (static_cast<std::size_t> (juce::ByteOrder::littleEndianInt (text - 4)),
                            static_cast<std::size_t> (sizeInBytes - 8));
    while (length > 0 && text[length - 1] == '\0')
        --length;

    // The current state is kept when parsing fails.
    if (auto xml = parseUntrustedXml (text, length))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

} // namespace keldane
