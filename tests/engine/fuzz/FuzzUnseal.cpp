// Fuzzes the sealed container. The input is a control byte, then a container in
// plain bytes (nonce, header fields, weights, checksum), which is enciphered with
// a fixed test key before unsealing, so the fuzzer works on plain fields.
// Unless the control byte keeps them as given, the weight count and the length
// follow from the shape in the header (the weights being the remaining input
// bytes, repeated or cut to that length) and the checksum is fixed up: accepted
// containers reach the loader with every shape the header can name.
//   control bit 0  fix the checksum up
//           bit 1  keep the weight count as given
//           bit 2  keep the length as given
// Anything accepted must load into an engine, unless it holds a non-finite
// value, which the factory refuses on every tier.

#include "engine/LstmEngine.h"
#include "engine/LstmTypes.h"
#include "engine/SealedModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
namespace sealed = keldane_neural::sealed;

constexpr std::size_t kNonceBytes = 8;
constexpr std::size_t kHeaderBytes = 28;    // payload bytes before the weights
constexpr std::uint64_t kMaxWeights = 1u << 18; // keeps one input's work small

std::uint16_t readU16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const sealed::Key key = { { 0x1111, 0x2222, 0x3333, 0x4444 } };
    if (data == nullptr || size < 1)
    {
        (void) sealed::unseal(data, size, key);
        return 0;
    }
    const bool fixChecksum = (data[0] & 1u) != 0;
    const bool keepCount = (data[0] & 2u) != 0;
    const bool keepLength = (data[0] & 4u) != 0;
    const std::vector<std::uint8_t> input(data + 1, data + size);
    (void) sealed::unseal(input.data(), input.size(), key); // the raw bytes as a container
    if (input.size() < kNonceBytes + kHeaderBytes)
        return 0;

    std::vector<std::uint8_t> blob(input.begin(), input.begin() + kNonceBytes + kHeaderBytes);
    std::uint8_t* header = blob.data() + kNonceBytes;
    std::uint32_t count;
    std::memcpy(&count, header + 24, sizeof count);
    if (! keepCount)
    {
        const auto derived = keldane_neural::lstm::lstmWeightCount(readU16(header + 8), readU16(header + 10),
                                                                    readU16(header + 12));
        if (derived && *derived <= kMaxWeights)
        {
            count = static_cast<std::uint32_t>(*derived);
            std::memcpy(header + 24, &count, sizeof count);
        }
    }

    // Weights and checksum: the rest of the input as given, or repeated to the count's length.
    const std::uint8_t* rest = input.data() + blob.size();
    const std::size_t restSize = input.size() - blob.size();
    const std::size_t tailBytes = keepLength ? restSize : 4 * static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxWeights)) + 4;
    for (std::size_t i = 0; i < tailBytes; ++i)
        blob.push_back(restSize == 0 ? 0 : rest[i % restSize]);

    std::uint8_t* payload = blob.data() + kNonceBytes;
    const std::size_t length = blob.size() - kNonceBytes;
    if (fixChecksum && length >= 4)
    {
        const std::uint32_t sum = sealed::detail::fnv1a32(payload, length - 4);
        std::memcpy(payload + length - 4, &sum, 4);
    }
    std::uint64_t nonce;
    std::memcpy(&nonce, blob.data(), sizeof nonce);
    sealed::detail::Keystream(key, nonce).apply(payload, length);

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
