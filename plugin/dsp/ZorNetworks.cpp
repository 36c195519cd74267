// ZorDsp: network tables, loading, settled states and swapping.

#include "dsp/ZorDsp.h"

#include "dsp/BuiltInNetworks.h"
#include "engine/ModelKey.h"

#include <algorithm>
#include <cstdio>

namespace
{
    using Entry = ZorDsp::NetworkSpec;

    // A negative or zero size becomes 0, so model() treats that entry as having no network and
    // returns the empty model.
    uint32_t sizeOf (int bytes) noexcept { return bytes > 0 ? static_cast<uint32_t> (bytes) : 0u; }

    // Any family other than 0 is named "mod".
    const char* familyName (int family) noexcept { return family == 0 ? "rec" : "mod"; }
} // namespace

const ZorDsp::NetworkSpec& ZorDsp::cleanNetwork (int index) noexcept
{
    // Rows are blob, size, precise, lowCpuAlt, latency: entry 0 names entry 1 as its low-CPU
    // alternative, entry 1 has none, and both lag by 0 samples.
    static const Entry table[2] = {
        { zor_models::zor_ld_clean_2x24_96k, sizeOf (zor_models::zor_ld_clean_2x24_96kSize), false, 1, 0 },
        { zor_models::zor_lc_clean_2x16_blend_10k_96k, sizeOf (zor_models::zor_lc_clean_2x16_blend_10k_96kSize), false, -1, 0 },
    };
    // Any index above 0 picks entry 1 and zero or negative picks entry 0, so no index reads past
    // the table.
    return table[index > 0 ? 1 : 0];
}

const ZorDsp::NetworkSpec& ZorDsp::modNetwork (int index) noexcept
{
    // Both mod entries lag by one sample, so alignLengthFor gives their network align lines length
    // 0 where rec gets 1.
    static const Entry table[2] = {
        { zor_models::zor_lag0_mod_2x24_96k, sizeOf (zor_models::zor_lag0_mod_2x24_96kSize), false, 1, 1 },
        { zor_models::zor_lc_mod_2x16_blend_10k_96k, sizeOf (zor_models::zor_lc_mod_2x16_blend_10k_96kSize), false, -1, 1 },
    };
    return table[index > 0 ? 1 : 0];
}

ZorDsp::Pair ZorDsp::effectiveFor (Pair requested, int lowCpu) noexcept
{
    // Only a lowCpu of exactly 1 substitutes: requested {0, 0} becomes {1, 1}, while {1, 0} also
    // becomes {1, 1} because entry 1 has no alternative.
    if (lowCpu != 1)
        return requested;
    Pair p = requested;
    if (const int alt = cleanNetwork (requested.rec).lowCpuAlt; alt >= 0)
        p.rec = alt;
    if (const int alt = modNetwork (requested.mod).lowCpuAlt; alt >= 0)
        p.mod = alt;
    return p;
}

keldane_neural::sealed::Model ZorDsp::model (int family, Pair pair)
{
    const auto& entry = family == 0 ? cleanNetwork (pair.rec) : modNetwork (pair.mod);
    if (entry.blob != nullptr && entry.size > 0)
        if (auto m = keldane_neural::sealed::unseal (entry.blob, entry.size, zor_models::modelKey()))
            return std::move (*m);

    // Its weights stay empty, which makes loadFamily's diagnostic say "unseal" rather than "load".
    keldane_neural::sealed::Model empty;
    empty.kind = 1;
    empty.info = {};   // input, hidden and layers 0, 48 kHz, no skip
    empty.info.sampleRate = 48000.0;
    return empty;
}

void ZorDsp::loadFamily (Banks& target, int family) const
{
    // A provider set with setModelProvider replaces the unsealed model, but the index and the
    // precision default still come from the built-in table.
    const auto m = modelProvider ? modelProvider (family, target.effective) : model (family, target.effective);
    const int index = family == 0 ? target.effective.rec : target.effective.mod;
    const auto& entry = family == 0 ? cleanNetwork (index) : modNetwork (index);
    // mathMode 1 forces precise math, 2 forces the other kind, and any other value keeps the
    // entry's default; applyMathMode uses the same rule.
    const bool precise = mathMode == 1 ? true : mathMode == 2 ? false : entry.precise;

    auto& engines = target.engines[static_cast<size_t> (family)];
    engines.clear();
    engines.reserve (static_cast<size_t> (std::max (numChannels, 0)));
    for (int k = 0; k < numChannels; ++k)
    {
        // Each channel gets its own engine from the same weights, so channel states stay
        // independent.
        auto engine = Engine::loadFromWeights (m.info, m.weights);
        if (! engine)
        {
            // A network that cannot be used leaves the family without engines:
            // its wet path then passes its input through unchanged.
            engines.clear();
            if (onDiagnostic)
            {
                char line[160];
                std::snprintf (line, sizeof (line),
                               "network %s index=%d failed to %s; its wet path passes the input through",
                               familyName (family), index, m.weights.empty() ? "unseal" : "load");
                onDiagnostic (line);
            }
            return;
        }
        // The engine's own DC block is off because ZorDsp runs a shared DC high-pass after the
        // mix.
        engine->setDcBlockEnabled (false);
        engine->prepare (maxBlock, sampleRate);
        engine->setPreciseMath (precise);
        engines.push_back (std::move (*engine));
    }
}

void ZorDsp::loadBanks (Banks& target) const
{
    loadFamily (target, 0);
    loadFamily (target, 1);
    captureSettledStates (target);
}

void ZorDsp::captureSettledStates (Banks& b)
{
    for (size_t family = 0; family < 2; ++family)
    {
        auto& engines = b.engines[family];
        // Reset first so a family without engines keeps a default state and a rest output of 0.
        b.settled[family] = {};
        b.settledOut[family] = 0.0f;
        if (engines.empty())
            continue;

        auto& first = engines.front();
        // Only the first engine is settled; its saved state is then copied into every channel's
        // engine so all channels start alike.
        first.settleFast (0.0f);
        b.settled[family] = first.saveState();

        // The 64 zero samples run from the settled state, and the last output is kept as the
        // family's rest output; restoring the state afterwards undoes this run.
        float zeros[64] = {};
        float out[64] = {};
        // The engine was prepared for blocks of at least one sample; run in steps it accepts.
        for (int i = 0; i < 64; ++i)
            first.process (zeros + i, out + i, 1);
        b.settledOut[family] = out[63];

        for (auto& e : engines)
            e.restoreState (b.settled[family]);
    }
}

bool ZorDsp::familyLoaded (int family) const noexcept
{
    if (family < 0 || family > 1)
        return false;
    // With zero channels no family counts as loaded.
    return numChannels > 0 && static_cast<int> (banks.engines[static_cast<size_t> (family)].size()) == numChannels;
}

int ZorDsp::alignLengthFor (std::size_t family) const noexcept
{
    if (family > 1)
        return 1;
    int d = delayOverride[family];
    if (d < 0)
    {
        // A family that passes its input through has no network delay to match.
        if (! familyLoaded (static_cast<int> (family)))
            d = 0;
        else
            d = family == 0 ? cleanNetwork (banks.effective.rec).latency : modNetwork (banks.effective.mod).latency;
    }
    // Network delay 0 gives an align line of 1 and delay 1 gives 0, so every path lags one sample;
    // larger delays clamp to 0.
    return std::clamp (1 - d, 0, 1);
}

bool ZorDsp::swapNetworks (Banks& other) noexcept
{
    // A family that failed to load has no engines at all; anything else must match the channels.
    for (const auto& engines : other.engines)
        if (! engines.empty() && static_cast<int> (engines.size()) != numChannels)
            return false;
    // Banks with neither family loaded are refused while channels exist, so the current networks
    // stay in force.
    if (other.engines[0].empty() && other.engines[1].empty() && numChannels > 0)
        return false;

    // After the exchange `other` holds the previous networks, which are destroyed wherever the
    // caller releases it.
    std::swap (banks, other);
    for (size_t f = 0; f < 2; ++f)
    {
        // Lengths are recomputed because the new networks may differ in latency or in being
        // loaded, and clearing drops samples from the old ones.
        const int len = alignLengthFor (f);
        for (auto& line : netAlign[f])
        {
            line.length = len;
            line.clear();
        }
    }
    std::fill (idleRestored.begin(), idleRestored.end(), uint8_t { 0 });
    // Any running mode crossfade ends at once.
    fadeRemaining = 0;
    return true;
}

void ZorDsp::applyMathMode() noexcept
{
    for (int family = 0; family < 2; ++family)
    {
        // This lets a mathMode change reach engines that are already loaded without loading them
        // again.
        const int index = family == 0 ? banks.effective.rec : banks.effective.mod;
        const auto& entry = family == 0 ? cleanNetwork (index) : modNetwork (index);
        const bool precise = mathMode == 1 ? true : mathMode == 2 ? false : entry.precise;
        for (auto& e : banks.engines[static_cast<size_t> (family)])
            e.setPreciseMath (precise);
    }
}
