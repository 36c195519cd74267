#pragma once

// Filter design for the polyphase resampler: Kaiser-windowed sinc prototypes,
// their minimum-phase equivalents, and the per-phase coefficient tables.
//
// Everything here allocates and runs in prepare (message thread), never in
// the block path. Design is done in double precision; the tables the block
// path reads are single precision.
//
//   keldane::Quality q { 96.0f, 15.0f, 0 };               // standard, linear phase
//   auto table = keldane::detail::makePhaseTable (48000.0, 96000.0, q, 0);
//   // table.upFactor == 2, table.downFactor == 1, table.tapsPerPhase == 83

#include <complex>
#include <cstdint>
#include <vector>

namespace keldane
{

/** Resampler quality: stop-band attenuation (20..200 dB), transition width as a
    percentage of the lower rate's Nyquist frequency (0 < w <= 99), and phase
    (1 = minimum phase, anything else = linear phase). */
struct Quality
{
    float stopbandDb = 96.0f;
    float transitionPercent = 15.0f;
    int32_t phase = 0;

    static constexpr Quality standard() noexcept { return { 96.0f, 15.0f, 0 }; }
    static constexpr Quality lowLatency() noexcept { return { 85.0f, 9.0f, 1 }; }

    bool isMinimumPhase() const noexcept { return phase == 1; }
    /** Whether a resampler accepts this quality. */
    bool isValid() const noexcept;
};

double kaiserBeta (double attenuationDb);

/** Kaiser's length estimate; transitionWidth in cycles per sample. At least 3. */
int kaiserTapCount (double attenuationDb, double transitionWidth);

/** Kaiser-windowed sinc low-pass of `taps` coefficients, cutoff in cycles per sample. */
std::vector<double> designKaiserLowpass (int taps, double cutoff, double beta);

/** Minimum-phase filter with the magnitude response of h (real cepstrum method). */
std::vector<double> minimumPhase (const std::vector<double>& h);

struct SplitAlignment
{
    int preDelay = 0;    // zeros in front of the down stage's prototype
    int totalDelay = 0;  // delay of up + down, in samples at the input rate
    bool exact = false;  // totalDelay is exact (both stages linear phase)
};

/** How to pad the down stage so that up + down delay is a whole number of
    input-rate samples. */
SplitAlignment alignSplitStages (double inRate, double outRate, Quality up, Quality down);

struct DesignPreview
{
    int taps = 0;
    int tapsPerPhase = 0;
    double latencySamples = 0.0;  // output samples
    double latencyMs = 0.0;
};

/** A design query without state (for tools and tests). */
DesignPreview previewDesign (Quality q, double inRate, double outRate);

namespace detail
{
    /** Polyphase coefficient table of one conversion direction. */
    struct PhaseTable
    {
        int64_t upFactor = 1;     // L
        int64_t downFactor = 1;   // M
        int tapsPerPhase = 0;     // K
        double delay = 0.0;       // group delay in prototype samples, pre-delay included
        std::vector<float> phases;          // L x K, each phase reversed, DC gain 1
        std::vector<float> prototypeFloat;  // prototype as float
        std::vector<double> prototype;      // pre-delay zeros, filter, zero pad to a multiple of L

        bool hasTaps() const noexcept { return tapsPerPhase > 0; }
    };

    struct Ratio
    {
        int64_t up = 1;    // L
        int64_t down = 1;  // M
    };

    /** Largest interpolation factor a table is built for. */
    inline constexpr int64_t maxUpFactor = 4096;

    double besselI0 (double x);

    /** In-place radix-2 FFT; the length must be a power of two. The inverse scales by 1/n. */
    void fft (std::vector<std::complex<double>>& data, bool inverse);

    /** Both rates rounded to integers and reduced: L = out / g, M = in / g. */
    Ratio reduceRatio (double inRate, double outRate);

    /** Odd prototype length for a conversion. */
    int prototypeTapCount (double inRate, double outRate, Quality q);

    /** The phase table of one direction. For L above maxUpFactor only L and M are set. */
    PhaseTable makePhaseTable (double inRate, double outRate, Quality q, int preDelay);
} // namespace detail

} // namespace keldane
