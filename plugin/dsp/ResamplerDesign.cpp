/*
 * Designs the filters used by the resampler. A Kaiser-windowed sinc prototype is sized from the
 * quality's stopband and transition width, optionally made minimum phase through the real
 * cepstrum, and split into L polyphase branches that are each normalised to unit DC gain. Helpers
 * supply the Bessel function, a radix-2 FFT and ratio reduction. alignSplitStages and
 * previewDesign build tables through makePhaseTable to report the combined delay of an up and a
 * down stage and the figures of one design.
 */
#include "dsp/ResamplerDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace keldane
{

bool Quality::isValid() const noexcept
{
    return stopbandDb >= 20.0f && stopbandDb <= 200.0f
        && transitionPercent > 0.0f && transitionPercent <= 99.0f;
}

// Kaiser's empirical beta for a stopband of a dB; for example, 100 dB gives 0.1102 · 91.3, about
// 10.06.
double kaiserBeta (double a)
{
    if (a > 50.0)
        return 0.1102 * (a - 8.7);
    if (a >= 21.0)
        return 0.5842 * std::pow (a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.0;
}

int kaiserTapCount (double a, double w)
{
    if (! (w > 0.0))
        return 3;
    // Kaiser's length estimate (A - 7.95) / (2.285 · 2πw). For example, 100 dB with w = 0.01 gives
    // 641.15, which rounds up to 642 and returns 643 taps; the minimum is 3.
    const double n = std::ceil ((a - 7.95) / (2.285 * 2.0 * std::numbers::pi * w));
    if (! (n < 1.0e8))   // absurd requests (and NaN) are capped rather than overflowing int
        return 100000001;
    const int taps = static_cast<int> (n);
    return taps < 3 ? 3 : taps + 1;
}

std::vector<double> designKaiserLowpass (int taps, double fc, double beta)
{
    if (taps < 1)
        return {};
    std::vector<double> h (static_cast<size_t> (taps));
    if (taps == 1)
    {
        h[0] = 2.0 * fc;
        return h;
    }

    const double i0Beta = detail::besselI0 (beta);
    const double centre = (taps - 1) * 0.5;
    for (int n = 0; n < taps; ++n)
    {
        const double m = n - centre;
        double s = 1.0;
        if (m != 0.0)
        {
            // Sinc centred on the middle tap with cutoff fc in cycles per sample, scaled by 2fc so
            // the DC gain is close to 1.
            const double arg = 2.0 * std::numbers::pi * fc * m;
            s = std::sin (arg) / arg;
        }
        // r runs from -1 to 1 across the taps, so the Kaiser window equals 1 only at the centre.
        const double r = 2.0 * n / (taps - 1) - 1.0;
        const double window = detail::besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
        h[static_cast<size_t> (n)] = 2.0 * fc * s * window;
    }
    return h;
}

std::vector<double> minimumPhase (const std::vector<double>& h)
{
    const size_t taps = h.size();
    if (taps == 0)
        return {};

    size_t n = 1;
    // A power-of-two length of at least 8x the taps keeps the cepstrum's wrap-around small; the
    // FFT below needs a power of two.
    while (n < 8 * taps)
        n <<= 1;

    using C = std::complex<double>;
    std::vector<C> x (n, C {});
    std::copy (h.begin(), h.end(), x.begin());
    detail::fft (x, false);

    double peak = 0.0;
    for (const auto& v : x)
        peak = std::max (peak, std::abs (v));
    // Floor at 1e-10 of the peak (-200 dB) so the log never sees zero in the stopband's nulls.
    const double floor = 1.0e-10 * peak;
    for (auto& v : x)
        v = C (std::log (std::max (std::abs (v), floor)), 0.0);

    detail::fft (x, true);   // real cepstrum

    // Folding the cepstrum: the causal part is doubled and the anticausal part zeroed, with bins 0
    // and n/2 kept. Exponentiating the result gives the minimum-phase spectrum with the same
    // magnitude.
    for (size_t k = 1; k < n / 2; ++k)
        x[k] *= 2.0;
    for (size_t k = n / 2 + 1; k < n; ++k)
        x[k] = C {};

    detail::fft (x, false);
    for (auto& v : x)
        v = std::exp (v);
    detail::fft (x, true);

    std::vector<double> out (taps);
    // Only the first taps samples are kept, matching the input length.
    for (size_t k = 0; k < taps; ++k)
        out[k] = x[k].real();
    return out;
}

namespace detail
{

double besselI0 (double x)
{
    // Series sum of ((x/2)^k / k!)^2, stopping once a term falls below 1e-21 of the sum or after
    // 63 terms.
    const double half = x * 0.5;
    double sum = 1.0;
    double term = 1.0;   // (x/2)^k / k!
    for (int k = 1; k < 64; ++k)
    {
        term *= half / k;
        const double sq = term * term;
        sum += sq;
        if (sq < 1.0e-21 * sum)
            break;
    }
    return sum;
}

void fft (std::vector<std::complex<double>>& data, bool inverse)
{
    const size_t n = data.size();
    if (n < 2)
        return;

    // Bit-reversal permutation; the iterative radix-2 passes that follow require n to be a power
    // of two.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi / static_cast<double> (len);
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t start = 0; start < n; start += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = data[start + k];
                const auto v = data[start + k + len / 2] * w;
                data[start + k] = u + v;
                data[start + k + len / 2] = u - v;
                w *= step;
            }
        }
    }

    if (inverse)
    {
        // Only the inverse transform is scaled by 1/n, so a forward then inverse transform returns
        // the input.
        const double scale = 1.0 / static_cast<double> (n);
        for (auto& v : data)
            v *= scale;
    }
}

Ratio reduceRatio (double inRate, double outRate)
{
    // The rates are rounded to whole Hz. For 44100 to 96000, g = 300, so up = 320 and down = 147.
    // Zero rates give g = 0 and the default ratio.
    const auto a = static_cast<int64_t> (std::llround (inRate));
    const auto b = static_cast<int64_t> (std::llround (outRate));
    const int64_t g = std::gcd (a < 0 ? -a : a, b < 0 ? -b : b);
    if (g == 0)
        return {};
    return { b / g, a / g };
}

namespace
{
    struct PrototypeDesign
    {
        int taps = 0;        // Kaiser estimate (not yet odd)
        double cutoff = 0;   // cycles per sample at the prototype rate
        double beta = 0;
        double transitionWidth = 0;   // cycles per sample at the prototype rate
    };

    PrototypeDesign prototypeDesign (double inRate, double outRate, Quality q, int64_t upFactor)
    {
        // The transition width is a percentage of the lower Nyquist, and the filter is designed at
        // upFactor · inRate. For 48 to 96 kHz at 10%: tw = 2400 Hz and f = 96000 Hz, so the cutoff
        // is 22800 / 96000 = 0.2375.
        const double nyq = std::min (inRate, outRate) * 0.5;
        const double tw = q.transitionPercent / 100.0 * nyq;
        const double f = static_cast<double> (upFactor) * inRate;
        PrototypeDesign s;
        s.taps = kaiserTapCount (q.stopbandDb, tw / f);
        s.beta = kaiserBeta (q.stopbandDb);
        s.cutoff = (nyq - tw / 2.0) / f;
        s.transitionWidth = tw / f;
        return s;
    }

    /** Mean group delay of h over the lower half of its pass band. */
    double meanGroupDelay (const std::vector<double>& h, double halfPassband)
    {
        double total = 0.0;
        for (int i = 0; i < 32; ++i)
        {
            // 32 frequencies from 0 to halfPassband, converted from cycles to radians; at each one
            // the group delay is Re(Σ n·h·e / Σ h·e).
            const double w = 2.0 * std::numbers::pi * i * halfPassband / 31.0;
            std::complex<double> num {}, den {};
            for (size_t n = 0; n < h.size(); ++n)
            {
                const auto e = std::polar (1.0, -w * static_cast<double> (n));
                num += static_cast<double> (n) * h[n] * e;
                den += h[n] * e;
            }
            total += (num / den).real();
        }
        return total / 32.0;
    }
} // namespace

int prototypeTapCount (double inRate, double outRate, Quality q)
{
    const auto ratio = reduceRatio (inRate, outRate);
    // OR with 1 forces an odd length, matching the length makePhaseTable designs.
    return prototypeDesign (inRate, outRate, q, ratio.up).taps | 1;
}

PhaseTable makePhaseTable (double inRate, double outRate, Quality q, int preDelay)
{
    PhaseTable t;
    const auto ratio = reduceRatio (inRate, outRate);
    t.upFactor = ratio.up;
    t.downFactor = ratio.down;
    if (ratio.up < 1 || ratio.up > maxUpFactor || ratio.down < 1)
        return t;

    const auto design = prototypeDesign (inRate, outRate, q, ratio.up);
    auto h = designKaiserLowpass (design.taps | 1, design.cutoff, design.beta);

    // An odd linear-phase filter of taps | 1 has a whole-sample delay of (taps & ~1) / 2.
    double delay = static_cast<double> (design.taps & ~1) / 2.0;
    if (q.isMinimumPhase())
    {
        h = minimumPhase (h);
        delay = meanGroupDelay (h, (design.cutoff - design.transitionWidth / 2.0) / 2.0);
    }
    // A negative pre-delay counts as 0; the pre-delay becomes leading zeros in the prototype.
    preDelay = std::max (preDelay, 0);
    t.delay = preDelay + delay;

    const auto L = static_cast<size_t> (ratio.up);
    size_t length = static_cast<size_t> (preDelay) + h.size();
    // The length is rounded up to a multiple of L so every branch has exactly K taps.
    length = (length + L - 1) / L * L;
    t.prototype.assign (length, 0.0);
    std::copy (h.begin(), h.end(), t.prototype.begin() + preDelay);
    t.prototypeFloat.assign (t.prototype.begin(), t.prototype.end());

    const size_t K = length / L;
    t.tapsPerPhase = static_cast<int> (K);
    t.phases.assign (L * K, 0.0f);
    for (size_t j = 0; j < L; ++j)
    {
        // Branch j takes prototype[j + kL]. Dividing by the branch's sum gives each phase unit DC
        // gain, which also absorbs the factor L lost by zero-stuffing. A near-zero sum is left
        // unscaled to avoid dividing by it.
        double sum = 0.0;
        for (size_t k = 0; k < K; ++k)
            sum += t.prototype[j + k * L];
        if (std::abs (sum) < 1.0e-12)
            sum = 1.0;
        for (size_t k = 0; k < K; ++k)
            t.phases[j * K + (K - 1 - k)] = static_cast<float> (t.prototype[j + k * L] / sum);
    }
    return t;
}

} // namespace detail

SplitAlignment alignSplitStages (double inRate, double outRate, Quality up, Quality down)
{
    if (! (inRate > 0.0) || ! (outRate > 0.0))
        return { 0, 0, false };
    const auto ratio = detail::reduceRatio (inRate, outRate);
    if (ratio.up == 1 && ratio.down == 1)
        return { 0, 0, true };

    const int64_t L = ratio.up;
    if (! up.isMinimumPhase() && ! down.isMinimumPhase())
    {
        // For linear-phase pairs, the round-trip delay is the sum of half of each prototype's
        // length. The pad raises it to a multiple of L so the delay is a whole number of
        // L-samples. For example, L = 2 and d = 641 give pad 1 and 321.
        const int64_t d = (detail::prototypeTapCount (inRate, outRate, up) - 1) / 2
                        + (detail::prototypeTapCount (outRate, inRate, down) - 1) / 2;
        const int64_t pad = (L - d % L) % L;
        return { static_cast<int> (pad), static_cast<int> ((d + pad) / L), true };
    }

    const auto tUp = detail::makePhaseTable (inRate, outRate, up, 0);
    const auto tDown = detail::makePhaseTable (outRate, inRate, down, 0);
    if (! tUp.hasTaps() || ! tDown.hasTaps())
        return { 0, 0, false };
    // Minimum-phase delays are fractional, so their sum is rounded, no pad is used and the last
    // field is false.
    return { 0, static_cast<int> (std::lround ((tUp.delay + tDown.delay) / static_cast<double> (L))), false };
}

DesignPreview previewDesign (Quality q, double inRate, double outRate)
{
    DesignPreview p;
    if (! (inRate > 0.0) || ! (outRate > 0.0) || ! q.isValid())
        return p;
    const auto t = detail::makePhaseTable (inRate, outRate, q, 0);
    if (! t.hasTaps())
        return p;
    p.taps = detail::prototypeTapCount (inRate, outRate, q);
    p.tapsPerPhase = t.tapsPerPhase;
    // The delay is converted from prototype samples to output samples, then to milliseconds at the
    // output rate.
    p.latencySamples = t.delay / static_cast<double> (t.downFactor);
    p.latencyMs = p.latencySamples / outRate * 1000.0;
    return p;
}

} // namespace keldane
