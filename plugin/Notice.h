#pragma once

#include <juce_core/juce_core.h>

namespace keldane
{

/** A message for the user. Severity 3 is the top level; scope says how often it may be shown. */
struct Notice
{
    enum Scope
    {
        everyTime = 0,   ///< never remembered
        perInstance = 1, ///< once per notice centre
        perProcess = 2,  ///< once per process
        perMachine = 3   ///< once per machine, kept in "notices.xml"
    };

    int severity = 0;
    juce::String key;
    juce::String title;
    juce::String text;
    int scope = everyTime;
};

} // namespace keldane
