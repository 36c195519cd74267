/*
 * Builds one test instance shaped like the product: a processor with six host parameters, a State
 * and a PresetManager over that state with a product spec rooted at a test folder. The constructor
 * runs the same order the processor uses. It makes sure a message manager exists, creates the
 * manager, wires the six parameters into the state, adds the two built-in banks when asked,
 * creates the user presets folder and counts each onChange call in changes.
 */
#pragma once

// A product-like instance for the preset manager tests: the six host parameters, the State
// wired as the processor wires it, and a manager with both built-in banks over a test folder.

#include "ParameterWithFactory.h"
#include "PresetManager.h"
#include "State.h"
#include "TempFolder.h"
#include "ZorBanks.h"

#include "tests/support/ParameterHost.h"
#include "tests/support/SixParameterWiring.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SixParameterProcessor final : public keldane::test::ParameterHost
{
public:
    SixParameterProcessor() : ParameterHost (makeLayout()) {}

    // bypass is the only parameter built without the WithFactory wrapper.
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
};

/** One instance: processor, state and preset manager, started as the processor starts. */
struct Instance
{
    explicit Instance (const juce::File& base, bool withBanks = true)
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        // The manager is created before the parameters are wired.
        presets = std::make_unique<keldane::PresetManager> (state, productSpec (base));

        keldane::test::wireSixParameters (state, processor.parameters);

        if (withBanks)
        {
            // The factory bank is hidden when it is empty, while the artist bank is listed even
            // when empty.
            presets->getLibrary().addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), keldane::EmptyBank::hide);
            presets->getLibrary().addEmbeddedBank ("Artist Presets", zor_artist::factoryPresets(), keldane::EmptyBank::show);
        }
        // The user presets folder exists from the start, so tests can write into it straight away.
        presets->getStore().userPresetsDir().createDirectory();
        // changes counts onChange calls, so a test can check how many notifications an action
        // sent.
        presets->onChange = [this] { ++changes; };
    }

    keldane::PresetManager::SlotPreset current() const { return presets->current(); }

    SixParameterProcessor processor;
    keldane::State state { "ZOR", 1, 2, keldane::UndoScope::PerSlot };
    // presets is declared after state and processor, so it is destroyed before them.
    std::unique_ptr<keldane::PresetManager> presets;
    int changes = 0;
};
