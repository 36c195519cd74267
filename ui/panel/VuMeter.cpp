/*
 * Turns the per-channel levels published in dB into one needle value. VuMeterClient keeps one
 * VuBallistics per possible channel. setConfig copies the config into each and, in mechanical
 * mode, precomputes a transition matrix. Each tickNow takes every published channel's value,
 * advances its ballistics, normalises the shown level between minDb and maxDb, and reports the
 * loudest through onLevel. skewNeedleToScale then bends that 0…1 value onto the printed scale.
 */
#include "ui/panel/VuMeter.h"

#include <algorithm>
#include <cmath>

namespace keldane
{
namespace
{
constexpr float kSilenceDb = MeterLevels::nothing; // -140

/** A published level made safe: NaN counts as nothing published, +inf as the top. */
float sanitisedDb (float x) noexcept
{
    return std::isnan (x) ? kSilenceDb : x;
}

float linearToDb (float level) noexcept
{
    return level > 1.0e-7f ? 20.0f * std::log10 (level) : kSilenceDb;
}

using Mat = std::array<double, 4>;

Mat multiply (const Mat& a, const Mat& b) noexcept
{
    return { a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
             a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3] };
}

/** The needle model's matrix A = [[0, 1], [-ω², -2ζω]] times h. */
Mat modelTimes (double omega, double zeta, double h) noexcept
{
    return { 0.0, h, -omega * omega * h, -2.0 * zeta * omega * h };
}
} // namespace

void VuBallistics::configure (const VuConfig& c) noexcept
{
    minDb = c.minDb;
    maxDb = c.maxDb;
    riseTime = c.riseTime;
    rateHz = c.rateHz;
    mode = c.mode;
    damping = c.damping;
    bounce = c.bounce;
}

void VuBallistics::tickExponential (float x) noexcept
{
    x = std::min (sanitisedDb (x), maxDb);
    const float target = x > kSilenceDb ? std::pow (10.0f, x / 20.0f) : 0.0f;
    // k lets the remaining distance shrink to 1 % after riseTime·rateHz ticks. At 0.3 s and 30 Hz
    // that is 9 ticks, so k = 1 − 0.01^(1/9) ≈ 0.40.
    const float k = 1.0f - std::pow (0.01f, 1.0f / std::max (1.0f, riseTime * rateHz));
    level = level + (target - level) * k;
}

std::array<double, 4> VuBallistics::exponential (std::array<double, 4> m) noexcept
{
    auto norm = [] (const Mat& a) { return std::max (std::abs (a[0]) + std::abs (a[1]), std::abs (a[2]) + std::abs (a[3])); };
    int halvings = 0;
    // Halves m until its largest absolute row sum is at most 0.5, so the 12-term Taylor series is
    // close. Squaring once per halving undoes the scaling, because exp(m) = exp(m/2)².
    while (norm (m) > 0.5 && halvings < 64)
    {
        for (auto& v : m)
            v *= 0.5;
        ++halvings;
    }

    Mat sum { 1.0, 0.0, 0.0, 1.0 }, term { 1.0, 0.0, 0.0, 1.0 };
    for (int k = 1; k <= 12; ++k)
    {
        term = multiply (term, m);
        for (auto& v : term)
            v /= (double) k;
        for (size_t i = 0; i < 4; ++i)
            sum[i] += term[i];
    }
    for (int i = 0; i < halvings; ++i)
        sum = multiply (sum, sum);
    return sum;
}

double VuBallistics::naturalFrequencyFor (double dampingRatio, double rise) noexcept
{
    constexpr double dt = 0.01;
    const double zeta = std::max (0.01, dampingRatio);
    const auto t = exponential (modelTimes (1.0, zeta, dt));

    // Steps a model with ω = 1 from error −1 at rest in 10 ms steps until the error first reaches
    // −0.01, which is 99 % of the step. The crossing time is interpolated linearly inside the last
    // step. That time scales as 1/ω, so dividing it by the wanted rise time gives ω.
    double error = -1.0, velocity = 0.0, time = 0.0;
    while (time < 10000.0)
    {
        const double e = t[0] * error + t[1] * velocity;
        const double v = t[2] * error + t[3] * velocity;
        if (e >= -0.01)
        {
            time += dt * (-0.01 - error) / (e - error);
            break;
        }
        error = e;
        velocity = v;
        time += dt;
    }
    return time / std::max (1.0e-4, rise);
}

void VuBallistics::prepareMechanics() noexcept
{
    const double dt = 1.0 / std::max (1.0, (double) rateHz);
    // Substeps keep each step at or under 1 ms: at 30 Hz the 33.3 ms tick becomes 34 substeps of
    // about 0.98 ms.
    substeps = std::max (1, (int) std::ceil (dt / 0.001));
    const double h = dt / substeps;
    const double omega = naturalFrequencyFor (damping, riseTime);
    const double zeta = std::max (0.01, (double) damping);
    step = exponential (modelTimes (omega, zeta, h));
    ceiling = std::pow (10.0, maxDb / 20.0);
}

float VuBallistics::tickMechanical (float x) noexcept
{
    // The target may lie up to 20 dB above maxDb, past the end stop at ceiling, so a loud input
    // presses the needle against the stop.
    x = std::min (sanitisedDb (x), maxDb + 20.0f);
    const double target = x > kSilenceDb ? std::pow (10.0, x / 20.0) : 0.0;
    const double rebound = -std::clamp ((double) bounce, 0.0, 1.0);

    for (int i = 0; i < substeps; ++i)
    {
        // The transition acts on the error from the target and on the velocity. At either stop the
        // position is pinned, and a velocity into the stop is reversed and scaled by bounce,
        // clamped to 0…1.
        const double e = position - target;
        double p = target + step[0] * e + step[1] * velocity;
        double v = step[2] * e + step[3] * velocity;
        if (p > ceiling)
        {
            p = ceiling;
            if (v > 0.0)
                v *= rebound;
        }
        else if (p < 0.0)
        {
            p = 0.0;
            if (v < 0.0)
                v *= rebound;
        }
        position = p;
        velocity = v;
    }
    level = (float) position;
    return linearToDb (level);
}

//==============================================================================
void VuMeterClient::setConfig (VuConfig c)
{
    config = c;

    VuBallistics blank;
    blank.configure (c);
    if (c.mode == 1)
        blank.prepareMechanics();
    // Only the channels added by the resize start as copies of the prepared blank; existing
    // channels keep their level and needle state.
    channels.resize ((size_t) MeterLevels::maxChannels, blank);

    for (auto& ch : channels)
    {
        const bool wasMechanical = ch.mode == 1;
        ch.configure (c);
        if (c.mode == 1)
        {
            // A channel entering mechanical mode starts its needle at rest at the level it showed,
            // so the display does not jump.
            if (! wasMechanical)
            {
                ch.position = ch.level;
                ch.velocity = 0.0;
            }
            ch.prepareMechanics();
        }
    }

    if (isTimerRunning())
        startTimerHz ((int) config.rateHz);
}

void VuMeterClient::tickNow()
{
    float out = 0.0f;
    const int published = meter.channelCount.load (std::memory_order_relaxed);
    if (published >= 1 && ! channels.empty())
    {
        const int n = std::min ({ published, MeterLevels::maxChannels, (int) channels.size() });
        for (int i = 0; i < n; ++i)
        {
            auto& ch = channels[(size_t) i];
            const float x = meter.take (i);
            if (ch.mode == 1)
                ch.tickMechanical (x);
            else
                ch.tickExponential (x);

            // With minDb −20 and maxDb 3, a level of −8.5 dB maps to 11.5 / 23 = 0.5. Channels
            // below minDb give negative values and never beat the starting 0.
            const float db = linearToDb (ch.level);
            // An empty (or inverted) range has no scale to show on: the needle rests.
            const float v = ch.maxDb > ch.minDb ? (db - ch.minDb) / (ch.maxDb - ch.minDb) : 0.0f;
            if (v > out)
                out = v;
        }
    }

    lastLevel = out;
    if (onLevel)
        onLevel (out);
}
} // namespace keldane

namespace zor
{
float skewNeedleToScale (float x) noexcept
{
    if (std::isnan (x))
        return 1.0f;
    x = std::clamp (x, 0.0f, 1.0f);
    if (x <= 0.0f)
        return 0.0f;
    // Interpolates inside the first segment whose upper mark reaches x. For example, x = 0.75 lies
    // between 2/3 → 0.5 and 5/6 → 0.721, giving 0.5 + 0.221 · 0.5 ≈ 0.61.
    for (size_t i = 1; i < kNeedleScaleMarks.size(); ++i)
    {
        const auto& hi = kNeedleScaleMarks[i];
        if (hi.x >= x)
        {
            const auto& lo = kNeedleScaleMarks[i - 1];
            return std::clamp (lo.y + (hi.y - lo.y) * (x - lo.x) / (hi.x - lo.x), 0.0f, 1.0f);
        }
    }
    return 1.0f;
}
} // namespace zor
