// The needle meter's ballistics, channel handling and the bend onto the printed scale.

#include "ui/panel/VuMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using keldane::MeterLevels;
using keldane::VuConfig;
using keldane::VuMeterClient;

namespace
{
/** The product's meter: published levels 9 dB below the reference scale, 1 s rise, 39 Hz. */
VuConfig productConfig()
{
    // Positional fields as the tests use them: minDb -39, maxDb -3, a 1 s rise time, rateHz 39,
    // mode 0 (mode 1 is the mechanical needle) and damping 0.81; the last value is not examined
    // here.
    return { -39.0f, -3.0f, 1.0f, 39.0f, 0, 0.81f, 0.3f };
}

struct Meter
{
    explicit Meter (int channels, VuConfig c = productConfig())
    {
        levels.channelCount = channels;
        client.setConfig (c);
    }

    /** Publishes one level per channel, then runs one tick. */
    float tick (std::initializer_list<float> dbs)
    {
        int i = 0;
        for (float db : dbs)
            levels.raise (i++, db);
        // tickNow runs one step synchronously, with no timer, so each call is exactly one tick.
        client.tickNow();
        return client.getLastLevel();
    }

    // 400 ticks at 39 Hz is over ten rise times, enough to settle within the 1e-3 tolerances
    // below.
    float settle (std::initializer_list<float> dbs, int ticks = 400)
    {
        for (int i = 0; i < ticks; ++i)
            tick (dbs);
        return client.getLastLevel();
    }

    MeterLevels levels;
    VuMeterClient client { levels };
};
} // namespace

TEST (VuMeter, SettledNeedleSitsOnThePrintedScale)
{
    struct Case
    {
        float db, value, needle;
    };
    // The settled value is the level's position in dB across -39..-3, e.g. -15 dB gives (-15 + 39)
    // / 36 = 2/3, and it clamps to 1 at and above -3 dB; the needle column is that value after
    // skewNeedleToScale.
    const Case cases[] = {
        { -39.0f, 0.0f, 0.0f },    { -21.0f, 0.5f, 0.235f }, { -15.0f, 2.0f / 3.0f, 0.5f },
        { -9.0f, 5.0f / 6.0f, 0.721f }, { -3.0f, 1.0f, 1.0f },    { 0.0f, 1.0f, 1.0f },
        { 12.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        Meter m (1);
        const float v = m.settle ({ c.db });
        EXPECT_NEAR (v, c.value, 1.0e-3f) << c.db << " dB";
        EXPECT_NEAR (zor::skewNeedleToScale (v), c.needle, 2.0e-3f) << c.db << " dB";
        EXPECT_LE (v, 1.0f);
    }
}

TEST (VuMeter, RiseAndFallFollowOneLawOverTheRiseTime)
{
    Meter m (1);
    // -3 dB as linear amplitude, about 0.708; the loop watches the channel's raw level, not the
    // scaled value.
    const float target = std::pow (10.0f, -3.0f / 20.0f);
    int ticks = 0;
    while (m.client.getChannels()[0].level < 0.99f * target && ticks < 1000)
    {
        m.tick ({ -3.0f });
        ++ticks;
    }
    EXPECT_GE (ticks, 38);
    // Reaching 99 % of the step takes 38 to 40 ticks, about one second at 39 Hz.
    EXPECT_LE (ticks, 40) << "99 % in about one second at 39 Hz";

    // Silence: every slot reads -140, the level shrinks by the same factor each tick.
    for (int i = 0; i < 5; ++i)
    {
        const float before = m.client.getChannels()[0].level;
        m.client.tickNow();
        // 0.8886238 is 0.01 to the power 1/39, the factor that leaves 1 % after 39 ticks, so the
        // fall follows the same law as the rise measured above.
        EXPECT_NEAR (m.client.getChannels()[0].level / before, 0.8886238f, 1.0e-6f);
    }
    for (int i = 0; i < 60; ++i)
        m.client.tickNow();
    // Sixty more silent ticks carry the level below -39 dB, where the returned value is exactly 0.
    EXPECT_EQ (m.client.getLastLevel(), 0.0f) << "below -39 dB the needle rests";
}

TEST (VuMeter, ShowsTheLoudestPublishedChannelOnly)
{
    Meter stereo (2);
    // The -30 dB second channel has no effect: the result equals a mono meter fed only -15 dB.
    const float louder = stereo.settle ({ -15.0f, -30.0f });
    Meter mono (1);
    EXPECT_FLOAT_EQ (louder, mono.settle ({ -15.0f }));

    // A mono input publishes one channel: slot 1 is never read.
    Meter one (1);
    // Slot 1 is raised even though only one channel is counted; after 50 ticks its stored -3 dB is
    // still there.
    one.levels.raise (1, -3.0f);
    one.settle ({ -30.0f }, 50);
    EXPECT_EQ (one.levels.levelsDb[1].load(), -3.0f);

    // A count above eight is eight; a count of 0 (before prepare) shows nothing.
    Meter many (12);
    for (int i = 0; i < 20; ++i)
    {
        // Only slot 7, the eighth channel, is driven, so a level above 0.5 shows a count of 12
        // still reads up to slot 7.
        many.levels.raise (7, -3.0f);
        many.client.tickNow();
    }
    EXPECT_GT (many.client.getLastLevel(), 0.5f);

    // A channel count of 0 reads no slot, so even 0 dB in slot 0 leaves the level at 0.
    Meter none (0);
    none.levels.raise (0, 0.0f);
    EXPECT_EQ (none.settle ({ 0.0f }, 10), 0.0f);
}

TEST (VuMeter, NonFiniteLevelsAndAnEmptyRangeGiveAFiniteClampedNeedle)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    Meter m (1);
    m.settle ({ -15.0f }, 200);
    const float beforeNan = m.client.getLastLevel();
    m.tick ({ nan });
    EXPECT_TRUE (std::isfinite (m.client.getLastLevel())) << "a NaN peak never sticks";
    // A NaN tick lowers the level as silence would instead of sticking in it.
    EXPECT_LT (m.client.getLastLevel(), beforeNan) << "it counts as nothing published";
    // +inf saturates at exactly 1, and -inf then rests the needle at 0.
    EXPECT_NEAR (m.settle ({ inf }, 400), 1.0f, 1.0e-6f);
    m.settle ({ -inf }, 400);
    EXPECT_EQ (m.client.getLastLevel(), 0.0f);

    auto flat = productConfig();
    // Equal minDb and maxDb leave no range, so every input gives 0.
    flat.minDb = flat.maxDb = -10.0f;
    Meter empty (1, flat);
    EXPECT_EQ (empty.settle ({ -30.0f }), 0.0f) << "an empty range rests the needle";
    EXPECT_EQ (empty.settle ({ 0.0f }), 0.0f);
    // maxDb below minDb is treated like the empty range.
    flat.maxDb = -20.0f;
    Meter inverted (1, flat);
    EXPECT_EQ (inverted.settle ({ -15.0f }), 0.0f);

    auto mech = productConfig();
    // The mechanical mode must also stay finite when fed NaN.
    mech.mode = 1;
    Meter needle (1, mech);
    needle.settle ({ nan }, 50);
    EXPECT_TRUE (std::isfinite (needle.client.getLastLevel()));
}

TEST (VuMeter, NeedleMappingTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x, y;
    };
    const Case cases[] = { { -1.0f, 0.0f }, { 0.0f, 0.0f },  { 0.25f, 0.1175f }, { 0.5f, 0.235f }, { 2.0f / 3.0f, 0.5f },
                           { 0.75f, 0.6105f }, { 5.0f / 6.0f, 0.721f }, { 1.0f, 1.0f }, { 3.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (zor::skewNeedleToScale (c.x), c.y, 1.0e-5f) << c.x;
    EXPECT_EQ (zor::skewNeedleToScale (nan), 1.0f);
    EXPECT_EQ (zor::skewNeedleToScale (-std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (VuMeter, SetConfigKeepsLevelsAndRestartsOnlyARunningTimer)
{
    // The JUCE GUI initialiser provides the message manager the client's timer calls need.
    juce::ScopedJuceInitialiser_GUI juce;
    Meter m (1);
    m.settle ({ -9.0f });
    const float level = m.client.getChannels()[0].level;

    auto faster = productConfig();
    faster.rateHz = 60.0f;
    m.client.setConfig (faster);
    // Eight channel slots exist regardless of the one-channel count.
    EXPECT_EQ (m.client.getChannels().size(), 8u);
    EXPECT_EQ (m.client.getChannels()[0].level, level);
    // setConfig does not start a timer that was stopped.
    EXPECT_FALSE (m.client.isTimerRunning());

    m.client.startTimerHz (39);
    m.client.setConfig (faster);
    // A running timer is restarted at the new rate: 1000 / 60 gives a 16 ms interval.
    EXPECT_EQ (m.client.getTimerInterval(), 1000 / 60);

    // Switching to the needle model starts the needle where the level was.
    faster.mode = 1;
    m.client.setConfig (faster);
    // Entering mode 1 seeds the needle position from the current level, so the needle does not
    // jump.
    EXPECT_EQ (m.client.getChannels()[0].position, (double) level);
    m.client.stopTimer();
}

TEST (VuMeter, MechanicalNeedleReachesTheStepInTheRiseTimeAndBouncesOffTheStop)
{
    // The natural frequency is chosen so the model covers 99 % of a step in the rise time.
    for (double damping : { 0.5, 0.81, 1.0 })
    {
        keldane::VuBallistics b;
        // The third and fourth fields give a 0.3 s rise at 1000 Hz, so the expected count is 0.3 ×
        // 1000 = 300 ticks, within 3, for damping 0.5, 0.81 and 1.0 alike.
        b.configure ({ -40.0f, 6.0f, 0.3f, 1000.0f, 1, (float) damping, 0.3f });
        b.prepareMechanics();
        int ticks = 0;
        while (b.position < 0.99 && ticks < 2000)
        {
            b.tickMechanical (0.0f);
            ++ticks;
        }
        EXPECT_NEAR (ticks, 300, 3) << "damping " << damping;
    }

    // With the stop at 0 dB, a drive to +20 dB pins the needle at the stop, rebounding.
    keldane::VuBallistics b;
    b.configure ({ -20.0f, 0.0f, 0.3f, 30.0f, 1, 0.3f, 0.5f });
    b.prepareMechanics();
    // prepareMechanics sets the number of substeps per tick; this config must give 34.
    EXPECT_EQ (b.substeps, 34);
    bool bounced = false;
    for (int i = 0; i < 60; ++i)
    {
        b.tickMechanical (30.0f);
        // No tick may carry the needle past its ceiling.
        EXPECT_LE (b.position, b.ceiling);
        // A negative velocity at any tick counts as the rebound off the stop.
        bounced = bounced || b.velocity < 0.0;
    }
    EXPECT_TRUE (bounced);
    EXPECT_GT (b.position, 0.9) << "held at the stop";
}
