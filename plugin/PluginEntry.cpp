#include "plugin/PluginProcessor.h"

// The framework's factory: the only place the program creates a processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZorProcessor (juce::File());
}
