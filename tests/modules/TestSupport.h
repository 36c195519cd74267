#pragma once
// Helpers shared by the module tests: the message loop, capturing framework log
// lines, PNG data and the test program's folder.

#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zr_test
{
using zr_test_support::LogCapture;
using zr_test_support::pumpMessages;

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
