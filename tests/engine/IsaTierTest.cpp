// CPU tier detection: the decision table, the support query, the cache, and
// the tier this process actually detects (ZR_EXPECTED_TIER, set by the QEMU runs).

#include "engine/CompiledShapes.h"
#include "engine/IsaTier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using keldane_neural::CpuFeatures;
using keldane_neural::IsaTier;

// Builds a CpuFeatures by brace-initialising its members in declaration order, so each table row
// below reads as six flags in the order sse42, avx, avx2, fma, f512, dq512.
CpuFeatures features(bool sse42, bool avx, bool avx2, bool fma, bool f512, bool dq512)
{
    return CpuFeatures { sse42, avx, avx2, fma, f512, dq512 };
}

TEST(IsaTier, TierFollowsTheFirstMatchingRule)
{
    struct Row
    {
        CpuFeatures f;
        IsaTier expected;
        const char* what;
    };
    // The rows describe a ladder in which each tier needs every flag of the tier below plus its
    // own. A missing flag therefore caps the tier whatever is set above it: AVX2 with f512 and
    // dq512 but no FMA still gives Avx, and avx false stops at Sse42 even with everything else
    // true.
    const Row rows[] = {
        { features(false, false, false, false, false, false), IsaTier::Baseline, "nothing beyond SSE4.1" },
        { features(true, false, false, false, false, false), IsaTier::Sse42, "SSE4.2 only" },
        { features(true, true, false, false, false, false), IsaTier::Avx, "AVX without AVX2" },
        { features(true, true, true, false, false, false), IsaTier::Avx, "AVX2 without FMA" },
        { features(true, true, true, true, false, false), IsaTier::Avx2, "AVX2 and FMA" },
        { features(true, true, true, true, true, false), IsaTier::Avx2, "AVX-512F without DQ" },
        { features(true, true, true, true, true, true), IsaTier::Avx512, "AVX-512F and DQ" },
        { features(true, true, true, false, true, true), IsaTier::Avx, "AVX-512 without FMA" },
        { features(true, false, true, true, true, true), IsaTier::Sse42, "no OS AVX state, whatever else" },
    };
    // The streamed description names the failing row, since all rows share one assertion.
    for (const Row& row : rows)
        EXPECT_EQ(keldane_neural::tierForFeatures(row.f), row.expected) << row.what;
}

TEST(IsaTier, SupportQueryPerTier)
{
    const CpuFeatures all = features(true, true, true, true, true, true);
    const CpuFeatures none = features(false, false, false, false, false, false);
    const CpuFeatures avx2NoFma = features(true, true, true, false, false, false);
    // tierSupportedBy judges a tier against the given flags. Baseline needs no flag at all, while
    // Reserved is refused even with every flag set.
    EXPECT_TRUE(keldane_neural::tierSupportedBy(none, IsaTier::Baseline));
    EXPECT_FALSE(keldane_neural::tierSupportedBy(all, IsaTier::Reserved));
    EXPECT_FALSE(keldane_neural::tierSupportedBy(none, IsaTier::Sse42));
    EXPECT_TRUE(keldane_neural::tierSupportedBy(all, IsaTier::Avx512));
    EXPECT_TRUE(keldane_neural::tierSupportedBy(avx2NoFma, IsaTier::Avx));
    EXPECT_FALSE(keldane_neural::tierSupportedBy(avx2NoFma, IsaTier::Avx2));
    // The values 6 and -1 lie outside the named tiers, and both must be refused rather than
    // treated as some tier.
    EXPECT_FALSE(keldane_neural::tierSupportedBy(all, static_cast<IsaTier>(6)));
    EXPECT_FALSE(keldane_neural::tierSupportedBy(all, static_cast<IsaTier>(-1)));

    // isaTierSupported takes no flags, so it answers for the CPU running the test. Baseline must
    // pass anywhere, and Reserved and out-of-range values must fail anywhere.
    EXPECT_TRUE(keldane_neural::isaTierSupported(IsaTier::Baseline));
    EXPECT_FALSE(keldane_neural::isaTierSupported(IsaTier::Reserved));
    EXPECT_FALSE(keldane_neural::isaTierSupported(static_cast<IsaTier>(6)));
    EXPECT_FALSE(keldane_neural::isaTierSupported(static_cast<IsaTier>(-1)));
    // The detected tier is always supported, and so is every tier up to it
    // (Reserved aside).
    const IsaTier detected = keldane_neural::detectIsaTier();
    // The loop walks integer tier values from 0 up to the detected tier's value. Value 1 is the
    // Reserved exception named above, so it is skipped.
    for (int t = 0; t <= static_cast<int>(detected); ++t)
    {
        if (t == 1)
            continue;
        EXPECT_TRUE(keldane_neural::isaTierSupported(static_cast<IsaTier>(t))) << t;
    }
}

TEST(IsaTier, DetectionIsCachedAndTheSameOnEveryThread)
{
    const IsaTier first = keldane_neural::detectIsaTier();
    // The cached answer must equal a fresh, uncached detection made on the same thread.
    EXPECT_EQ(first, keldane_neural::detail::detectIsaTierUncached());
    std::vector<IsaTier> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of seen, and all threads are joined before the slots
    // are read, so the test itself needs no lock. Every result must match the first call.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = keldane_neural::detectIsaTier(); });
    for (auto& t : threads)
        t.join();
    for (const IsaTier t : seen)
        EXPECT_EQ(t, first);
}

TEST(IsaTier, BuildTierMapsToTheFourBuilds)
{
    using keldane_neural::lstm::buildTierFor;
    // buildTierFor folds the six tier values onto four builds. Baseline, Reserved and Sse42 all
    // map to Baseline, and the other three map to themselves.
    EXPECT_EQ(buildTierFor(IsaTier::Baseline), IsaTier::Baseline);
    EXPECT_EQ(buildTierFor(IsaTier::Reserved), IsaTier::Baseline);
    EXPECT_EQ(buildTierFor(IsaTier::Sse42), IsaTier::Baseline);
    EXPECT_EQ(buildTierFor(IsaTier::Avx), IsaTier::Avx);
    EXPECT_EQ(buildTierFor(IsaTier::Avx2), IsaTier::Avx2);
    EXPECT_EQ(buildTierFor(IsaTier::Avx512), IsaTier::Avx512);
}

// Under QEMU each CPU model must give its tier: Penryn 0, Nehalem 2,
// SandyBridge 3, Haswell 4, Haswell without FMA 3.
TEST(IsaTier, DetectedTierIsTheExpectedOne)
{
    const char* expected = std::getenv("ZR_EXPECTED_TIER");
    if (expected == nullptr)
        GTEST_SKIP() << "ZR_EXPECTED_TIER not set: only the QEMU runs know the tier to expect";
    // The variable holds the tier as a decimal integer compared with the enum's int value. A value
    // std::stoi cannot parse throws, which fails the test instead of skipping it.
    EXPECT_EQ(static_cast<int>(keldane_neural::detectIsaTier()), std::stoi(expected));
}

} // namespace
