#pragma once

// Shared fixtures of the state tests: a tiny processor holding the product's six parameters,
// a message loop that tests can pump, and temporary folders.

#include "ParameterWithFactory.h"
#include "State.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace juce
{
// JUCE's Linux message queue: runs one pending message, or returns false when there is none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace statetest
{

/** Runs the message loop on this (the message) thread for about ms milliseconds. */
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop until done() or the timeout; true when done() became true. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

/** A processor with the product's six host parameters in their two groups. */
class SixParameterProcessor final : public juce::AudioProcessor
{
public:
    SixParameterProcessor() : parameters (*this, nullptr, "PARAMS", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using keldane::params::WithFactory;
        auto main = std::make_unique<juce::AudioProcessorParameterGroup> ("main", "Main", "|");
        main->addChild (std::make_unique<WithFactory<juce::AudioParameterFloat>> (
            0.5f, juce::ParameterID { "drive", 1 }, "Drive", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        main->addChild (std::make_unique<WithFactory<juce::AudioParameterFloat>> (
            0.5f, juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        main->addChild (std::make_unique<WithFactory<juce::AudioParameterFloat>> (
            0.5f, juce::ParameterID { "output", 1 }, "Output", juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f), 0.0f));
        main->addChild (std::make_unique<WithFactory<juce::AudioParameterChoice>> (
            0.0f, juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "Rec", "Mod" }, 0));
        main->addChild (std::make_unique<WithFactory<juce::AudioParameterBool>> (
            1.0f, juce::ParameterID { "inOut", 1 }, "In/Out", true));

        auto global = std::make_unique<juce::AudioProcessorParameterGroup> ("global", "Global", "|");
        global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::move (main), std::move (global));
        return layout;
    }

    /** The product's wiring: attach, then the traits of its three special parameters. */
    void attachTo (keldane::State& state)
    {
        state.attachParameters (parameters);
        state.setParameterTraits ("bypass", {});
        keldane::Traits perSlotInPreset;
        perSlotInPreset.perSlot = true;
        perSlotInPreset.inPreset = true;
        state.setParameterTraits ("inOut", perSlotInPreset);
        state.setParameterTraits ("mode", perSlotInPreset);
    }

    float plain (const char* id) const
    {
        auto* p = parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const char* id, float value)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** A knob drag from the current value to value, as the editor's attachment does it. */
    void drag (const char* id, float value)
    {
        auto* p = parameters.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }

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

    juce::AudioProcessorValueTreeState parameters;
};

/** A fresh temporary folder, deleted with the object. */
struct TempFolder
{
    TempFolder() : folder (juce::File::createTempFile ("zr-state-test"))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

} // namespace statetest
