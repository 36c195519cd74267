#pragma once

// A juce::AudioProcessor with every pure virtual given an empty or neutral body, for tests
// that need a processor only to own parameters or to be listened to.
//
//     struct Host : keldane::test::BareProcessor
//     {
//         double getTailLengthSeconds() const override { return 1.0; }   // what the test needs
//     };
//
// ParameterHost.h adds a parameter state built from a layout.

#include <juce_audio_processors/juce_audio_processors.h>

namespace keldane::test
{

class BareProcessor : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    const juce::String getName() const override { return "test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace keldane::test
