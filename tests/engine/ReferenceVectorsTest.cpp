// DynamicLstmModel against the independent float32 reference
// (reference/make_dynamic_vectors.py): bit for bit, for a table of shapes,
// fast and precise activations, the DC blocker on and off, and any block split.

#include "TestNetworks.h"

#include "engine/BackendImpl.h"
#include "engine/DynamicLstmModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace enginetest;
using keldane_neural::lstm::BackendImpl;
using keldane_neural::lstm::DynamicLstmModel;
using keldane_neural::lstm::LstmBackend;
using keldane_neural::lstm::makeLoadedBackend;

// ReferenceCase holds one line of the reference file: the shape, the skip flag, the sample count,
// gain, seed, the precise and DC-blocker flags, and then the expected output of each sample as raw
// float bits.
struct ReferenceCase
{
    int inputs, hidden, layers;
    bool skip;
    int samples;
    float gain;
    std::uint64_t seed;
    bool precise, dcBlock;
    std::vector<std::uint32_t> bits;

    std::string name() const
    {
        std::ostringstream s;
        s << "(" << inputs << "," << hidden << "," << layers << ")" << (skip ? " skip" : "") << " gain " << gain
          << (precise ? " precise" : " fast") << (dcBlock ? " dc" : " nodc");
        return s.str();
    }
};

std::vector<ReferenceCase> loadCases()
{
    // ZR_ENGINE_TEST_DATA names the data directory. If the file cannot be opened, the loop reads
    // nothing and returns no cases, which the count assertion in the first test reports.
    std::ifstream in(std::string(ZR_ENGINE_TEST_DATA) + "/dynamic_lstm_vectors.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(in, line))
    {
        // Blank lines and lines starting with # are skipped.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        ReferenceCase c;
        int skip, precise, dc, gain;
        char colon;
        // The fields are whitespace separated and end with a colon token, which is read into colon
        // and not checked. The gain is read as an integer and only then converted to float.
        s >> c.inputs >> c.hidden >> c.layers >> skip >> c.samples >> gain >> c.seed >> precise >> dc >> colon;
        c.skip = skip != 0;
        c.gain = static_cast<float>(gain);
        c.precise = precise != 0;
        c.dcBlock = dc != 0;
        std::string word;
        while (s >> word)
            c.bits.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        cases.push_back(c);
    }
    return cases;
}

std::unique_ptr<LstmBackend> makeDynamic(const ReferenceCase& c)
{
    const auto info = shape(c.inputs, c.hidden, c.layers, c.skip);
    // The weights come from makeWeights with the case's own seed and gain, so each line fully
    // determines its network.
    return makeLoadedBackend<DynamicLstmModel>(info, makeWeights(c.inputs, c.hidden, c.layers, c.seed, c.gain),
                                               c.inputs, c.hidden, c.layers, false);
}

TEST(ReferenceVectors, DynamicModelMatchesNumpyBitForBitForEveryBlockSplit)
{
    const auto cases = loadCases();
    // The count guards against a truncated or missing file, which would otherwise pass with no
    // cases run.
    ASSERT_EQ(cases.size(), 56u) << "reference file missing or incomplete";
    for (const ReferenceCase& c : cases)
    {
        SCOPED_TRACE(c.name());
        const auto frames = makeFrames(c.inputs, c.samples, c.seed);
        // The block sizes are the whole run at once, single samples, 7 (which divides no
        // power-of-two count) and 16. A new backend is made for each split, so no state carries
        // over, and identical bits show the split has no effect.
        for (const int block : { c.samples, 1, 7, 16 })
        {
            SCOPED_TRACE("block " + std::to_string(block));
            auto backend = makeDynamic(c);
            backend->setPreciseMath(c.precise);
            backend->setDcBlockEnabled(c.dcBlock);
            // The maximum block is set to the full sample count, so every split listed above fits.
            backend->prepare(c.samples, 48000.0);
            const auto out = runFrames(*backend, c.inputs, frames, block);
            ASSERT_EQ(out.size(), c.bits.size());
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(bitsOf(out[i]), c.bits[i]) << "sample " << i;
        }
    }
}

TEST(ReferenceVectors, SingleInputRunsInPlace)
{
    for (const ReferenceCase& c : loadCases())
    {
        if (c.inputs != 1)
            continue;
        SCOPED_TRACE(c.name());
        auto backend = makeDynamic(c);
        backend->setPreciseMath(c.precise);
        backend->setDcBlockEnabled(c.dcBlock);
        backend->prepare(c.samples, 48000.0);
        auto buffer = makeFrames(1, c.samples, c.seed);
        // Input and output share one buffer and no second input is passed (nullptr, 0). In-place
        // processing must still reproduce the reference bits.
        backend->process(buffer.data(), nullptr, 0, buffer.data(), c.samples);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(bitsOf(buffer[i]), c.bits[i]) << "sample " << i;
    }
}

} // namespace
