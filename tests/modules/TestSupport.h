#pragma once
// Helpers shared by the module tests: a JUCE environment for the whole program,
// running the message loop for a while, and capturing framework log lines.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zr_test
{
/** Dispatches pending messages (timers, async calls) for about ms milliseconds,
    or until done() returns true. */
void pumpMessages (int ms, const std::function<bool()>& done = {});

/** Collects every line written to juce::Logger while it exists (from any thread). */
class LogCapture : public juce::Logger
{
public:
    LogCapture();
    ~LogCapture() override;

    /** The lines so far; read once the writers are done. */
    juce::StringArray lines;

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }
    juce::CriticalSection lock;
    juce::Logger* previous = nullptr;
};

/** A PNG of size w by h filled with one colour. */
juce::MemoryBlock pngOf (int w, int h, juce::Colour colour);

/** The folder holding the test program. */
juce::File testProgramFolder();
} // namespace zr_test

namespace juce
{
/** Readable test failures for string lists. */
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }"; }
}
