// Runs an exported network through the engine's own runtime-sized model.
//
// Development check only, not part of the build: check_with_engine.sh
// compiles it with the engine sources (no compiled shapes, so the factory
// builds the runtime-sized model) and compares its output with the numpy
// reference of lstm_reference.py.
//
//   engine_check model.json input.f32 output.f32 precise|fast
//
// input.f32 holds raw little-endian floats; the network starts from its
// loaded (zero) state with its DC blocker off, as the numpy reference does.

#include "engine/LstmEngine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: engine_check model.json input.f32 output.f32 precise|fast\n");
        return 2;
    }
    auto engine = keldane_neural::lstm::LstmEngine::loadFromFile(argv[1]);
    if (!engine) {
        std::fprintf(stderr, "%s: the engine refused the model\n", argv[1]);
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> x(bytes.size() / sizeof(float));
    std::memcpy(x.data(), bytes.data(), x.size() * sizeof(float));

    constexpr int block = 512;
    engine->setDcBlockEnabled(false);
    engine->prepare(block, 96000.0);
    engine->setPreciseMath(std::strcmp(argv[4], "precise") == 0);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); i += block) {
        const int n = static_cast<int>(std::min<std::size_t>(block, x.size() - i));
        engine->process(x.data() + i, y.data() + i, n);
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size() * sizeof(float)));
    std::printf("%s: hidden %d, layers %d, %zu samples\n", argv[1], engine->hiddenSize(),
                engine->numLayers(), y.size());
    return 0;
}
