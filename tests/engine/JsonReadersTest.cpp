// The two JSON readers, the JSON loaders and the WaveNet shape test.

#include "TestNetworks.h"

#include "engine/JsonReaders.h"
#include "engine/SealedModel.h"
#include "engine/WavenetShape.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace enginetest;
using keldane_neural::lstm::parseLstmNam;
using keldane_neural::lstm::parseRtLstm;
using Json = nlohmann::json;

// A small valid NAM document (1, 2, 1): 2 * (4 * 4 + 2) + 3 = 39 weights.
Json namDoc()
{
    Json doc;
    doc["architecture"] = "LSTM";
    doc["config"] = { { "input_size", 1 }, { "hidden_size", 2 }, { "num_layers", 1 } };
    doc["weights"] = Json::array();
    // The weights run 0.00, 0.01 and so on up to 0.38, so the last one reads 0.38, which
    // DocumentInBothFormsLoadsAsNam checks.
    for (int i = 0; i < 39; ++i)
        doc["weights"].push_back(0.01 * i);
    return doc;
}

// A small valid state-dict document (1, 2, 1).
Json stateDictDoc()
{
    Json doc;
    doc["model_data"] = { { "unit_type", "LSTM" }, { "input_size", 1 }, { "hidden_size", 2 }, { "num_layers", 1 } };
    Json sd;
    sd["rec.weight_ih_l0"] = Json::array();
    sd["rec.weight_hh_l0"] = Json::array();
    // There are 8 gate rows, four per hidden unit for hidden_size 2. Each input row holds
    // input_size (1) value and each recurrent row holds hidden_size (2) values.
    for (int r = 0; r < 8; ++r)
    {
        sd["rec.weight_ih_l0"].push_back({ 0.1 * r });
        sd["rec.weight_hh_l0"].push_back({ 0.01 * r, -0.01 * r });
    }
    sd["rec.bias_ih_l0"] = Json::array();
    sd["rec.bias_hh_l0"] = Json::array();
    // Both bias vectors need the same 8 entries, because the reader adds them pairwise:
    // StateDictValuesSkipAndRate expects 0.1f + 0.2f as the first bias.
    for (int r = 0; r < 8; ++r)
    {
        sd["rec.bias_ih_l0"].push_back(0.1);
        sd["rec.bias_hh_l0"].push_back(0.2);
    }
    // The head is a single row of hidden_size weights plus a one-element bias, which matches an
    // output size of 1.
    sd["lin.weight"] = { { 0.5, -0.5 } };
    sd["lin.bias"] = { 0.25 };
    doc["state_dict"] = sd;
    return doc;
}

// The helper wraps parseLstmNam and discards the weights. It copies info out even when parsing
// fails, so callers can see what a refused parse left behind.
bool nam(const std::string& text, LstmNamInfo* out = nullptr)
{
    LstmNamInfo info;
    std::vector<float> w;
    const bool ok = parseLstmNam(text, info, w);
    if (out)
        *out = info;
    return ok;
}

// The helper works the same way for the state-dict reader, and can also hand back the flat weight
// vector.
bool stateDict(const std::string& text, LstmNamInfo* out = nullptr, std::vector<float>* weights = nullptr)
{
    LstmNamInfo info;
    std::vector<float> w;
    const bool ok = parseRtLstm(text, info, w);
    if (out)
        *out = info;
    if (weights)
        *weights = w;
    return ok;
}

TEST(JsonReaders, MalformedTextFailsBothReadersQuietly)
{
    // The texts cover an empty string, a leading comment, trailing garbage, top-level values that
    // are not objects (array, number, null, string) and a truncated object. Each must return false
    // from all three entry points; an escaping exception would fail the test instead.
    const std::string texts[] = { "", "// c\n" + namDoc().dump(), namDoc().dump() + " x", "[1,2]", "3", "null",
                                  "{\"a\":", "\"LSTM\"" };
    for (const std::string& text : texts)
    {
        EXPECT_FALSE(nam(text)) << text.substr(0, 40);
        EXPECT_FALSE(stateDict(text)) << text.substr(0, 40);
        EXPECT_FALSE(LstmEngine::loadFromJsonText(text));
    }
    // Trailing whitespace alone is tolerated, unlike the trailing " x" above.
    EXPECT_TRUE(nam(namDoc().dump() + " \n\t"));
}

TEST(JsonReaders, NamDocumentRules)
{
    struct Row
    {
        const char* what;
        void (*edit)(Json&);
        bool accepted;
    };
    // The table sets these rules. Architecture must be exactly "LSTM", case included. in_channels,
    // when present, must equal input_size. Size fields take numbers, with floats truncated (1.9
    // reads 1) and true reading 1, but strings are refused. 2^32 + 2 is accepted, consistent with
    // keeping the low 32 bits as 2. The weight count must be exact; booleans count as weights but
    // strings and null do not. A weight is refused once it rounds to infinity as a float, from the
    // midpoint 3.4028235677973366e38 upward.
    const Row rows[] = {
        { "as built", [](Json&) {}, true },
        { "lower-case architecture", [](Json& d) { d["architecture"] = "lstm"; }, false },
        { "architecture missing", [](Json& d) { d.erase("architecture"); }, false },
        { "architecture not a string", [](Json& d) { d["architecture"] = 1; }, false },
        { "config not an object", [](Json& d) { d["config"] = Json::array(); }, false },
        { "in_channels equal", [](Json& d) { d["config"]["in_channels"] = 1; }, true },
        { "in_channels 2", [](Json& d) { d["config"]["in_channels"] = 2; }, false },
        { "hidden_size a string", [](Json& d) { d["config"]["hidden_size"] = "2"; }, false },
        { "input_size 1.9 reads 1", [](Json& d) { d["config"]["input_size"] = 1.9; }, true },
        { "input_size true reads 1", [](Json& d) { d["config"]["input_size"] = true; }, true },
        { "input_size 0", [](Json& d) { d["config"]["input_size"] = 0; }, false },
        { "num_layers missing", [](Json& d) { d["config"].erase("num_layers"); }, false },
        { "hidden_size 2^32 + 2 keeps its low bits", [](Json& d) { d["config"]["hidden_size"] = 4294967298ull; }, true },
        { "one weight short", [](Json& d) { d["weights"].erase(38); }, false },
        { "one weight too many", [](Json& d) { d["weights"].push_back(0); }, false },
        { "a string among the weights", [](Json& d) { d["weights"][3] = "x"; }, false },
        { "a null among the weights", [](Json& d) { d["weights"][3] = nullptr; }, false },
        { "a boolean weight", [](Json& d) { d["weights"][3] = true; }, true },
        { "weights an object", [](Json& d) { d["weights"] = Json::object(); }, false },
        { "huge hidden size, few weights", [](Json& d) { d["config"]["hidden_size"] = 2000000000; }, false },
        { "the largest float", [](Json& d) { d["weights"][3] = 3.4028234663852886e38; }, true },
        { "beyond the largest float, rounding down to it", [](Json& d) { d["weights"][3] = -3.4028235e38; }, true },
        { "at the rounding midpoint, an infinity as float", [](Json& d) { d["weights"][3] = 3.4028235677973366e38; }, false },
        { "-0.8E87", [](Json& d) { d["weights"][3] = Json::parse("-0.8E87"); }, false },
        { "a 78-digit weight", [](Json& d) { d["weights"][3] = Json::parse(std::string(78, '7') + ".398"); }, false },
    };
    for (const Row& row : rows)
    {
        // Every row edits a fresh copy of the document, so one row's change never leaks into the
        // next.
        Json doc = namDoc();
        row.edit(doc);
        EXPECT_EQ(nam(doc.dump()), row.accepted) << row.what;
    }
}

TEST(JsonReaders, NamInputSizeLimitAndSampleRate)
{
    // The lambda builds a one-layer network with one hidden unit and the given number of inputs
    // through the shared helpers. 16 inputs are accepted and 17 refused, so 16 is the widest input
    // allowed.
    auto sized = [](int inputs) {
        const auto info = shape(inputs, 1, 1);
        return namJson(info, makeWeights(inputs, 1, 1, 50));
    };
    EXPECT_TRUE(nam(sized(16)));
    Json tooWide = Json::parse(sized(16));
    tooWide["config"]["input_size"] = 17;
    EXPECT_FALSE(nam(tooWide.dump()));

    LstmNamInfo info;
    Json doc = namDoc();
    // For NAM documents only a numeric top-level sample_rate is read. A string, or a rate placed
    // under config, leaves the default of 48000. A top-level skip is ignored as well.
    doc["sample_rate"] = 44100;
    ASSERT_TRUE(nam(doc.dump(), &info));
    EXPECT_EQ(info.sampleRate, 44100.0);
    EXPECT_FALSE(info.skip);
    doc["sample_rate"] = "44100";
    ASSERT_TRUE(nam(doc.dump(), &info));
    EXPECT_EQ(info.sampleRate, 48000.0);
    doc.erase("sample_rate");
    doc["config"]["sample_rate"] = 44100;
    doc["skip"] = 1;
    ASSERT_TRUE(nam(doc.dump(), &info));
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_FALSE(info.skip);
}

TEST(JsonReaders, StateDictDocumentRules)
{
    struct Row
    {
        const char* what;
        void (*edit)(Json&);
        bool accepted;
    };
    // The table sets these rules. unit_type must be LSTM, and output_size, when present, must be
    // 1. bias_fl must be a boolean; when it is false, the bias tensors may be missing and their
    // values go unchecked. Every tensor needs its exact shape: lin.bias an array and lin.weight a
    // single row. skip must not be a string. Each weight must fit a float, and so must each summed
    // bias pair, so 3e38 + 3e38 is refused while 3e38 + -3e38 is accepted.
    const Row rows[] = {
        { "as built", [](Json&) {}, true },
        { "GRU", [](Json& d) { d["model_data"]["unit_type"] = "GRU"; }, false },
        { "unit_type missing", [](Json& d) { d["model_data"].erase("unit_type"); }, false },
        { "output_size 2", [](Json& d) { d["model_data"]["output_size"] = 2; }, false },
        { "output_size 1", [](Json& d) { d["model_data"]["output_size"] = 1; }, true },
        { "bias_fl as number", [](Json& d) { d["model_data"]["bias_fl"] = 0; }, false },
        { "bias_fl false without bias tensors",
          [](Json& d) {
              d["model_data"]["bias_fl"] = false;
              d["state_dict"].erase("rec.bias_ih_l0");
              d["state_dict"].erase("rec.bias_hh_l0");
          },
          true },
        { "bias tensor missing", [](Json& d) { d["state_dict"].erase("rec.bias_hh_l0"); }, false },
        { "bias one short", [](Json& d) { d["state_dict"]["rec.bias_ih_l0"].erase(7); }, false },
        { "input weights one row short", [](Json& d) { d["state_dict"]["rec.weight_ih_l0"].erase(7); }, false },
        { "recurrent row too long", [](Json& d) { d["state_dict"]["rec.weight_hh_l0"][3].push_back(0); }, false },
        { "rows as object", [](Json& d) { d["state_dict"]["rec.weight_hh_l0"][3] = { { "a", 1 }, { "b", 2 } }; }, false },
        { "lin.bias bare number", [](Json& d) { d["state_dict"]["lin.bias"] = 0.25; }, false },
        { "lin.bias null", [](Json& d) { d["state_dict"]["lin.bias"] = nullptr; }, false },
        { "lin.weight flat", [](Json& d) { d["state_dict"]["lin.weight"] = { 0.5, -0.5 }; }, false },
        { "lin.weight two rows", [](Json& d) { d["state_dict"]["lin.weight"] = { { 0.5, -0.5 }, { 1, 1 } }; }, false },
        { "skip a string", [](Json& d) { d["model_data"]["skip"] = "1"; }, false },
        { "state_dict an array", [](Json& d) { d["state_dict"] = Json::array(); }, false },
        { "huge hidden size", [](Json& d) { d["model_data"]["hidden_size"] = 1000000000; }, false },
        { "a weight beyond float range", [](Json& d) { d["state_dict"]["rec.weight_hh_l0"][7][1] = 1e39; }, false },
        { "bias pair whose float sum overflows",
          [](Json& d) {
              d["state_dict"]["rec.bias_ih_l0"][4] = 3e38;
              d["state_dict"]["rec.bias_hh_l0"][4] = 3e38;
          },
          false },
        { "large bias pair that still fits",
          [](Json& d) {
              d["state_dict"]["rec.bias_ih_l0"][4] = 3e38;
              d["state_dict"]["rec.bias_hh_l0"][4] = -3e38;
          },
          true },
        { "out-of-range bias ignored when bias_fl is false",
          [](Json& d) {
              d["model_data"]["bias_fl"] = false;
              d["state_dict"]["rec.bias_ih_l0"][4] = 1e39;
          },
          true },
    };
    for (const Row& row : rows)
    {
        // A fresh document is built per row so that edits never accumulate.
        Json doc = stateDictDoc();
        row.edit(doc);
        EXPECT_EQ(stateDict(doc.dump()), row.accepted) << row.what;
    }
}

TEST(JsonReaders, StateDictValuesSkipAndRate)
{
    LstmNamInfo info;
    std::vector<float> weights;
    Json doc = stateDictDoc();
    ASSERT_TRUE(stateDict(doc.dump(), &info, &weights));
    // The same 39 weights as the NAM form. The biases are summed into indices 24 to 31, index 32
    // starts an initial state that the state dict leaves at zero, and the head weights and head
    // bias end the vector at 36 to 38.
    ASSERT_EQ(weights.size(), 39u);
    EXPECT_EQ(weights[24], 0.1f + 0.2f); // first bias: the float sum of the two floats
    EXPECT_EQ(weights[32], 0.0f);         // h0
    EXPECT_EQ(weights[36], 0.5f);         // head
    EXPECT_EQ(weights[38], 0.25f);        // head bias
    EXPECT_FALSE(info.skip);

    // skip takes a boolean or a number. 0 reads as false, and true or 1 read as true.
    for (const Json& skip : { Json(true), Json(1), Json(0) })
    {
        doc["model_data"]["skip"] = skip;
        ASSERT_TRUE(stateDict(doc.dump(), &info));
        EXPECT_EQ(info.skip, skip != Json(0)) << skip.dump();
    }
    // Unlike the NAM reader, the state-dict reader takes sample_rate only from model_data; a
    // top-level rate falls back to 48000.
    doc["model_data"]["sample_rate"] = 96000;
    ASSERT_TRUE(stateDict(doc.dump(), &info));
    EXPECT_EQ(info.sampleRate, 96000.0);
    doc["model_data"].erase("sample_rate");
    doc["sample_rate"] = 96000;
    ASSERT_TRUE(stateDict(doc.dump(), &info));
    EXPECT_EQ(info.sampleRate, 48000.0);

    // With bias_fl false the biases are zeroed even though both tensors are still present.
    doc["model_data"]["bias_fl"] = false;
    ASSERT_TRUE(stateDict(doc.dump(), &info, &weights));
    EXPECT_EQ(weights[24], 0.0f);
}

// A weight no float can hold: refused, and the refusal names the field.
TEST(JsonReaders, OutOfRangeWeightsAreNamed)
{
    struct Row
    {
        bool nam;
        void (*edit)(Json&);
        const char* field;
    };
    // Field names follow the document's own paths: weights[i] for NAM, name[row][col] or name[i]
    // for tensors, and both operands joined by " + " when only their float sum overflows.
    const Row rows[] = {
        { true, [](Json& d) { d["weights"][38] = -1e39; }, "weights[38]" },
        { false, [](Json& d) { d["state_dict"]["rec.weight_ih_l0"][2][0] = 1e39; }, "rec.weight_ih_l0[2][0]" },
        { false, [](Json& d) { d["state_dict"]["rec.weight_hh_l0"][7][1] = -1e39; }, "rec.weight_hh_l0[7][1]" },
        { false, [](Json& d) { d["state_dict"]["rec.bias_hh_l0"][5] = 1e39; }, "rec.bias_hh_l0[5]" },
        { false,
          [](Json& d) {
              d["state_dict"]["rec.bias_ih_l0"][4] = -3e38;
              d["state_dict"]["rec.bias_hh_l0"][4] = -3e38;
          },
          "rec.bias_ih_l0[4] + rec.bias_hh_l0[4]" },
        { false, [](Json& d) { d["state_dict"]["lin.weight"][0][1] = 1e39; }, "lin.weight[0][1]" },
        { false, [](Json& d) { d["state_dict"]["lin.bias"][0] = 1e39; }, "lin.bias[0]" },
    };
    for (const Row& row : rows)
    {
        Json doc = row.nam ? namDoc() : stateDictDoc();
        row.edit(doc);
        LstmNamInfo info;
        std::vector<float> weights;
        std::string field;
        const bool accepted = row.nam ? parseLstmNam(doc.dump(), info, weights, &field)
                                      : parseRtLstm(doc.dump(), info, weights, &field);
        EXPECT_FALSE(accepted) << row.field;
        EXPECT_EQ(field, row.field);
        // A refused document must leave info untouched, shown by inputSize staying at its default
        // 0, so no half-filled header escapes a failure.
        EXPECT_EQ(info.inputSize, 0) << row.field << ": the header is left alone";
        field.clear();
        // The sealed-model loader must refuse the same document and name the same field through
        // its optional out pointer.
        EXPECT_FALSE(keldane_neural::sealed::fromJsonText(doc.dump(), &field)) << row.field;
        EXPECT_EQ(field, row.field);
    }
}

TEST(JsonReaders, SecondLayerRowsHoldHiddenSizeInputs)
{
    // In a two-layer network, layer 1's input weights take hidden_size (3) values per row, not
    // input_size (1). Shrinking every row to one value must therefore be refused.
    const auto info = shape(1, 3, 2);
    const auto weights = makeWeights(1, 3, 2, 51);
    EXPECT_TRUE(stateDict(stateDictJson(info, weights)));
    Json doc = Json::parse(stateDictJson(info, weights));
    for (auto& row : doc["state_dict"]["rec.weight_ih_l1"])
        row = { 0.5 };
    EXPECT_FALSE(stateDict(doc.dump()));
}

TEST(JsonReaders, BothFormsOfOneNetworkLoadToTheSameEngine)
{
    for (const auto& info : { shape(1, 8, 1, false, 96000.0), shape(2, 5, 2, false, 96000.0), shape(1, 3, 3) })
    {
        // All three routes are built from one weight vector with its initial state zeroed, so they
        // can only differ in how the readers lay the weights out.
        const auto weights =
            withZeroInitialState(info, makeWeights(info.inputSize, info.hiddenSize, info.numLayers, 52));
        auto fromNam = LstmEngine::loadFromJsonText(namJson(info, weights));
        auto fromDict = LstmEngine::loadFromJsonText(stateDictJson(info, weights));
        auto direct = LstmEngine::loadFromWeights(info, weights);
        ASSERT_TRUE(fromNam && fromDict && direct);
        EXPECT_EQ(fromNam->modelSampleRate(), info.sampleRate);
        EXPECT_EQ(fromDict->modelSampleRate(), info.sampleRate);
        const auto frames = makeFrames(info.inputSize, 40, 53);
        std::vector<std::vector<float>> outs;
        // Each engine gets the same prepare call and runs in blocks of 16. The outputs are
        // compared as raw bits against the directly loaded engine, so even a one-ulp difference
        // fails.
        for (LstmEngine* e : { &*fromNam, &*fromDict, &*direct })
        {
            e->prepare(16, 48000.0);
            outs.push_back(runFrames(*e, info.inputSize, frames, 16));
        }
        for (std::size_t i = 0; i < outs[0].size(); ++i)
        {
            EXPECT_EQ(bitsOf(outs[0][i]), bitsOf(outs[2][i]));
            EXPECT_EQ(bitsOf(outs[1][i]), bitsOf(outs[2][i]));
        }
    }
}

TEST(JsonReaders, DocumentInBothFormsLoadsAsNam)
{
    Json doc = namDoc();
    const Json other = stateDictDoc();
    // A document carrying both forms loads through the NAM path. The skip of 1 in model_data is
    // ignored, and the 39 weights are NAM's, ending at 0.38. "{}" matches neither form and is
    // refused.
    doc["model_data"] = other["model_data"];
    doc["model_data"]["skip"] = 1;
    doc["state_dict"] = other["state_dict"];
    auto engine = LstmEngine::loadFromJsonText(doc.dump());
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->hasSkip());
    const auto model = keldane_neural::sealed::fromJsonText(doc.dump());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->weights.size(), 39u);
    EXPECT_FLOAT_EQ(model->weights[38], 0.38f);
    EXPECT_FALSE(keldane_neural::sealed::fromJsonText("{}"));
}

TEST(JsonReaders, LoadFromFile)
{
    // The directory name includes the process id, so parallel test processes get separate folders;
    // the folder is removed at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("zr_engine_json_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto good = dir / "net.json";
    const auto empty = dir / "empty.json";
    std::ofstream(good) << namDoc().dump();
    // This creates a zero-length file, which must be refused just like a missing path or a path
    // naming a directory.
    std::ofstream(empty).flush();
    EXPECT_TRUE(LstmEngine::loadFromFile(good.string()));
    EXPECT_FALSE(LstmEngine::loadFromFile(empty.string()));
    EXPECT_FALSE(LstmEngine::loadFromFile((dir / "missing.json").string()));
    EXPECT_FALSE(LstmEngine::loadFromFile(dir.string()));
    std::filesystem::remove_all(dir);
}

TEST(WavenetShape, AcceptsOnlyTheA1Shape)
{
    const Json valid = Json::parse(R"({
        "layers": [{ "input_size": 1, "condition_size": 1, "head_size": 1, "channels": 4,
                     "kernel_size": 6, "activation": "Tanh", "gated": false, "head_bias": true,
                     "dilations": [1, 2, 4] }],
        "head": null, "head_scale": 0.02 })");
    // The sentinels -1 and {99} reveal any write to the outputs. The table below requires them to
    // survive every refusal, so the outputs may only be written on success. Null output pointers
    // are also accepted.
    int channels = -1;
    std::vector<int> dilations = { 99 };
    ASSERT_TRUE(keldane_neural::wavenet::isA1Shape(valid, &channels, &dilations));
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(dilations, (std::vector<int> { 1, 2, 4 }));
    EXPECT_TRUE(keldane_neural::wavenet::isA1Shape(valid, nullptr, nullptr));

    struct Row
    {
        const char* what;
        void (*edit)(Json&);
    };
    // Each row breaks one condition of the single accepted shape. The kernel must be an integer 6
    // (6.0 is refused, unlike the NAM reader's truncation), there must be 4 channels, the head
    // must be null, and the layer must have non-empty positive dilations, a numeric head_scale,
    // one ungated Tanh layer, and an object for that layer.
    const Row rows[] = {
        { "kernel 6.0", [](Json& c) { c["layers"][0]["kernel_size"] = 6.0; } },
        { "channels 16", [](Json& c) { c["layers"][0]["channels"] = 16; } },
        { "head an object", [](Json& c) { c["head"] = Json::object(); } },
        { "no dilations", [](Json& c) { c["layers"][0]["dilations"] = Json::array(); } },
        { "dilation 0", [](Json& c) { c["layers"][0]["dilations"] = { 1, 0 }; } },
        { "head_scale a string", [](Json& c) { c["head_scale"] = "1"; } },
        { "two layers", [](Json& c) { c["layers"].push_back(c["layers"][0]); } },
        { "gated", [](Json& c) { c["layers"][0]["gated"] = true; } },
        { "activation", [](Json& c) { c["layers"][0]["activation"] = "ReLU"; } },
        { "channels a string", [](Json& c) { c["layers"][0]["channels"] = "4"; } },
        { "layer not an object", [](Json& c) { c["layers"][0] = 3; } },
    };
    for (const Row& row : rows)
    {
        Json config = valid;
        row.edit(config);
        channels = -1;
        dilations = { 99 };
        EXPECT_FALSE(keldane_neural::wavenet::isA1Shape(config, &channels, &dilations)) << row.what;
        EXPECT_EQ(channels, -1) << row.what;
        EXPECT_EQ(dilations, std::vector<int> { 99 }) << row.what;
    }
}

} // namespace
