#pragma once

// A bare test processor that owns a parameter state (type "PARAMS") built from a layout, with
// reads and writes of a parameter's plain (unnormalised) value.
//
//     struct Host : keldane::test::ParameterHost
//     {
//         Host() : ParameterHost (makeLayout()) {}
//     };
//     host.setPlain ("output", -3.5f);   // notifies the host and the listeners
//     EXPECT_EQ (host.plain ("output"), -3.5f);

#include "tests/support/BareProcessor.h"

#include <utility>

namespace keldane::test
{

class ParameterHost : public BareProcessor
{
public:
    explicit ParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters (*this, nullptr, "PARAMS", std::move (layout))
    {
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

    juce::AudioProcessorValueTreeState parameters;
};

} // namespace keldane::test
