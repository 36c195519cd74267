#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/**
    Loads the built VST3 bundle through JUCE's VST3 hosting, as a DAW would.

        auto plugin = zr_e2e::loadPlugin (48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
*/
namespace zr_e2e
{

/** The bundle CMake built (…/Zorelle Ririv.vst3). */
juce::File bundle();

/** The plug-in's description as the VST3 factory reports it. */
juce::PluginDescription describe();

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512);

/** Runs the host's message loop for a while, so asynchronous host updates (latency) land. */
void pumpMessages (int milliseconds);

/** One host block of the given buffer, MIDI empty. */
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer);

juce::RangedAudioParameter* parameter (juce::AudioPluginInstance& plugin, int index);
juce::AudioProcessorParameter* parameterById (juce::AudioPluginInstance& plugin, const juce::String& id);

/** The plug-in's own state chunk, taken out of the host's "VST3PluginState" wrapper. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin);
/** Hands the plug-in a state chunk of our choice, wrapped the way the host stores it. */
void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk);

} // namespace zr_e2e
