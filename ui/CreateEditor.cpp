// The processor's editor. Compiled into the plug-in (and the UI tests) directly, so the
// processor library never depends on the user interface.

#include "ui/PluginEditor.h"

juce::AudioProcessorEditor* ZorProcessor::createEditor()
{
    return new ZorEditor (*this);
}
