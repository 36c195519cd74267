// The zr_sealmodel output (run by sealmodel_tool.cmake) opens under the
// built-in key into exactly the network of its JSON source.

#include "TestNetworks.h"

#include "engine/ModelKey.h"
#include "engine/SealedModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps the sealed bytes unchanged. The string is built from the stream's
    // iterators, so it holds the whole file.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SealModelTool, OutputUnsealsToTheSourceNetwork)
{
    // Both paths are supplied by the cmake script that first seals the JSON source. Without them
    // the test skips rather than fails.
    const char* sealedPath = std::getenv("ZR_SEALED_FILE");
    const char* jsonPath = std::getenv("ZR_SEALED_SOURCE");
    if (sealedPath == nullptr || jsonPath == nullptr)
        GTEST_SKIP() << "run through sealmodel_tool.cmake, which seals a file first";
    const std::string blob = readFile(sealedPath);
    const auto source = keldane_neural::sealed::fromJsonText(readFile(jsonPath));
    ASSERT_TRUE(source);
    // The blob is opened with the built-in modelKey. Every header field and the full weight vector
    // must then equal the JSON source exactly.
    const auto model = keldane_neural::sealed::unseal(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size(),
                                                      zor_models::modelKey());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->info.inputSize, source->info.inputSize);
    EXPECT_EQ(model->info.hiddenSize, source->info.hiddenSize);
    EXPECT_EQ(model->info.numLayers, source->info.numLayers);
    EXPECT_EQ(model->info.skip, source->info.skip);
    EXPECT_EQ(model->info.sampleRate, source->info.sampleRate);
    EXPECT_EQ(model->weights, source->weights);
    std::uint64_t nonce = 0;
    // The first 8 bytes of the blob are read as a little-endian 64-bit number: the loop starts at
    // byte 7 and shifts each earlier byte in below it, so byte 0 ends up lowest. The result must
    // equal the nonce derived for "tool_test_model".
    for (int i = 7; i >= 0; --i)
        nonce = (nonce << 8) | static_cast<std::uint8_t>(blob[static_cast<std::size_t>(i)]);
    EXPECT_EQ(nonce, keldane_neural::sealed::nonceFor("tool_test_model"));
}

} // namespace
