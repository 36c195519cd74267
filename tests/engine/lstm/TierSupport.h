#pragma once
// The CPU tiers the engine tests run, and what each tier promises, for the
// suites typed over the tier (a new tier adds its line to each table here).
//
//   using Fixture = lstmtest::Tier<IsaTier::Avx>;
//   if (!lstmtest::tierRunsHere(IsaTier::Avx)) GTEST_SKIP();

#include "engine/CompiledShapes.h"
#include "engine/IsaTier.h"
#include "engine/lstm/TierShapes.h"
#include "engine/lstm/avx/AvxKernels.h"

#include <gtest/gtest.h>

namespace lstmtest {

using keldane_neural::IsaTier;

template <IsaTier T>
struct Tier
{
    static constexpr IsaTier value = T;
};

/// Every tier with compiled models.
using CompiledTiers = ::testing::Types<Tier<IsaTier::Baseline>, Tier<IsaTier::Avx>, Tier<IsaTier::Avx2>>;

/// The portable tier runs everywhere; the others where the processor has them.
inline bool tierRunsHere(IsaTier tier)
{
    return tier == IsaTier::Baseline || keldane_neural::isaTierSupported(tier);
}

/// Whether a tier's models give exactly the portable models' bits: the AVX
/// tier forms the same gate sums and shares the precise update, but has its
/// own fast activations where it has its own kernels.
constexpr bool sameBitsAsPortable(IsaTier tier, int hidden, bool precise)
{
    switch (tier)
    {
        case IsaTier::Baseline:
            return true;
        case IsaTier::Avx:
            return precise || !keldane_neural::lstm::kernels::avx::hasKernelsFor(hidden);
        default:
            return false; // fused multiply-adds
    }
}

/// The tiers' builder lookups, lowest first.
struct TierBuilder
{
    IsaTier tier;
    keldane_neural::lstm::ShapeBuilder (*lookup)(int, int, int) noexcept;
};
inline constexpr TierBuilder kTierBuilders[] = {
    {IsaTier::Avx, &keldane_neural::lstm::avxShapeBuilder},
    {IsaTier::Avx2, &keldane_neural::lstm::avx2ShapeBuilder},
    {IsaTier::Avx512, &keldane_neural::lstm::avx512ShapeBuilder},
};

/// The tier whose model the factory builds for a shape on this processor:
/// the best tier at or below the detected one that has the shape.
inline IsaTier factoryTierFor(int in, int hidden, int layers)
{
    const IsaTier detected = keldane_neural::lstm::buildTierFor(keldane_neural::detectIsaTier());
    IsaTier best = IsaTier::Baseline;
    for (const TierBuilder& b : kTierBuilders)
        if (static_cast<int>(b.tier) <= static_cast<int>(detected) && b.lookup(in, hidden, layers) != nullptr)
            best = b.tier;
    return best;
}

} // namespace lstmtest
