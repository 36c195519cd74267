/*
 * Checks a WaveNet JSON configuration against one fixed layer shape and, when it matches, returns
 * that layer's channel count and dilation list. The unguarded check returns false at the first
 * mismatch. It writes the outputs only after every test has passed, so a refused configuration
 * leaves them as they were. intMember and boolMember read single settings of the one layer object.
 * isA1Shape wraps the whole check so that a thrown std::exception also ends in false.
 */
#include "engine/WavenetShape.h"

#include "engine/JsonValues.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace keldane_neural::wavenet {

namespace {

using Json = nlohmann::json;

// An integer setting (JsonValues.h); absent reads 0; any other type is false.
bool intMember(const Json& object, const char* key, std::int64_t& value)
{
    const auto it = object.find(key);
    if (it == object.end())
    {
        // An absent size reads as 0, which the exact-value test below refuses, so each of the four
        // size settings must be present in practice.
        value = 0;
        return true;
    }
    const auto setting = json::intSetting(*it);
    if (! setting)
        return false;
    value = *setting;
    return true;
}

// True only when the key is present, holds a JSON boolean and equals `expected`; a missing key or
// a number such as 0 gives false.
bool boolMember(const Json& object, const char* key, bool expected)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>() == expected;
}

bool isA1ShapeUnguarded(const Json& config, int* channels, std::vector<int>* dilations)
{
    if (! config.is_object())
        return false;
    const auto layers = config.find("layers");
    if (layers == config.end() || ! layers->is_array() || layers->size() != 1)
        return false;
    // "head" may be absent or null; any other value refuses the shape.
    if (const auto head = config.find("head"); head != config.end() && ! head->is_null())
        return false;
    // "head_scale" must be present and numeric, but any value passes.
    if (const auto scale = config.find("head_scale"); scale == config.end() || ! scale->is_number())
        return false;

    const Json& layer = (*layers)[0];
    if (! layer.is_object())
        return false;
    std::int64_t inputSize = 0, conditionSize = 0, headSize = 0, channelCount = 0;
    if (! intMember(layer, "input_size", inputSize) || ! intMember(layer, "condition_size", conditionSize)
        || ! intMember(layer, "head_size", headSize) || ! intMember(layer, "channels", channelCount))
        return false;
    if (inputSize != 1 || conditionSize != 1 || headSize != 1 || (channelCount != 8 && channelCount != 4))
        return false;

    const auto kernel = layer.find("kernel_size");
    if (kernel == layer.end() || ! kernel->is_number_integer())
        return false;
    // Non-negative integers may be stored as unsigned, so each kind is read as its own type before
    // the comparison; a stored -6 fails the signed branch.
    if (kernel->is_number_unsigned() ? kernel->get<std::uint64_t>() != 6u : kernel->get<std::int64_t>() != 6)
        return false;
    const auto activation = layer.find("activation");
    if (activation == layer.end() || ! activation->is_string() || activation->get<std::string>() != "Tanh")
        return false;
    if (! boolMember(layer, "gated", false) || ! boolMember(layer, "head_bias", true))
        return false;

    const auto list = layer.find("dilations");
    if (list == layer.end() || ! list->is_array() || list->empty())
        return false;
    std::vector<int> values;
    values.reserve(list->size());
    for (const Json& d : *list)
    {
        if (! d.is_number_integer())
            return false;
        // Each dilation is cut to its low 32 bits and read as signed before the test below; for
        // example, 4294967295 reads as -1 and is refused.
        const auto value = d.is_number_unsigned()
                               ? static_cast<std::int32_t>(static_cast<std::uint32_t>(d.get<std::uint64_t>()))
                               : static_cast<std::int32_t>(static_cast<std::uint32_t>(d.get<std::int64_t>()));
        if (value < 1)
            return false;
        values.push_back(value);
    }

    // Reached only after every check has passed, which keeps the outputs untouched on false.
    if (channels != nullptr)
        *channels = static_cast<int>(channelCount);
    if (dilations != nullptr)
        *dilations = std::move(values);
    return true;
}

} // namespace

bool isA1Shape(const Json& config, int* channels, std::vector<int>* dilations)
{
    try
    {
        return isA1ShapeUnguarded(config, channels, dilations);
    }
    catch (const std::exception&)
    {
        // A std::exception thrown while reading the JSON gives the same false as a shape mismatch.
        return false;
    }
}

} // namespace keldane_neural::wavenet
