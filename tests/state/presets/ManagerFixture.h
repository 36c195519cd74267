#pragma once

// A product-like instance for the preset manager tests: the six host parameters, the State
// wired as the processor wires it, and a manager with both built-in banks over a test folder.

#include "ParameterWithFactory.h"
#include "PresetManager.h"
#include "State.h"
#include "TempFolder.h"
#include "ZorBanks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SixParameterProcessor final : public juce::AudioProcessor
{
public:
    SixParameterProcessor() : parameters (*this, nullptr, "PARAMS", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using keldane::params::WithFactory;
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<WithFactory<juce::AudioParameterFloat>> (
            0.5f, juce::ParameterID { "drive", 1 }, "Drive", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        layout.add (std::make_unique<WithFactory<juce::AudioParameterFloat>> (
            0.5f, juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        layout.add (std::make_unique<WithFactory<juce::AudioParameterFloat>> (
            0.5f, juce::ParameterID { "output", 1 }, "Output", juce::NormalisableRange<float> (-12.0f, 12.0f), 0.0f));
        layout.add (std::make_unique<WithFactory<juce::AudioParameterChoice>> (
            0.0f, juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "Rec", "Mod" }, 0));
        layout.add (std::make_unique<WithFactory<juce::AudioParameterBool>> (
            1.0f, juce::ParameterID { "inOut", 1 }, "In/Out", true));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        return layout;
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

/** One instance: processor, state and preset manager, started as the processor starts. */
struct Instance
{
    explicit Instance (const juce::File& base, bool withBanks = true)
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        presets = std::make_unique<keldane::PresetManager> (state, productSpec (base));

        state.attachParameters (processor.parameters);
        state.setParameterTraits ("bypass", {});
        keldane::Traits perSlotInPreset;
        perSlotInPreset.perSlot = true;
        perSlotInPreset.inPreset = true;
        state.setParameterTraits ("inOut", perSlotInPreset);
        state.setParameterTraits ("mode", perSlotInPreset);

        if (withBanks)
        {
            presets->getLibrary().addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), keldane::EmptyBank::hide);
            presets->getLibrary().addEmbeddedBank ("Artist Presets", zor_artist::factoryPresets(), keldane::EmptyBank::show);
        }
        presets->getStore().userPresetsDir().createDirectory();
        presets->onChange = [this] { ++changes; };
    }

    keldane::PresetManager::SlotPreset current() const { return presets->current(); }

    SixParameterProcessor processor;
    keldane::State state { "ZOR", 1, 2, keldane::UndoScope::PerSlot };
    std::unique_ptr<keldane::PresetManager> presets;
    int changes = 0;
};
