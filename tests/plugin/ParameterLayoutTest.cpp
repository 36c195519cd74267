/*
 * Checks that zor::makeParameterLayout builds the product's six parameters with the expected IDs,
 * names, groups, factory values and units, and that each parameter converts values to text and
 * text back to values as expected. Host is a bare ParameterHost that owns that layout. factoryOf
 * reads a parameter's factory value through FactoryDefaultProvider. The last test builds
 * parameters straight from the params helpers to check clamping and rounding.
 */
#include "plugin/ParameterFactories.h"
#include "plugin/ParameterLayout.h"
#include "tests/support/ParameterHost.h"

#include <gtest/gtest.h>

using namespace keldane;
using keldane::test::ParameterHost;

namespace
{
    /** A bare processor that owns the product's parameter layout. */
    struct Host : ParameterHost
    {
        Host() : ParameterHost (zor::makeParameterLayout()) {}
    };

    float factoryOf (juce::AudioProcessorParameter* p)
    {
        auto* f = dynamic_cast<FactoryDefaultProvider*> (p);
        // -1 lies outside the normalised range of 0 to 1, so it stands for a parameter that offers
        // no factory value, as bypass does.
        return f != nullptr ? f->factoryNormalised() : -1.0f;
    }
} // namespace

TEST (ParameterLayout, SixParametersInHostOrderAndGroups)
{
    Host host;
    const auto& params = host.getParameters();
    ASSERT_EQ (params.size(), 6);

    // Index i of both arrays must match the host order of getParameters, which is also the order
    // the loop below checks.
    const char* ids[] = { "drive", "mix", "output", "mode", "inOut", "bypass" };
    const char* names[] = { "Drive", "Mix", "Output", "Mode", "In/Out", "Bypass" };
    for (int i = 0; i < 6; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), ids[i]);
        // A maximum length of 100 is large enough that none of these names is shortened.
        EXPECT_EQ (p->getName (100), names[i]);
        EXPECT_EQ (p->getVersionHint(), 1);
    }

    // false returns only the top-level groups; "main" holds five of the six parameters.
    const auto groups = host.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 2);
    EXPECT_EQ (groups[0]->getID(), "main");
    EXPECT_EQ (groups[0]->getName(), "Main");
    EXPECT_EQ (groups[0]->getSeparator(), "|");
    EXPECT_EQ (groups[0]->getParameters (false).size(), 5);
    EXPECT_EQ (groups[1]->getID(), "global");
    EXPECT_EQ (groups[1]->getName(), "Global");

    // Factory values equal the defaults; bypass has none.
    const float factories[] = { 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, -1.0f };
    // Factory values are compared in normalised form, so the 0.5 for output is its default
    // normalised value as checked below, not a decibel figure.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (factoryOf (params[i]), factories[i]) << ids[i];

    EXPECT_EQ (host.parameters.getParameter ("output")->getLabel(), "dB");
    EXPECT_EQ (host.parameters.getParameter ("drive")->getLabel(), "%");
    EXPECT_FLOAT_EQ (host.parameters.getParameter ("output")->getDefaultValue(), 0.5f);
}

TEST (ParameterLayout, ValueToText)
{
    Host host;
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Drive rounds to whole percent, halves to even: 0.125 gives 12.5 and prints "12", while 0.135
    // prints "14"; output always shows one decimal and "dB", and mode and inOut print their choice
    // names.
    const Case cases[] = {
        { "drive", 0.5f, "50 %" },   { "drive", 0.125f, "12 %" }, { "drive", 1.0f, "100 %" },
        { "drive", 0.135f, "14 %" }, { "mix", 0.0f, "0 %" },     { "output", 0.0f, "0.0 dB" },
        { "output", -3.5f, "-3.5 dB" }, { "output", -12.0f, "-12.0 dB" }, { "output", 12.0f, "12.0 dB" },
        { "mode", 0.0f, "Rec" },     { "mode", 1.0f, "Mod" },     { "inOut", 1.0f, "In" },
        { "inOut", 0.0f, "Out" },
    };
    for (const auto& c : cases)
    {
        auto* p = host.parameters.getParameter (c.id);
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 1024), c.text) << c.id << " " << c.plain;
    }
}

TEST (ParameterLayout, TextToValue)
{
    Host host;
    struct Case
    {
        const char* id;
        const char* text;
        float plain;
    };
    // Units are optional and their case is ignored, so "12" reads as 12 % and "-7.3DB" as -7.3 dB;
    // text with no number reads as 0; inOut takes "in" or "1" as In, trailing spaces are ignored,
    // and a number reads as In from 0.5 upward.
    const Case cases[] = {
        { "drive", "37.5 %", 0.375f }, { "drive", "12", 0.12f },     { "drive", "nothing", 0.0f },
        { "output", "3.5 dB", 3.5f },  { "output", "3.5db", 3.5f },  { "output", "-7.3DB", -7.3f },
        { "output", "dB", 0.0f },      { "output", "x", 0.0f },      { "mode", "Mod", 1.0f },
        { "mode", "Rec", 0.0f },       { "inOut", "in", 1.0f },      { "inOut", "IN  ", 1.0f },
        { "inOut", "1", 1.0f },        { "inOut", "Out", 0.0f },     { "inOut", "off", 0.0f },
        { "inOut", "0.4", 0.0f },      { "inOut", "0.5", 1.0f },
        // Exponents longer than an int: infinity and zero, never a wrapped exponent.
        { "drive", "1e4294967297 %", 1.0f }, { "drive", "5e-4294967296", 0.0f }, { "output", "1e-4294967296 dB", 0.0f },
        { "inOut", "5e-4294967296", 0.0f },
    };
    for (const auto& c : cases)
    {
        auto* p = host.parameters.getParameter (c.id);
        // Text goes to a normalised value and back to plain, so the case table can be written in
        // plain units.
        const float plain = p->convertFrom0to1 (p->getValueForText (c.text));
        EXPECT_NEAR (plain, c.plain, 1e-5f) << c.id << " '" << c.text << "'";
    }
}

TEST (ParameterFactories, ExplicitFactoryValuesAndRounding)
{
    // A factory value of 2 lies above the 0 to 1 range, so it is clamped to the top, which is
    // normalised 1.
    EXPECT_FLOAT_EQ (factoryOf (params::percent ("a", "A", 0.5f, 2.0f).get()), 1.0f) << "clamped";
    // The range is -12 to 12 dB, so a factory value of 6 dB normalises to (6 + 12) / 24 = 0.75.
    EXPECT_FLOAT_EQ (factoryOf (params::decibels ("b", "B", -12, 12, 0, 0.1f, 6.0f).get()), 0.75f);
    EXPECT_FLOAT_EQ (factoryOf (params::toggle ("c", "C", true, "Off", "On", false).get()), 0.0f);

    // A range of 0 to 10 with no label and zero decimals.
    std::unique_ptr<juce::AudioProcessorParameter> whole = params::makeFloat ("d", "D", { 0.0f, 10.0f }, 2.0f, {}, 0);
    // 0.25 of the range is 2.5, printed "2"; 0.35 is 3.5, printed "4", since halves round to even.
    EXPECT_EQ (whole->getText (0.25f, 10), "2") << "halves to even, no label";
    EXPECT_EQ (whole->getText (0.35f, 10), "4");
    EXPECT_EQ (whole->getLabel(), "");
    // The leading number 7 is read and the trailing word ignored, giving 7 / 10 = 0.7.
    EXPECT_NEAR (whole->getValueForText ("7 apples"), 0.7f, 1e-6f);

    std::unique_ptr<juce::AudioProcessorParameter> coarse = params::decibels ("e", "E", -24, 24, 0, 1.0f);
    // 0.25 of the range -24 to 24 is -12, printed without decimals because the step is a whole 1
    // dB.
    EXPECT_EQ (coarse->getText (0.25f, 10), "-12 dB") << "whole steps: no decimals";
}
