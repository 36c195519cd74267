#pragma once

#include "plugin/LogRing.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>

namespace keldane
{

/**
    The developer log of one processor: short printf-style lines that any thread
    may write without locking or allocating, collected on the message thread
    for the diagnostics export.

        diag.logf ("prepare sr=%.0f block=%d", rate, block);   // any thread, audio included
        auto report = diag.buildReport (header);                // message thread
*/
class DiagLog
{
public:
    static constexpr int maxLines = 4000;
    using Ring = LogRing<1024, 160>;

    DiagLog();

    /** Formats one line (cut to 159 bytes) into the ring. No lock, no allocation. */
    void logf (const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;

    /** Moves every readable line into `lines`, stamped with wall-clock time. Message thread. */
    void collect();

    /** The header, the lost count and every collected line (calls collect first). */
    juce::String buildReport (const juce::String& header);

    /** Writes buildReport (header) to file, replacing what was there. */
    juce::Result exportTo (const juce::File& file, const juce::String& header);

    const std::deque<juce::String>& collectedLines() const noexcept { return lines; }
    std::int64_t lostCount() const noexcept { return lost; }

    double startHiRes() const noexcept { return startHiResMs; }

    /** Wall-clock text of a line written at the given high-resolution time. */
    juce::String stampFor (double hiResMs) const;

private:
    Ring ring;
    std::deque<juce::String> lines;
    std::int64_t lost = 0;
    std::int64_t startWallMs;
    double startHiResMs;
};

} // namespace keldane
