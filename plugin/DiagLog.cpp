/*
 * Keeps a processor's developer log: logf formats a line on any thread into a fixed lock-free ring
 * with a high-resolution timestamp. On the message thread, collect drains that ring and turns each
 * timestamp into local wall-clock text, using the wall/high-resolution pair taken at construction.
 * It keeps only the newest maxLines lines plus a running count of lines the ring lost. buildReport
 * collects and then joins the header, the lost count and the lines, and exportTo writes that
 * report to a file.
 */
#include "plugin/DiagLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace keldane
{

DiagLog::DiagLog()
    : startWallMs (juce::Time::currentTimeMillis()),
      startHiResMs (juce::Time::getMillisecondCounterHiRes())
{
}

void DiagLog::logf (const char* format, ...) noexcept
{
    // Sized exactly Ring::textBytes because write takes an array of that size; vsnprintf cuts a
    // long line and still terminates it.
    char text[Ring::textBytes] = {};
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    ring.write (juce::Time::getMillisecondCounterHiRes(), text);
}

juce::String DiagLog::stampFor (double hiResMs) const
{
    // Offsets the start wall time by elapsed high-resolution time, truncated to whole ms: with a
    // start of 1000000 ms at hi-res 500, hiResMs 2750.4 gives 1002250.
    const auto t = startWallMs + (std::int64_t) (hiResMs - startHiResMs);
    auto seconds = (std::time_t) (t / 1000);
    // Keeps millis in 0..999 for negative t: -250 gives -250 % 1000 = -250, then 750, and seconds
    // drops from 0 to -1.
    auto millis = (int) (((t % 1000) + 1000) % 1000);
    if (t < 0 && millis != 0)
        --seconds;

    std::tm local {};
    localtime_r (&seconds, &local);
    char buffer[64];
    std::strftime (buffer, sizeof (buffer), "%Y-%m-%d %H:%M:%S", &local);
    char withMillis[80];
    std::snprintf (withMillis, sizeof (withMillis), "%s.%03d", buffer, millis);
    return juce::String (withMillis);
}

void DiagLog::collect()
{
    std::vector<LogLine> drained;
    // drain reports only losses since its last call, so they are summed here.
    lost += ring.drain (drained);

    for (auto& line : drained)
        lines.push_back (stampFor (line.hiResMs) + "  " + line.text);

    // Trims oldest first; trimmed lines are not added to lost.
    while ((int) lines.size() > maxLines)
        lines.pop_front();
}

juce::String DiagLog::buildReport (const juce::String& header)
{
    collect();

    juce::String report = header + "\n";
    if (lost > 0)
        report << "(" << juce::String ((juce::int64) lost) << " earlier entries dropped)\n";
    report << "\n";
    for (auto& line : lines)
        report << line << "\n";
    return report;
}

juce::Result DiagLog::exportTo (const juce::File& file, const juce::String& header)
{
    const auto report = buildReport (header);
    const auto failed = juce::Result::fail ("Couldn't write " + file.getFullPathName() + " (no write access?)");

    if (! file.getParentDirectory().createDirectory())
        return failed;
    // "\n" keeps the report's own line endings instead of the default CRLF.
    if (! file.replaceWithText (report, false, false, "\n"))
        return failed;
    return juce::Result::ok();
}

} // namespace keldane
