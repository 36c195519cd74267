#pragma once
// Helpers shared by the module tests: the message loop, capturing framework log
// lines, PNG data and the test program's folder.

#include "tests/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zr_test
{
using zr_test_support::pumpMessages;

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
