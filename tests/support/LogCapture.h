#pragma once
// Capturing what the code under test writes to juce::Logger.
//
//   LogCapture log;
//   loader.loadUI ("layout.xml");
//   EXPECT_EQ (log.lines, juce::StringArray ("Duplicate component name detected: a - skipping component"));

#include <juce_core/juce_core.h>

namespace zr_test_support
{
/** Collects every line written to juce::Logger while it exists (from any thread). */
class LogCapture : public juce::Logger
{
public:
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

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
} // namespace zr_test_support
