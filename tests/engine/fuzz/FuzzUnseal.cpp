// Fuzzes the sealed container. The input is deciphered with a fixed test key
// and enciphered again before unsealing, so the fuzzer works on plain header
// fields and weights; the checksum is fixed up unless the input's first byte
// asks for it as given. Anything accepted must load into an engine, unless it
// holds a non-finite value, which the factory refuses on every tier.

#include "engine/LstmEngine.h"
#include "engine/SealedModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace sealed = keldane_neural::sealed;
    const sealed::Key key = { { 0x1111, 0x2222, 0x3333, 0x4444 } };
    if (data == nullptr || size < 1)
    {
        (void) sealed::unseal(data, size, key);
        return 0;
    }
    const bool fixChecksum = (data[0] & 1u) != 0;
    std::vector<std::uint8_t> blob(data + 1, data + size);
    (void) sealed::unseal(blob.data(), blob.size(), key); // the raw bytes as a container

    if (blob.size() >= 40)
    {
        std::uint64_t nonce;
        std::memcpy(&nonce, blob.data(), 8);
        std::uint8_t* payload = blob.data() + 8;
        const std::size_t length = blob.size() - 8;
        if (fixChecksum)
        {
            const std::uint32_t sum = sealed::detail::fnv1a32(payload, length - 4);
            std::memcpy(payload + length - 4, &sum, 4);
        }
        sealed::detail::Keystream(key, nonce).apply(payload, length);
    }
    const auto model = sealed::unseal(blob.data(), blob.size(), key);
    if (model)
    {
        const bool finite = std::all_of(model->weights.begin(), model->weights.end(),
                                        [](float w) { return std::isfinite(w); });
        const bool loaded = keldane_neural::lstm::LstmEngine::loadFromWeights(model->info, model->weights).has_value();
        if (loaded != finite)
            __builtin_trap(); // unseal's limits are the factory's, and only non-finite values are refused on top
    }
    return 0;
}
