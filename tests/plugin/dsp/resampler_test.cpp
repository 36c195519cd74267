// Polyphase resampler: design against the numpy reference, block-size
// independence, latency and FIFO behaviour of the pair, refused ratios.

#include "dsp/ResamplerPair.h"
#include "dsp/Resampled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using keldane::Quality;
using keldane::ResamplerPair;

namespace
{

// Every pair and phase table in these tests uses 96 kHz as the internal rate.
constexpr double internalRate = 96000.0;

// Any name other than "standard" selects the low-latency quality.
Quality qualityNamed (const std::string& name)
{
    return name == "standard" ? Quality::standard() : Quality::lowLatency();
}

// One reference line holds a host rate, a quality name and a direction ("up", "down" or "pair"),
// then key/value numbers. An optional "phases" key is followed by index:value entries.
struct ReferenceLine
{
    double rate = 0;
    std::string quality, direction;
    std::map<std::string, double> values;
    std::vector<std::pair<int, double>> phases;
};

// Empty lines and lines starting with '#' are skipped. A missing file gives an empty vector, which
// the size assertion in the first design test catches.
std::vector<ReferenceLine> readReference()
{
    std::ifstream in (std::string (ZR_DSP_REFERENCE_DIR) + "/resampler_vectors.txt");
    std::vector<ReferenceLine> lines;
    std::string text;
    while (std::getline (in, text))
    {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream s (text);
        ReferenceLine r;
        s >> r.rate >> r.quality >> r.direction;
        std::string key;
        while (s >> key)
        {
            // "phases" consumes the rest of the line, so it must be the last key. An entry such as
            // 12:0.5 becomes index 12 with value 0.5.
            if (key == "phases")
            {
                std::string entry;
                while (s >> entry)
                {
                    const auto colon = entry.find (':');
                    r.phases.emplace_back (std::stoi (entry.substr (0, colon)), std::stod (entry.substr (colon + 1)));
                }
                break;
            }
            double v = 0;
            // A key with nothing numeric after it is stored as 0.
            s >> v;
            r.values[key] = v;
        }
        lines.push_back (std::move (r));
    }
    return lines;
}

/** Runs a whole signal through a pair in blocks of `block` samples, mono. */
std::vector<float> runThrough (ResamplerPair& pair, const std::vector<float>& input, int block)
{
    std::vector<float> out (input.size());
    std::vector<float> buffer (static_cast<size_t> (block));
    // The last chunk can be short. For example, 12000 samples in blocks of 441 give 27 full blocks
    // and a final one of 93.
    for (size_t pos = 0; pos < input.size(); pos += static_cast<size_t> (block))
    {
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (block), input.size() - pos));
        std::copy_n (input.begin() + static_cast<long> (pos), n, buffer.begin());
        float* io[] = { buffer.data() };
        // The callback does nothing, so the output is just the host-to-internal-to-host round
        // trip. The pair writes its result back into the buffer in place.
        pair.process (io, n, [] (float* const*, int) {});
        std::copy_n (buffer.begin(), n, out.begin() + static_cast<long> (pos));
    }
    return out;
}

/** Delay of a steady sine through the pair, in host samples, from the phase of one DFT bin
    (the analysis length holds a whole number of periods). */
double measuredDelay (ResamplerPair& pair, double rate, double freq)
{
    // The first 8192 samples are left out so the filter start-up does not reach the analysis. The
    // 16384 analysed samples must hold whole periods for the single-bin DFT to be exact.
    const int settle = 8192, length = 16384;
    std::vector<float> in (static_cast<size_t> (settle + length));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * freq * static_cast<double> (i) / rate));
    const auto out = runThrough (pair, in, 256);
    std::complex<double> x {}, y {};
    for (int i = settle; i < settle + length; ++i)
    {
        // Correlating the input and output with the same complex exponential gives their
        // components at freq. The ratio y / x then holds the phase shift.
        const auto e = std::polar (1.0, -2.0 * std::numbers::pi * freq * i / rate);
        x += static_cast<double> (in[static_cast<size_t> (i)]) * e;
        y += static_cast<double> (out[static_cast<size_t> (i)]) * e;
    }
    // The negated phase of y / x is the lag, folded into [0, 2π) so that base is a delay between 0
    // and one period.
    double phase = -std::arg (y / x);
    if (phase < 0)
        phase += 2.0 * std::numbers::pi;
    const double period = rate / freq;
    const double latency = pair.latency();
    // Pick the whole number of periods that brings the estimate next to the latency.
    const double base = phase / (2.0 * std::numbers::pi) * period;
    // Example: at 48 kHz with freq 750 the period is 64 samples. If the latency is 84, the phase
    // gives a base of 20, and round((84 − 20) / 64) = 1 adds one period, giving 84.
    return base + std::round ((latency - base) / period) * period;
}

} // namespace

// "pair" lines check properties of a prepared ResamplerPair. "up" and "down" lines check the phase
// table of one stage against the reference design.
TEST (ResamplerDesign, MatchesNumpyReference)
{
    const auto lines = readReference();
    ASSERT_GE (lines.size(), 30u) << "reference vectors missing";

    for (const auto& r : lines)
    {
        SCOPED_TRACE (std::to_string (r.rate) + " " + r.quality + " " + r.direction);
        const auto q = qualityNamed (r.quality);
        if (r.direction == "pair")
        {
            ResamplerPair pair;
            ASSERT_TRUE (pair.prepare (r.rate, internalRate, 512, 2, q, q));
            EXPECT_EQ (pair.isPassthrough(), r.values.at ("passthrough") != 0.0);
            EXPECT_EQ (pair.latency(), static_cast<int> (r.values.at ("latency")));
            // The pre-delay is compared only for linear-phase qualities. Only those are given one
            // by alignSplitStages in the stage branch below.
            if (r.values.count ("predelay") && ! q.isMinimumPhase())
            {
                EXPECT_EQ (keldane::alignSplitStages (r.rate, internalRate, q, q).preDelay,
                           static_cast<int> (r.values.at ("predelay")));
            }
            continue;
        }

        const bool up = r.direction == "up";
        // An up stage converts from the host rate to 96 kHz; a down stage converts from 96 kHz
        // back to the host rate.
        const double in = up ? r.rate : internalRate, out = up ? internalRate : r.rate;
        int preDelay = 0;
        if (! up && ! q.isMinimumPhase())
            preDelay = keldane::alignSplitStages (r.rate, internalRate, q, q).preDelay;
        const auto t = keldane::detail::makePhaseTable (in, out, q, preDelay);

        EXPECT_EQ (t.upFactor, static_cast<int64_t> (r.values.at ("L")));
        EXPECT_EQ (t.downFactor, static_cast<int64_t> (r.values.at ("M")));
        EXPECT_EQ (keldane::detail::prototypeTapCount (in, out, q), static_cast<int> (r.values.at ("taps")));
        EXPECT_EQ (t.tapsPerPhase, static_cast<int> (r.values.at ("K")));
        // Linear-phase delays must match exactly. Minimum-phase ones are allowed 1e-6.
        EXPECT_NEAR (t.delay, r.values.at ("delay"), q.isMinimumPhase() ? 1.0e-6 : 0.0);

        // The sum of squares checks all coefficients at once, while the listed phase entries check
        // selected ones individually.
        double sumsq = 0;
        for (float v : t.phases)
            sumsq += static_cast<double> (v) * v;
        EXPECT_NEAR (sumsq, r.values.at ("sumsq"), 1.0e-6 * r.values.at ("sumsq"));
        for (const auto& [index, value] : r.phases)
            EXPECT_NEAR (t.phases.at (static_cast<size_t> (index)), value, 1.0e-7 + 1.0e-6 * std::abs (value))
                << "phase entry " << index;
    }
}

TEST (ResamplerDesign, PreviewAndKaiserFormulas)
{
    // At 48 to 96 kHz in standard quality, 165 taps split into 83 per phase. The latency of 82
    // samples at 96 kHz is 82/96 ms.
    const auto p = keldane::previewDesign (Quality::standard(), 48000.0, 96000.0);
    EXPECT_EQ (p.taps, 165);
    EXPECT_EQ (p.tapsPerPhase, 83);
    EXPECT_DOUBLE_EQ (p.latencySamples, 82.0);
    EXPECT_NEAR (p.latencyMs, 82.0 / 96.0, 1e-12);

    // Below the Kaiser threshold beta is 0. At 40 dB the middle formula applies with A − 21 = 19.
    EXPECT_DOUBLE_EQ (keldane::kaiserBeta (10.0), 0.0);
    EXPECT_NEAR (keldane::kaiserBeta (40.0), 0.5842 * std::pow (19.0, 0.4) + 0.07886 * 19.0, 1e-12);
    // The smaller second argument, 0.4 against 5, needs many more taps: 17 against 3.
    EXPECT_EQ (keldane::kaiserTapCount (96.0, 5.0), 3);
    EXPECT_EQ (keldane::kaiserTapCount (96.0, 0.4), 17);
    EXPECT_NEAR (keldane::detail::besselI0 (0.0), 1.0, 0.0);
    EXPECT_NEAR (keldane::detail::besselI0 (5.0), 27.239871823604442, 1e-12);

    // Minimum phase keeps the magnitude response and moves the energy forward.
    const auto h = keldane::designKaiserLowpass (63, 0.2, keldane::kaiserBeta (80.0));
    const auto m = keldane::minimumPhase (h);
    ASSERT_EQ (m.size(), h.size());
    double dcH = 0, dcM = 0, earlyM = 0, earlyH = 0, total = 0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        dcH += h[i];
        dcM += m[i];
        total += m[i] * m[i];
        if (i < 16)
        {
            earlyM += m[i] * m[i];
            earlyH += h[i] * h[i];
        }
    }
    // Equal DC sums show the magnitude at 0 Hz is kept. The energy checks show minimum phase puts
    // over 90% of it in the first 16 taps, where the linear design has under 10%.
    EXPECT_NEAR (dcM, dcH, 1e-6);
    EXPECT_GT (earlyM, 0.9 * total);
    EXPECT_LT (earlyH, 0.1 * total);
}

TEST (ResamplerPair, ImpulseArrivesAtLatencyForEveryBlockSize)
{
    // The block sizes include 1, the prime 7 and 441. The output for each must be bit-identical to
    // the output for block size 1.
    const int blockSizes[] = { 1, 7, 64, 441, 512, 4096 };
    for (double rate : { 44100.0, 48000.0, 88200.0, 176400.0, 192000.0 })
    {
        for (const auto q : { Quality::standard(), Quality::lowLatency() })
        {
            SCOPED_TRACE (std::to_string (rate) + (q.isMinimumPhase() ? " low latency" : " standard"));
            std::vector<float> impulse (12000, 0.0f);
            impulse[0] = 1.0f;

            std::vector<float> first;
            for (int block : blockSizes)
            {
                SCOPED_TRACE ("block " + std::to_string (block));
                ResamplerPair pair;
                ASSERT_TRUE (pair.prepare (rate, internalRate, block, 1, q, q));
                const auto out = runThrough (pair, impulse, block);
                // No block size may starve or overfill the pair's internal FIFO.
                EXPECT_EQ (pair.fifoShortfalls(), 0);
                EXPECT_EQ (pair.fifoOverflows(), 0);

                if (first.empty())
                    first = out;
                else
                    ASSERT_EQ (out, first) << "the output depends on the block size";

                size_t peak = 0;
                for (size_t i = 1; i < out.size(); ++i)
                    if (std::abs (out[i]) > std::abs (out[peak]))
                        peak = i;
                // A linear-phase impulse response peaks exactly at the reported latency and is
                // symmetric for 59 samples on each side.
                if (! q.isMinimumPhase())
                {
                    EXPECT_EQ (static_cast<int> (peak), pair.latency());
                    for (int k = 1; k < 60; ++k)   // symmetric around the latency
                        EXPECT_NEAR (out[peak - static_cast<size_t> (k)], out[peak + static_cast<size_t> (k)], 2e-6f);
                }
                else   // minimum phase: the peak sits next to the low-frequency delay
                    EXPECT_NEAR (static_cast<int> (peak), pair.latency(), 1);
                for (int i = 0; i < 2; ++i)   // the FIFO reserve
                    EXPECT_EQ (out[static_cast<size_t> (i)], 0.0f);
            }
        }
    }
}

TEST (ResamplerPair, LowFrequencyDelayMatchesReportedLatency)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 176400.0, 192000.0 })
        for (const auto q : { Quality::standard(), Quality::lowLatency() })
        {
            SCOPED_TRACE (std::to_string (rate) + (q.isMinimumPhase() ? " low latency" : " standard"));
            ResamplerPair pair;
            ASSERT_TRUE (pair.prepare (rate, internalRate, 256, 1, q, q));
            // rate / 64 gives a period of exactly 64 samples, so the 16384 analysed samples hold
            // 256 whole periods.
            const double d = measuredDelay (pair, rate, rate / 64.0);   // a whole period of 64 samples
            // The low-latency figure is a rounded mean group delay over the pass band.
            EXPECT_NEAR (d, pair.latency(), q.isMinimumPhase() ? 1.0 : 1e-3);
        }
}

TEST (ResamplerPair, RefusedRatioLeavesPairUnpreparedAndSignalUntouched)
{
    ResamplerPair pair;
    // A host rate of 44101 is refused. The pair stays unprepared and reports no latency.
    EXPECT_FALSE (pair.prepare (44101.0, internalRate, 256, 2, Quality::standard(), Quality::standard()));
    EXPECT_FALSE (pair.isPrepared());
    EXPECT_EQ (pair.latency(), 0);

    std::vector<float> a (256, 0.25f), b (256, -0.5f);
    float* io[] = { a.data(), b.data() };
    bool called = false;
    // An unprepared pair never calls the callback and leaves both buffers as they were.
    pair.process (io, 256, [&] (float* const*, int) { called = true; });
    EXPECT_FALSE (called);
    EXPECT_EQ (a, std::vector<float> (256, 0.25f));
    EXPECT_EQ (b, std::vector<float> (256, -0.5f));

    // A good prepare after a refused one works, and a refused one after a good one unprepares.
    EXPECT_TRUE (pair.prepare (48000.0, internalRate, 256, 2, Quality::standard(), Quality::standard()));
    EXPECT_EQ (pair.latency(), 84);
    // Each of these arguments is refused on its own: the two qualities and the block size of 0.
    // The refusal also undoes the earlier good prepare.
    EXPECT_FALSE (pair.prepare (48000.0, internalRate, 256, 2, Quality { 19.0f, 15.0f, 0 }, Quality::standard()));
    EXPECT_FALSE (pair.isPrepared());
    EXPECT_FALSE (pair.prepare (48000.0, internalRate, 256, 2, Quality { 96.0f, 0.0f, 0 }, Quality::standard()));
    EXPECT_FALSE (pair.prepare (48000.0, internalRate, 0, 2, Quality::standard(), Quality::standard()));
}

TEST (ResamplerPair, PassthroughAtInternalRate)
{
    ResamplerPair pair;
    ASSERT_TRUE (pair.prepare (96000.0, internalRate, 128, 2, Quality::standard(), Quality::standard()));
    EXPECT_TRUE (pair.isPassthrough());
    EXPECT_EQ (pair.latency(), 0);

    std::vector<float> a (128, 0.5f), b (128, 0.25f);
    float* io[] = { a.data(), b.data() };
    // In passthrough the callback gets the host buffers themselves with the host sample count. Its
    // writes therefore land directly in the caller's data.
    pair.process (io, 100, [&] (float* const* ch, int m)
    {
        EXPECT_EQ (ch[0], a.data());
        EXPECT_EQ (ch[1], b.data());
        EXPECT_EQ (m, 100);
        ch[0][0] = 2.0f;
    });
    EXPECT_EQ (a[0], 2.0f);
}

TEST (ResamplerPair, CallbackSeesTheInternalRateAndResetRestartsCleanly)
{
    ResamplerPair pair;
    ASSERT_TRUE (pair.prepare (44100.0, internalRate, 441, 2, Quality::standard(), Quality::standard()));
    // 441 samples at 44.1 kHz are exactly 960 at 96 kHz. The bound asks for room for at least one
    // more.
    EXPECT_GE (pair.maxInternalBlock(), 961);

    std::vector<float> noise (4410);
    uint32_t seed = 1;
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        // The seed is read as a signed 32-bit value and scaled to about ±0.5.
        v = static_cast<float> (static_cast<int32_t> (seed)) / 2147483648.0f * 0.5f;
    }

    // 441 host samples at 44.1 kHz are 960 internal samples per block.
    int internalTotal = 0;
    std::vector<float> l (441), r (441);
    for (int b = 0; b < 10; ++b)
    {
        std::copy_n (noise.begin() + b * 441, 441, l.begin());
        std::copy_n (noise.begin() + b * 441, 441, r.begin());
        float* io[] = { l.data(), r.data() };
        pair.process (io, 441, [&] (float* const*, int m) { internalTotal += m; });
        // Both channels carry the same input, so any difference would mean the channels interfere.
        EXPECT_EQ (l, r);
    }
    // Ten blocks of 960 sum to exactly 9600, so the internal sample count does not drift from
    // block to block.
    EXPECT_EQ (internalTotal, 9600);

    // The reference is a freshly prepared mono pair. After reset the stereo pair's left output
    // must equal it bit for bit.
    const auto fresh = [&]
    {
        ResamplerPair p;
        p.prepare (44100.0, internalRate, 441, 1, Quality::standard(), Quality::standard());
        return runThrough (p, noise, 441);
    }();
    pair.reset();
    std::vector<float> afterReset (noise.size());
    for (int b = 0; b < 10; ++b)
    {
        std::copy_n (noise.begin() + b * 441, 441, l.begin());
        std::copy_n (noise.begin() + b * 441, 441, r.begin());
        float* io[] = { l.data(), r.data() };
        pair.process (io, 441, [] (float* const*, int) {});
        std::copy (l.begin(), l.end(), afterReset.begin() + b * 441);
    }
    EXPECT_EQ (afterReset, fresh);
}

TEST (BlockResamplerPair, BlockWithFewerChannelsThanPrepared)
{
    keldane::BlockResamplerPair pair;
    // The pair is prepared for two channels but is given a one-channel block.
    ASSERT_TRUE (pair.prepare (48000.0, internalRate, 64, 2, Quality::standard(), Quality::standard()));
    std::vector<float> mono (64, 0.0f);
    mono[0] = 1.0f;
    float* ch[] = { mono.data() };
    juce::dsp::AudioBlock<float> block (ch, 1, 64);
    size_t seenChannels = 0;
    pair.process (block, [&] (juce::dsp::AudioBlock<float>& inner)
    {
        seenChannels = inner.getNumChannels();
        // 64 host samples at 48 kHz become 128 internal samples at 96 kHz.
        EXPECT_EQ (inner.getNumSamples(), 128u);
    });
    EXPECT_EQ (seenChannels, 1u);
    EXPECT_EQ (mono[0], 0.0f);   // the FIFO reserve
}
