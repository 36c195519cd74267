#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace keldane
{

/** One line taken out of a LogRing. */
struct LogLine
{
    double hiResMs = 0.0;
    juce::String text;
};

/**
    A fixed ring of short text lines that any number of threads may write at once
    (the audio thread included) while one reader drains it.

    Writers claim a line number with one atomic add; the slot is line number mod
    Slots. Each slot is a sequence lock: `sequence` is 0 while a writer fills it and
    line number + 1 once the line is complete. All slot contents are atomics, so a
    reader racing a writer sees either a whole line or a changed sequence, never
    undefined behaviour. When writers lap the ring (1024 lines claimed while one
    of them is still copying), two of them meet in one slot: a per-slot busy flag
    lets only the first write; the other drops its line without waiting and marks
    it abandoned, so the reader counts it as lost instead of mixing two lines.

        LogRing<1024, 160> ring;
        ring.write (juce::Time::getMillisecondCounterHiRes(), "hello");   // any thread
        std::vector<LogLine> out;
        auto lost = ring.drain (out);                                      // reader only

    Slots must be a power of two; TextBytes is the size of one line including
    its terminating zero.
*/
template <size_t Slots, size_t TextBytes>
class LogRing
{
    static_assert (Slots >= 2 && (Slots & (Slots - 1)) == 0, "slot count must be a power of two");
    static_assert (TextBytes >= 8 && TextBytes % 8 == 0, "text size must be a multiple of 8 bytes");

public:
    static constexpr size_t slotCount = Slots;
    static constexpr size_t textBytes = TextBytes;

    /** Stores one line; text is exactly TextBytes bytes (zero-terminated inside). Lock- and allocation-free. */
    void write (double hiResMs, const char (&text)[TextBytes]) noexcept
    {
        const auto n = head.fetch_add (1, std::memory_order_relaxed);
        auto& slot = slots[(size_t) (n & (Slots - 1))];

        if (slot.busy.exchange (true, std::memory_order_acquire))
        {
            slot.abandoned.store (n + 1, std::memory_order_release);
            return;
        }

        slot.sequence.store (0, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        slot.hiResMs.store (hiResMs, std::memory_order_relaxed);
        for (size_t w = 0; w < wordsPerLine; ++w)
        {
            std::uint64_t word;
            std::memcpy (&word, text + w * 8, 8);
            slot.words[w].store (word, std::memory_order_relaxed);
        }

        slot.sequence.store (n + 1, std::memory_order_release);
        slot.busy.store (false, std::memory_order_release);
    }

    /** Appends every readable line to out, oldest first; returns how many lines were lost since the last drain. One reader only. */
    std::int64_t drain (std::vector<LogLine>& out)
    {
        const auto h = head.load (std::memory_order_acquire);
        auto i = tail;
        std::int64_t lost = 0;

        if (h - i > Slots)
        {
            i = h - Slots;
            lost += (std::int64_t) (h - tail - Slots);
        }

        for (; i < h; ++i)
        {
            auto& slot = slots[(size_t) (i & (Slots - 1))];
            const auto s = slot.sequence.load (std::memory_order_acquire);

            if (s == i + 1)
            {
                char text[TextBytes];
                const auto ms = slot.hiResMs.load (std::memory_order_relaxed);
                for (size_t w = 0; w < wordsPerLine; ++w)
                {
                    const auto word = slot.words[w].load (std::memory_order_relaxed);
                    std::memcpy (text + w * 8, &word, 8);
                }
                std::atomic_thread_fence (std::memory_order_acquire);

                if (slot.sequence.load (std::memory_order_relaxed) == i + 1)
                {
                    text[TextBytes - 1] = 0;
                    out.push_back ({ ms, juce::String::fromUTF8 (text, (int) std::strlen (text)) });
                }
                else
                {
                    ++lost;
                }
            }
            else if (s <= i && slot.abandoned.load (std::memory_order_acquire) == i + 1)
            {
                ++lost; // its writer met another one in this slot and dropped it
            }
            else if (s <= i)
            {
                // Claimed but not finished (or not yet written over): retry recent lines next time.
                if (h - i <= Slots / 2)
                {
                    tail = i;
                    return lost;
                }
                ++lost;
            }
            else
            {
                ++lost; // a newer line already took the slot
            }
        }

        tail = h;
        return lost;
    }

    std::uint64_t claimed() const noexcept { return head.load (std::memory_order_relaxed); }

private:
    static constexpr size_t wordsPerLine = TextBytes / 8;

    struct Slot
    {
        std::atomic<std::uint64_t> sequence { 0 };
        std::atomic<std::uint64_t> abandoned { 0 }; // line number + 1 of a line dropped in this slot
        std::atomic<bool> busy { false };
        std::atomic<double> hiResMs { 0.0 };
        std::array<std::atomic<std::uint64_t>, wordsPerLine> words {};
    };

    std::array<Slot, Slots> slots {};
    std::atomic<std::uint64_t> head { 0 };
    std::uint64_t tail = 0;
};

} // namespace keldane
