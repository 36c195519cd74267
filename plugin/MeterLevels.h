#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace keldane
{

/**
    Peak levels handed from the audio thread to the VU meter. The writer raises
    a slot to a block's peak (never lowers it); the reader takes a slot by
    exchanging it with `nothing`, so every value is consumed once.

        meters.raise (0, peakDb);            // audio thread
        const float db = meters.take (0);    // meter, -140 when nothing new
*/
struct MeterLevels
{
    static constexpr int maxChannels = 8;
    static constexpr float nothing = -140.0f; ///< nothing measured since the last take
    static constexpr float floorDb = -100.0f;

    std::array<std::atomic<float>, maxChannels> levelsDb;
    std::atomic<int> channelCount { 0 };

    MeterLevels() { resetAll(); }

    void resetAll() noexcept
    {
        for (auto& level : levelsDb)
            level.store (nothing, std::memory_order_relaxed);
    }

    /** Level of a block peak in dB, floored at -100 (also for silence). */
    static float peakToDb (float peak) noexcept
    {
        return peak > 0.0f ? std::max (20.0f * std::log10 (peak), floorDb) : floorDb;
    }

    /** Raises the slot to level unless it already holds a higher one. Lock-free. */
    void raise (int channel, float level) noexcept
    {
        auto& slot = levelsDb[(size_t) channel];
        auto seen = slot.load (std::memory_order_relaxed);
        while (level > seen && ! slot.compare_exchange_weak (seen, level, std::memory_order_relaxed))
        {
        }
    }

    /** Takes the slot's level, leaving `nothing` behind. */
    float take (int channel) noexcept
    {
        return levelsDb[(size_t) channel].exchange (nothing, std::memory_order_relaxed);
    }
};

} // namespace keldane
