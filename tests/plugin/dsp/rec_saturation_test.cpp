// Rec saturation: numpy reference, mix law, and the limits of its curves.

#include "dsp/RecSaturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Each field is one value of a "case" line, read in the order shown in the test below.
struct SatCase
{
    std::string name;
    int shaper, tap;
    float driveDb, bias, dynBias, knee, mix, attackMs, releaseMs, dcHz;
    int compMode;
    float compDbPerMix, compAmount;
    std::vector<float> expected;   // every fourth output sample
};

// Reads doubles until the stream fails, narrowing each to float. A line with no numbers after its
// tag yields an empty vector.
std::vector<float> readRow (std::istringstream& s)
{
    std::vector<float> v;
    double x;
    while (s >> x)
        v.push_back (static_cast<float> (x));
    return v;
}

// Copies every case field into the saturator. It does not call applyParams, so the caller must do
// that before processing.
void configure (RecSaturation& sat, const SatCase& c)
{
    sat.shaper = c.shaper;
    sat.tap = c.tap;
    sat.driveDb = c.driveDb;
    sat.bias = c.bias;
    sat.dynBias = c.dynBias;
    sat.knee = c.knee;
    sat.mix = c.mix;
    sat.attackMs = c.attackMs;
    sat.releaseMs = c.releaseMs;
    sat.dcHz = c.dcHz;
    sat.compMode = c.compMode;
    sat.compDbPerMix = c.compDbPerMix;
    sat.compAmount = c.compAmount;
}

} // namespace

// Lines tagged "in" give the input, "case" starts a new case, and "out" attaches expected samples
// to the most recent case. An "out" line before any case is ignored.
TEST (RecSaturation, MatchesNumpyReference)
{
    std::ifstream file (std::string (ZR_DSP_REFERENCE_DIR) + "/rec_saturation_vectors.txt");
    std::vector<float> input;
    std::vector<SatCase> cases;
    std::string line;
    while (std::getline (file, line))
    {
        std::istringstream s (line);
        std::string tag;
        s >> tag;
        if (tag == "in")
            input = readRow (s);
        else if (tag == "case")
        {
            SatCase c;
            s >> c.name >> c.shaper >> c.tap >> c.driveDb >> c.bias >> c.dynBias >> c.knee >> c.mix >> c.attackMs
              >> c.releaseMs >> c.dcHz >> c.compMode >> c.compDbPerMix >> c.compAmount;
            cases.push_back (c);
        }
        else if (tag == "out" && ! cases.empty())
            cases.back().expected = readRow (s);
    }
    // A missing file leaves the input empty. The test then fails here instead of passing with no
    // cases.
    ASSERT_EQ (input.size(), 2400u);
    ASSERT_EQ (cases.size(), 4u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecSaturation sat;
        sat.prepare (1, 96000.0);
        configure (sat, c);
        sat.applyParams();   // the mix ramps from 0 over 20 ms

        auto x = input;
        // 2400 samples in chunks of 100 make 24 process calls.
        for (size_t pos = 0; pos < x.size(); pos += 100)
            sat.process (0, x.data() + pos, 100, true);

        // 600 expected values, one for every fourth of the 2400 output samples.
        ASSERT_EQ (c.expected.size(), 600u);
        // The tolerance is 2e-6 absolute plus 2e-6 relative. For an expected 0.5 that comes to
        // 3e-6.
        for (size_t i = 0; i < c.expected.size(); ++i)
            ASSERT_NEAR (x[i * 4], c.expected[i], 2e-6f + 2e-6f * std::abs (c.expected[i])) << "sample " << i * 4;
    }
}

TEST (RecSaturation, MixFollowsDriveInRecOnly)
{
    struct Row { float drive; int mode; float mix; };
    // In mode 0 the mix is 0 up to drive 0.5 and reaches 0.3 at drive 1.0. It stays 0.3 above 1.0,
    // so 1.5 gives 0.3. With shape 1.0 the midpoint 0.75 gives half, 0.15. Mode 1 gives 0 at every
    // drive.
    const Row rows[] = { { 0.0f, 0, 0.0f }, { 0.5f, 0, 0.0f }, { 0.75f, 0, 0.15f }, { 1.0f, 0, 0.3f },
                         { 1.0f, 1, 0.0f }, { 0.75f, 1, 0.0f }, { 1.5f, 0, 0.3f } };
    for (const auto& r : rows)
        EXPECT_NEAR (RecSaturation::mixForDrive (r.drive, r.mode, 50.0f, 100.0f, 0.3f, 1.0f), r.mix, 1e-6f)
            << "drive " << r.drive << " mode " << r.mode;
    // A shape below 0.05 is treated as 0.05.
    EXPECT_NEAR (RecSaturation::mixForDrive (0.75f, 0, 50.0f, 100.0f, 1.0f, 0.0f), std::pow (0.5f, 0.05f), 1e-6f);
}

TEST (RecSaturation, CurveLimits)
{
    RecSaturation sat;
    sat.prepare (1, 96000.0);
    auto& ch = sat.channels[0];

    sat.shaper = 1;   // asymmetric exponential: ceilings +1.0 and -0.6
    // An input of 60 reaches the curve's positive ceiling; -60 reaches the negative one.
    EXPECT_NEAR (sat.shape (ch, 60.0, 0.0), 1.0, 1e-12);
    EXPECT_NEAR (sat.shape (ch, -60.0, 0.0), -0.6, 1e-12);
    EXPECT_NEAR ((sat.shape (ch, 1e-6, 0.0) - sat.shape (ch, -1e-6, 0.0)) / 2e-6, 1.0, 1e-6);   // unit slope at 0

    sat.shaper = 2;   // a knee below 1e-6 is a hard clip
    sat.knee = 0.0f;
    sat.applyParams();
    // With a hard clip, 3.0 clips to exactly 1.0. -0.5 is within range and passes unchanged.
    EXPECT_DOUBLE_EQ (sat.shape (ch, 3.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ (sat.shape (ch, -0.5, 0.0), -0.5);
    sat.knee = 0.35f;
    sat.applyParams();
    EXPECT_DOUBLE_EQ (sat.shape (ch, 0.6, 0.0), 0.6);   // below the knee: unchanged
    EXPECT_LT (sat.shape (ch, 1.2, 0.0), 1.0);

    sat.shaper = 0;
    // With shaper 0 the second argument is added to the input, and its own tanh is subtracted. As
    // a result an input of 0 still gives 0.
    EXPECT_NEAR (sat.shape (ch, 0.5, 0.1), std::tanh (0.6) - std::tanh (0.1), 1e-15);
}

TEST (RecSaturation, ConstantInputLeavesOnlyTheCompensationGain)
{
    RecSaturation sat;
    sat.prepare (2, 96000.0);
    sat.mix = 0.3f;
    // Mix 0.3 times 0.4/0.3 dB per unit of mix gives 0.4 dB of compensation. That is the gain
    // checked below: 0.5 × 10^(0.4/20).
    sat.compDbPerMix = 0.4f / 0.3f;
    sat.applyParams();
    sat.reset();   // the ramp lands at once

    std::vector<float> a (96000, 0.5f), b (96000, 0.5f);
    sat.process (0, a.data(), 96000, false);
    sat.process (1, b.data(), 96000, true);
    EXPECT_EQ (a, b);   // both channels share one ramp state
    EXPECT_NEAR (a.back(), 0.5f * std::pow (10.0f, 0.4f / 20.0f), 1e-5f);
    // Early in the run the output still differs from the settled level by more than 1e-3. This
    // shows the steady result is not the compensation gain acting alone from the start.
    EXPECT_GT (std::abs (a[10] - a.back()), 1e-3f);   // the difference path did act at first
}

TEST (RecSaturation, InvalidTapNeverRuns)
{
    RecSaturation sat;
    sat.prepare (1, 96000.0);
    // Tap 2 with full mix must leave the signal bit for bit unchanged.
    sat.tap = 2;
    sat.mix = 1.0f;
    sat.applyParams();
    sat.reset();
    std::vector<float> x (64, 0.8f);
    sat.process (0, x.data(), 64, true);
    EXPECT_EQ (x, std::vector<float> (64, 0.8f));
}
