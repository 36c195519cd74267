// The product state: settings fields, new-instance defaults, reset, developer values and curves.

#include "TestSupport.h"
#include "ZorState.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The expected value is kept as raw float bits, so the comparison is exact and never passes
// through decimal text.
struct GoldenValue
{
    const char* curve;
    float drive;
    std::uint32_t bits;
};

const GoldenValue golden[] = {
#include "drive_curve_golden.inc"
};

// Any name other than the first three falls through to modMakeupDb.
const keldane::DevCurve& curveNamed (const ZorState& s, const std::string& name)
{
    if (name == "recDriveDb") return s.recDriveDb;
    if (name == "modDriveDb") return s.modDriveDb;
    if (name == "recMakeupDb") return s.recMakeupDb;
    return s.modMakeupDb;
}

float fromBits (std::uint32_t bits)
{
    float f;
    // memcpy copies the 32 bits into the float without going through a numeric conversion.
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}
} // namespace

TEST (DriveCurves, DefaultsGiveTheReferenceValuesExactlyInSinglePrecision)
{
    ZorState state;
    for (const auto& g : golden)
    {
        const float got = curveNamed (state, g.curve).evaluate (g.drive);
        // Exact equality: any change to the order of float operations in evaluate fails here.
        EXPECT_EQ (got, fromBits (g.bits)) << g.curve << " at " << g.drive;
    }

    // The published figures.
    EXPECT_NEAR (state.recDriveDb.evaluate (0.0f), -28.612f, 1e-5);
    EXPECT_NEAR (state.recDriveDb.evaluate (0.5f), -14.546f, 1e-5);
    EXPECT_NEAR (state.recDriveDb.evaluate (1.0f), -0.48f, 1e-5);
    EXPECT_NEAR (state.modDriveDb.evaluate (0.0f), -25.024f, 1e-5);
    EXPECT_NEAR (state.modDriveDb.evaluate (1.0f), 2.276f, 1e-5);
    // The make-up curve must hit each of its five knots exactly at x = 0, 0.25, 0.5, 0.75 and 1.
    const float knots[] = { 21.39f, 16.728f, 12.234f, 7.488f, 2.616f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (state.recMakeupDb.evaluate (0.25f * (float) i), knots[i]);
    // Between knots only a 1e-3 tolerance is asked.
    EXPECT_NEAR (state.recMakeupDb.evaluate (0.1f), 19.517f, 1e-3);
    EXPECT_NEAR (state.modMakeupDb.evaluate (0.6f), 2.460f, 1e-3);
}

TEST (DriveCurves, KindsAndTheirEdgeCases)
{
    // Skew with the default mid halfway between min and max is the straight line.
    const float skew[] = { -26.8f, 4.7f, -11.05f };
    const float line[] = { -26.8f, 4.7f };
    for (float x : { 0.0f, 0.2f, 0.5f, 0.8f, 1.0f })
        EXPECT_NEAR (keldane::curve::evalSkew (skew, x), keldane::curve::evalLinear (line, x), 1e-4) << x;

    const float flat[] = { 3.0f, 3.0f, 10.0f };
    // Here max equals min, so mid has no effect.
    EXPECT_EQ (keldane::curve::evalSkew (flat, 0.7f), 3.0f) << "equal min and max give min";

    const float lowMid[] = { 0.0f, 10.0f, -50.0f }; // mid below min clamps to 0.1 %
    EXPECT_GE (keldane::curve::evalSkew (lowMid, 0.5f), 0.0f);
    // Over a range of 10, 0.1 % is 0.01; the 0.0101 bound leaves room for rounding.
    EXPECT_LE (keldane::curve::evalSkew (lowMid, 0.5f), 0.0101f);

    // Points never overshoot around a peak.
    const float peak[] = { 0.0f, 10.0f, 12.0f, 10.0f, 0.0f };
    // 101 samples from 0 to 1 must stay within the knots' own range, from 0 to 12.
    for (int i = 0; i <= 100; ++i)
    {
        const float v = keldane::curve::evalPoints (peak, (float) i / 100.0f);
        EXPECT_LE (v, 12.0f);
        EXPECT_GE (v, 0.0f);
    }
}

TEST (DriveCurves, EvaluateAllocatesNothing)
{
    ZorState state;
    float sink = 0.0f;
    // Counts only this thread's allocations, across 1001 inputs on each of the four curves.
    const long before = zr_test::allocationsByThisThread();
    for (int i = 0; i <= 1000; ++i)
    {
        const float x = (float) i / 1000.0f;
        sink += state.recDriveDb.evaluate (x) + state.recMakeupDb.evaluate (x) + state.modDriveDb.evaluate (x)
                + state.modMakeupDb.evaluate (x);
    }
    EXPECT_EQ (zr_test::allocationsByThisThread(), before);
    // Summing into sink uses every result, and the check shows that no curve returned NaN or
    // infinity anywhere on [0, 1].
    EXPECT_TRUE (std::isfinite (sink));
}

TEST (ZorStateFields, DeveloperValuesAndCurveKeysNeverTravelInSessions)
{
    ZorState state;
    // The developer values start at these defaults; later checks show a session cannot move them.
    EXPECT_EQ (state.cpuGateDb.value, -120.0f);
    EXPECT_EQ (state.meterDriveCompDb.value, 9.5f);
    EXPECT_EQ (state.recSatTap.value, 1);
    EXPECT_TRUE (state.cpuGate.value);

    const auto& names = state.getDevValueNames();
    auto has = [&] (const char* key) { return std::find (names.begin(), names.end(), juce::Identifier (key)) != names.end(); };
    EXPECT_TRUE (has ("recDriveDb.type"));
    EXPECT_TRUE (has ("recDriveDb.Points.p0"));
    EXPECT_TRUE (has ("recDriveDb.Skew.mid"));
    EXPECT_TRUE (has ("modMakeupDb.Linear.max"));
    EXPECT_TRUE (has ("cpuGateDb"));
    // 11 keys per curve are one type key, 5 point keys, 3 skew keys and 2 linear keys, giving 34 +
    // 44 = 78 names.
    EXPECT_EQ (names.size(), 34u + 4u * (1u + 5u + 3u + 2u)) << "34 values, 4 curves of 11 keys";

    // A session carrying developer keys changes nothing and the next session drops them.
    juce::MemoryBlock chunk;
    state.writeSession (chunk);
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    // The session is edited as a value tree so that developer keys sit in GLOBAL next to the real
    // settings.
    tree.getChildWithName ("GLOBAL").setProperty ("recDriveDb.Points.p0", 3.0, nullptr);
    tree.getChildWithName ("GLOBAL").setProperty ("cpuGateDb", 0.0, nullptr);
    juce::MemoryBlock crafted;
    {
        juce::MemoryOutputStream out (crafted, false);
        tree.writeToStream (out);
    }
    ASSERT_TRUE (state.readSession (crafted.getData(), (int) crafted.getSize()));
    EXPECT_EQ (state.cpuGateDb.value, -120.0f);
    juce::MemoryBlock next;
    state.writeSession (next);
    const auto global = juce::ValueTree::readFromData (next.getData(), next.getSize()).getChildWithName ("GLOBAL");
    // Keys read from a session are not kept and written again.
    EXPECT_FALSE (global.hasProperty ("recDriveDb.Points.p0"));
    EXPECT_FALSE (global.hasProperty ("cpuGateDb"));
}

TEST (ZorStateFields, NewInstanceDefaultsComeFromTheSharedConfiguration)
{
    statetest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("config.xml");
    // The config file asks for lowLatencyModeDefault on and fullQualityOffline off.
    file.replaceWithText ("<APPCONFIG lowLatencyModeDefault=\"1\" fullQualityOffline=\"0\"/>");

    ZorState state;
    state.setAppConfigFile (file, 0);
    // Going by the checks below, resampling follows lowLatencyModeDefault and fullQualityExports
    // follows fullQualityOffline.
    state.applyNewInstanceDefaults();
    EXPECT_TRUE (state.resampling.get());
    EXPECT_FALSE (state.fullQualityExports.get());
    EXPECT_EQ (state.undoCount(), 0) << "settings record no undo step";

    // A restored session overrides them: its GLOBAL tree replaces the instance's.
    ZorState saved;
    juce::MemoryBlock chunk;
    saved.writeSession (chunk);
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    // The saved session normally holds resampling; setting it to false shows the session value
    // winning over the config default of true.
    tree.getChildWithName ("GLOBAL").setProperty ("resampling", false, nullptr);
    juce::MemoryBlock withKey;
    {
        juce::MemoryOutputStream out (withKey, false);
        tree.writeToStream (out);
    }
    ASSERT_TRUE (state.readSession (withKey.getData(), (int) withKey.getSize()));
    EXPECT_FALSE (state.resampling.get());
}

TEST (ZorStateFields, LegacyQualityMigratesThroughItsObserver)
{
    ZorState state;
    // The processor installs this rule.
    state.quality.onChange = [&] (bool on)
    {
        if (! on)
            return;
        state.quality.set (false, {});
        state.resampling.set (true, {});
    };

    // A minimal session, with the root tag and a GLOBAL child holding only quality, is still
    // accepted; reading it fires the observer above.
    juce::ValueTree root ("ZOR_SESSION");
    juce::ValueTree global ("GLOBAL");
    global.setProperty ("quality", true, nullptr);
    root.appendChild (global, nullptr);
    juce::MemoryBlock chunk;
    {
        juce::MemoryOutputStream out (chunk, false);
        root.writeToStream (out);
    }
    ASSERT_TRUE (state.readSession (chunk.getData(), (int) chunk.getSize()));
    EXPECT_FALSE (state.quality.get());
    EXPECT_TRUE (state.resampling.get());
}

TEST (ZorStateFields, ResetDefaultsRestoresTheSharedSettingsOnly)
{
    statetest::TempFolder temp;
    ZorState state;
    state.setAppConfigFile (temp.folder.getChildFile ("config.xml"), 0);

    state.lowLatencyModeDefault.set (true, {});
    state.fullQualityOffline.set (false, {});
    state.windowSize.windowWidth.set (1300, {});
    state.windowSize.rememberWindowSize.set (false, {});
    state.windowSize.instanceWindowWidth.set (1200, {});
    state.tooltips.set (false, {});
    state.showValues.set (false, {});
    state.resampling.set (true, {});
    state.fullQualityExports.set (false, {});

    // Everything set above differs from its default, so each check below shows either a reset or a
    // field left alone.
    state.resetDefaults();

    EXPECT_FALSE (state.lowLatencyModeDefault.get());
    EXPECT_TRUE (state.fullQualityOffline.get());
    EXPECT_EQ (state.windowSize.windowWidth.get(), 0);
    EXPECT_TRUE (state.tooltips.get());
    EXPECT_TRUE (state.showValues.get());
    EXPECT_FALSE (state.resampling.get());
    EXPECT_TRUE (state.fullQualityExports.get());
    EXPECT_FALSE (state.windowSize.rememberWindowSize.get()) << "left as it was";
    EXPECT_EQ (state.windowSize.instanceWindowWidth.get(), 1200) << "left as it was";

    // resetDefaults also writes the shared config file, which now holds the reset tooltips and
    // windowWidth values.
    const auto xml = juce::parseXML (state.getAppConfigFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("tooltips"), "1");
    EXPECT_EQ (xml->getStringAttribute ("windowWidth"), "0");
}
