#pragma once
// The "host chord": a press that begins with Ctrl and Cmd both held belongs to the
// host, and widgets ignore it. Only macOS has both keys; elsewhere JUCE reports
// Ctrl as Cmd, so the chord never matches there. Every widget asks this function.

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
inline bool isHostChord (const juce::ModifierKeys& mods) noexcept
{
   #if JUCE_MAC
    return mods.isCtrlDown() && mods.isCommandDown();
   #else
    juce::ignoreUnused (mods);
    return false;
   #endif
}
} // namespace KeldaneDigital::UILoading
