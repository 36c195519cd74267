#include "engine/JsonReaders.h"

#include "engine/JsonValues.h"
#include "engine/LstmEngine.h"
#include "engine/SealedModel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

namespace keldane_neural::lstm {

namespace {

using Json = nlohmann::json;

// Thrown inside a reader for a value of the wrong type; caught with the
// library's own exceptions and turned into false.
struct WrongType
{
};

// Thrown inside a reader for a weight no float can hold; `field` says where
// it stands and reaches the caller when asked for.
struct OutOfRange
{
    std::string field;
};

// One strict document: no comments, nothing but white space after it.
Json parseStrict(const std::string& text)
{
    return Json::parse(text, nullptr, true, false);
}

// An integer setting (JsonValues.h); WrongType for any other JSON type.
std::int32_t readInt(const Json& v)
{
    const auto value = json::intSetting(v);
    if (! value)
        throw WrongType {};
    return *value;
}

// A double rounded to float as the hardware does (out-of-range values become
// infinities), without the conversion the language leaves undefined.
float toFloat(double d)
{
    constexpr double maxFloat = static_cast<double>(std::numeric_limits<float>::max());
    if (std::isnan(d) || std::fabs(d) <= maxFloat)
        return static_cast<float>(d);
    // Beyond the largest float, values below the rounding midpoint still round to it.
    constexpr double midpoint = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    const float magnitude = std::fabs(d) < midpoint ? std::numeric_limits<float>::max()
                                                    : std::numeric_limits<float>::infinity();
    return d < 0 ? -magnitude : magnitude;
}

// A weight: any number or a boolean.
float readFloat(const Json& v)
{
    switch (v.type())
    {
        case Json::value_t::number_integer: return toFloat(static_cast<double>(v.get<std::int64_t>()));
        case Json::value_t::number_unsigned: return toFloat(static_cast<double>(v.get<std::uint64_t>()));
        case Json::value_t::number_float: return toFloat(v.get<double>());
        case Json::value_t::boolean: return v.get<bool>() ? 1.0f : 0.0f;
        default: throw WrongType {};
    }
}

// A weight that must be finite as a float. `field` is called for the field's
// name only when the weight is refused.
float readWeight(const Json& v, const auto& field)
{
    const float w = readFloat(v);
    if (! std::isfinite(w))
        throw OutOfRange { field() };
    return w;
}

// "name[index]", the way a refused field is named.
std::string indexed(const std::string& name, std::size_t index)
{
    return name + "[" + std::to_string(index) + "]";
}

// An integer member of `object`, or `fallback` when absent.
std::int32_t intOr(const Json& object, const char* key, std::int32_t fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : readInt(*it);
}

// A string member, the empty string when absent, WrongType when not a string.
std::string stringOr(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (! it->is_string())
        throw WrongType {};
    return it->get<std::string>();
}

// A numeric "sample_rate" member into `rate`; any other type is ignored.
void readSampleRate(const Json& object, double& rate)
{
    const auto it = object.find("sample_rate");
    if (it != object.end() && it->is_number())
        rate = it->get<double>();
}

struct Sizes
{
    std::int32_t input = 0;
    std::int32_t hidden = 0;
    std::int32_t layers = 0;
};

bool sizesValid(const Sizes& s)
{
    return s.input >= 1 && s.input <= 16 && s.hidden >= 1 && s.layers >= 1;
}

// Appends an array of exactly `count` weights; false for any other form.
// `name` names the row in a refusal.
bool appendRow(const Json& row, std::size_t count, std::vector<float>& weights, const std::string& name)
{
    if (! row.is_array() || row.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        weights.push_back(readWeight(row[i], [&] { return indexed(name, i); }));
    return true;
}

// A tensor of exactly `rows` arrays, each of exactly `columns` weights.
bool isMatrix(const Json& tensor, std::size_t rows)
{
    return tensor.is_array() && tensor.size() == rows;
}

bool parseNam(const std::string& text, LstmNamInfo& info, std::vector<float>& weights)
{
    const Json doc = parseStrict(text);
    if (! doc.is_object())
        return false;
    if (stringOr(doc, "architecture") != "LSTM")
        return false;
    const auto config = doc.find("config");
    if (config == doc.end() || ! config->is_object())
        return false;
    Sizes sizes;
    sizes.input = intOr(*config, "input_size", 0);
    sizes.hidden = intOr(*config, "hidden_size", 0);
    sizes.layers = intOr(*config, "num_layers", 0);
    if (! sizesValid(sizes))
        return false;
    if (const auto channels = config->find("in_channels"); channels != config->end())
        if (readInt(*channels) != sizes.input)
            return false;

    const auto list = doc.find("weights");
    if (list == doc.end() || ! list->is_array())
        return false;
    const auto count = lstmWeightCount(sizes.input, sizes.hidden, sizes.layers);
    // The array already exists in memory, so reserving its length is safe.
    if (! count || *count != list->size())
        return false;
    weights.clear();
    weights.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i)
        weights.push_back(readWeight((*list)[i], [&] { return indexed("weights", i); }));

    LstmNamInfo result = info;
    result.inputSize = sizes.input;
    result.hiddenSize = sizes.hidden;
    result.numLayers = sizes.layers;
    result.skip = false;
    readSampleRate(doc, result.sampleRate);
    info = result;
    return true;
}

bool parseStateDict(const std::string& text, LstmNamInfo& info, std::vector<float>& weights)
{
    const Json doc = parseStrict(text);
    if (! doc.is_object())
        return false;
    const auto modelData = doc.find("model_data");
    const auto stateDict = doc.find("state_dict");
    if (modelData == doc.end() || ! modelData->is_object() || stateDict == doc.end() || ! stateDict->is_object())
        return false;
    if (stringOr(*modelData, "unit_type") != "LSTM")
        return false;
    Sizes sizes;
    sizes.input = intOr(*modelData, "input_size", 0);
    sizes.hidden = intOr(*modelData, "hidden_size", 0);
    sizes.layers = intOr(*modelData, "num_layers", 0);
    if (! sizesValid(sizes))
        return false;
    if (intOr(*modelData, "output_size", 1) != 1)
        return false;
    bool withBias = true;
    if (const auto flag = modelData->find("bias_fl"); flag != modelData->end())
    {
        if (! flag->is_boolean())
            return false;
        withBias = flag->get<bool>();
    }

    // No reserve up front: the vector grows only with tensors that are really
    // present, so a small document cannot ask for a huge allocation.
    weights.clear();
    const std::size_t units = static_cast<std::size_t>(sizes.hidden);
    const std::size_t rows = 4 * units;
    for (std::int32_t layer = 0; layer < sizes.layers; ++layer)
    {
        const std::string suffix = "_l" + std::to_string(layer);
        const std::size_t inputs = layer == 0 ? static_cast<std::size_t>(sizes.input) : units;
        const std::string ihKey = "rec.weight_ih" + suffix;
        const std::string hhKey = "rec.weight_hh" + suffix;
        const auto ih = stateDict->find(ihKey);
        const auto hh = stateDict->find(hhKey);
        if (ih == stateDict->end() || hh == stateDict->end() || ! isMatrix(*ih, rows) || ! isMatrix(*hh, rows))
            return false;
        for (std::size_t r = 0; r < rows; ++r)
            if (! appendRow((*ih)[r], inputs, weights, indexed(ihKey, r))
                || ! appendRow((*hh)[r], units, weights, indexed(hhKey, r)))
                return false;

        if (withBias)
        {
            const std::string bihKey = "rec.bias_ih" + suffix;
            const std::string bhhKey = "rec.bias_hh" + suffix;
            const auto bih = stateDict->find(bihKey);
            const auto bhh = stateDict->find(bhhKey);
            if (bih == stateDict->end() || bhh == stateDict->end() || ! bih->is_array() || ! bhh->is_array()
                || bih->size() != rows || bhh->size() != rows)
                return false;
            for (std::size_t r = 0; r < rows; ++r)
            {
                const float a = readWeight((*bih)[r], [&] { return indexed(bihKey, r); });
                const float b = readWeight((*bhh)[r], [&] { return indexed(bhhKey, r); });
                // Two finite floats can still sum beyond the float range.
                const float sum = a + b;
                if (! std::isfinite(sum))
                    throw OutOfRange { indexed(bihKey, r) + " + " + indexed(bhhKey, r) };
                weights.push_back(sum);
            }
        }
        else
            weights.insert(weights.end(), rows, 0.0f);
        weights.insert(weights.end(), 2 * units, 0.0f);
    }

    const auto linWeight = stateDict->find("lin.weight");
    if (linWeight == stateDict->end() || ! linWeight->is_array() || linWeight->size() != 1
        || ! appendRow((*linWeight)[0], units, weights, "lin.weight[0]"))
        return false;
    const auto linBias = stateDict->find("lin.bias");
    if (linBias == stateDict->end() || ! linBias->is_array() || linBias->size() != 1)
        return false;
    weights.push_back(readWeight((*linBias)[0], [] { return std::string("lin.bias[0]"); }));

    LstmNamInfo result = info;
    result.inputSize = sizes.input;
    result.hiddenSize = sizes.hidden;
    result.numLayers = sizes.layers;
    result.skip = intOr(*modelData, "skip", 0) != 0;
    readSampleRate(*modelData, result.sampleRate);
    info = result;
    return true;
}

// Runs a reader; a parse error, a wrong type, a weight out of float range or
// running out of memory is false.
template <class Reader>
bool guarded(Reader reader, const std::string& text, LstmNamInfo& info, std::vector<float>& weights,
             std::string* outOfRange)
{
    try
    {
        return reader(text, info, weights);
    }
    catch (const WrongType&)
    {
        return false;
    }
    catch (OutOfRange& refused)
    {
        if (outOfRange)
            *outOfRange = std::move(refused.field);
        return false;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Both readers in their fixed order.
bool readEither(const std::string& text, LstmNamInfo& info, std::vector<float>& weights,
                std::string* outOfRange = nullptr)
{
    return parseLstmNam(text, info, weights, outOfRange) || parseRtLstm(text, info, weights, outOfRange);
}

} // namespace

bool parseLstmNam(const std::string& text, LstmNamInfo& info, std::vector<float>& weights, std::string* outOfRange)
{
    return guarded(parseNam, text, info, weights, outOfRange);
}

bool parseRtLstm(const std::string& text, LstmNamInfo& info, std::vector<float>& weights, std::string* outOfRange)
{
    return guarded(parseStateDict, text, info, weights, outOfRange);
}

std::optional<LstmEngine> LstmEngine::loadFromJsonText(const std::string& text)
{
    LstmNamInfo info;
    std::vector<float> weights;
    if (! readEither(text, info, weights))
        return std::nullopt;
    return loadFromWeights(info, weights);
}

std::optional<LstmEngine> LstmEngine::loadFromFile(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxModelFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        return std::nullopt;
    return loadFromJsonText(text);
}

} // namespace keldane_neural::lstm

namespace keldane_neural::sealed {

std::optional<Model> fromJsonText(const std::string& text, std::string* outOfRange)
{
    Model model;
    if (! lstm::readEither(text, model.info, model.weights, outOfRange))
        return std::nullopt;
    model.kind = 1;
    return model;
}

} // namespace keldane_neural::sealed
