// Fuzzes the state-dict reader; an accepted document must load into an engine.

#include "engine/JsonReaders.h"
#include "engine/LstmEngine.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    keldane_neural::lstm::LstmNamInfo info;
    std::vector<float> weights;
    // Documents the reader refuses are fine; only accepted ones are checked further.
    if (! keldane_neural::lstm::parseRtLstm(text, info, weights))
        return 0;
    auto engine = keldane_neural::lstm::LstmEngine::loadFromWeights(info, weights);
    // An accepted document that fails to load traps, which the fuzzer records as a crash.
    if (! engine)
        __builtin_trap();
    // Processing runs only for smaller networks to bound the work per input, using the block in
    // place for input and output.
    if (weights.size() < 20000)
    {
        float block[16] = { 0.5f, -0.5f, 1.0f };
        engine->prepare(16, 48000.0);
        engine->process(block, block, 16);
    }
    return 0;
}
