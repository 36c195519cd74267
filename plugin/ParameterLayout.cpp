/*
 * Builds the host parameter layout in two groups. "Main" holds drive, mix, output level, a two-way
 * mode choice and the In/Out toggle. "Global" holds bypass. Every parameter id carries version
 * hint 1.
 */
#include "plugin/ParameterLayout.h"

#include "plugin/ParameterFactories.h"

namespace zor
{

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    using namespace keldane::params;

    const juce::StringArray modes { "Rec", "Mod" };
    const int modeDefault = 0;
    // This is the choice's factory value as a normalised position: the default index divided by
    // the last index. For the default 0 of two choices that is 0 / 1 = 0.0. With fewer than two
    // choices there is no range, so it falls back to 0.
    const float modeFactory = modes.size() >= 2 ? (float) modeDefault / (float) (modes.size() - 1) : 0.0f;

    // The third argument is the separator the host puts between group and parameter names.
    auto main = std::make_unique<juce::AudioProcessorParameterGroup> ("main", "Main", "|");
    main->addChild (percent ("drive", "Drive", 0.5f));
    main->addChild (percent ("mix", "Mix", 0.5f));
    main->addChild (decibels ("output", "Output", -12.0f, 12.0f, 0.0f, 0.1f));
    main->addChild (std::make_unique<WithFactory<juce::AudioParameterChoice>> (modeFactory, juce::ParameterID { "mode", 1 },
                                                                                "Mode", modes, modeDefault));
    main->addChild (toggle ("inOut", "In/Out", true, "Out", "In"));

    auto global = std::make_unique<juce::AudioProcessorParameterGroup> ("global", "Global", "|");
    global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (main), std::move (global));
    return layout;
}

} // namespace zor
