#pragma once

// Shared fixtures of the state tests: field traits, a tiny processor holding the product's six
// parameters, a message loop that tests can pump, and temporary folders.

#include "Field.h"
#include "ParameterWithFactory.h"
#include "State.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/ParameterHost.h"
#include "tests/support/SixParameterWiring.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The state types every state test names.
using keldane::Field;
using keldane::FieldScope;
using keldane::State;
using keldane::Traits;
using keldane::UndoScope;

namespace statetest
{

/** The traits of a test field, e.g. traits (FieldScope::Session, false, false, true) for an
    instance-wide field whose changes are undoable. */
inline Traits traits (FieldScope scope, bool perSlot = false, bool inPreset = false, bool undoable = false, bool sticky = false)
{
    Traits t;
    t.scope = scope;
    t.perSlot = perSlot;
    t.inPreset = inPreset;
    t.undoable = undoable;
    t.sticky = sticky;
    return t;
}

/** A field that behaves like a parameter: one value per slot, kept in presets, undoable. */
inline Traits slotTraits()
{
    return traits (FieldScope::Session, true, true, true);
}

using zr_test_support::pumpMessages;

/** Runs the message loop until done() or the timeout; true when done() became true. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    return pumpMessages (timeoutMs, done);
}

/** A processor with the product's six host parameters in their two groups. */
class SixParameterProcessor final : public keldane::test::ParameterHost
{
public:
    SixParameterProcessor() : ParameterHost (makeLayout()) {}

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
        keldane::test::wireSixParameters (state, parameters);
    }

    /** A knob drag from the current value to value, as the editor's attachment does it. */
    void drag (const char* id, float value)
    {
        auto* p = parameters.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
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
