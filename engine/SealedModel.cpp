/*
 * Seals and unseals a network as a byte container: an 8-byte little-endian nonce in the clear,
 * then a payload XORed with a keystream drawn from the key and that nonce. The payload is a
 * 28-byte header, the weights as little-endian float bits, and a 32-bit FNV-1a checksum of
 * everything before it. seal writes the checksum over the plain payload and then masks it; unseal
 * unmasks, then checks the checksum, the header, the sizes and the exact length before copying the
 * weights out. loadSealed hands the result to loadFromWeights, which checks it again.
 */
#include "engine/SealedModel.h"

#include "engine/LstmEngine.h"

#include <cstring>

namespace keldane_neural::sealed {

namespace {

constexpr std::uint64_t kSplitMixIncrement = 0x9E3779B97F4A7C15ull;

// The splitMix mix step, which scrambles one 64-bit word; keyMask and the keystream seeding both
// use it.
std::uint64_t splitMixMix(std::uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Callers pass only k of 7 or 45, so neither shift reaches 64.
std::uint64_t rotl(std::uint64_t x, int k) noexcept
{
    return (x << k) | (x >> (64 - k));
}

// Assembles T from sizeof(T) bytes, lowest byte first, whatever the host byte order; p must have
// that many readable bytes.
template <class T>
T readLe(const std::uint8_t* p) noexcept
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | (static_cast<T>(p[i]) << (8 * i)));
    return value;
}

template <class T>
void appendLe(std::vector<std::uint8_t>& out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

constexpr std::size_t kHeaderBytes = 28; // payload bytes before the weights

} // namespace

namespace detail {

// Each of the four state words is the mix of the nonce advanced by one more increment, XORed with
// the matching key word; the first 16 outputs are then discarded before apply uses any.
Keystream::Keystream(const Key& key, std::uint64_t nonce) noexcept
{
    std::uint64_t state = nonce;
    for (int i = 0; i < 4; ++i)
    {
        state += kSplitMixIncrement;
        s[i] = splitMixMix(state) ^ key.words[i];
    }
    for (int i = 0; i < 16; ++i)
        next();
}

std::uint64_t Keystream::next() noexcept
{
    // The output is taken from s[1] before the xor-shift-rotate steps below advance all four state
    // words.
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

// Uses one 64-bit output per 8 bytes, low byte first; a short tail uses only the low bytes of its
// word, so 13 bytes take two outputs, the second giving 5 bytes. XORing again with a fresh
// Keystream of the same key and nonce restores the bytes, which is why seal and unseal share it.
void Keystream::apply(std::uint8_t* bytes, std::size_t count) noexcept
{
    for (std::size_t start = 0; start < count; start += 8)
    {
        const std::uint64_t word = next();
        const std::size_t end = count - start < 8 ? count - start : 8;
        for (std::size_t j = 0; j < end; ++j)
            bytes[start + j] ^= static_cast<std::uint8_t>(word >> (8 * j));
    }
}

std::uint32_t fnv1a32(const std::uint8_t* bytes, std::size_t count) noexcept
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i)
    {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

} // namespace detail

// Applies the same mix the keystream seeding uses, to a seed instead of a nonce; modelKey XORs its
// results with the masks.
std::uint64_t keyMask(std::uint64_t seed) noexcept
{
    return splitMixMix(seed + kSplitMixIncrement);
}

// A 64-bit FNV-1a style hash of the name's bytes starting from kNonceStart, so each name maps to a
// fixed nonce.
std::uint64_t nonceFor(std::string_view name) noexcept
{
    std::uint64_t hash = kNonceStart;
    for (const char ch : name)
    {
        hash ^= static_cast<std::uint8_t>(ch);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Takes exactly 64 hex digits of either case, 16 per word in text order with the first digit most
// significant; any other length or character gives empty.
std::optional<Key> parseKeyHex(std::string_view text) noexcept
{
    if (text.size() != 64)
        return std::nullopt;
    Key key;
    for (std::size_t i = 0; i < 64; ++i)
    {
        const char ch = text[i];
        std::uint64_t digit;
        if (ch >= '0' && ch <= '9')
            digit = static_cast<std::uint64_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            digit = static_cast<std::uint64_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            digit = static_cast<std::uint64_t>(ch - 'A' + 10);
        else
            return std::nullopt;
        // Sixteen 4-bit shifts push out all 64 earlier bits, so whatever the word held before does
        // not reach the result.
        key.words[i / 16] = (key.words[i / 16] << 4) | digit;
    }
    return key;
}

std::optional<Model> unseal(const std::uint8_t* data, std::size_t size, const Key& key)
{
    if (data == nullptr || size < kContainerOverhead)
        return std::nullopt;
    // Read before unmasking, since the nonce is stored in the clear.
    const std::uint64_t nonce = readLe<std::uint64_t>(data);
    // Unmasks a copy, leaving the caller's bytes unchanged.
    std::vector<std::uint8_t> payload(data + 8, data + size);
    detail::Keystream(key, nonce).apply(payload.data(), payload.size());

    // The last 4 payload bytes hold the checksum of all the bytes before them; a container masked
    // with another key or nonce fails here unless the hash happens to match.
    const std::size_t checked = payload.size() - 4;
    if (detail::fnv1a32(payload.data(), checked) != readLe<std::uint32_t>(payload.data() + checked))
        return std::nullopt;
    const std::uint8_t* p = payload.data();
    // p[4] is the format byte and p[5] the kind; only 1 is accepted for each.
    if (readLe<std::uint32_t>(p) != kMagic || p[4] != 1 || p[5] != 1)
        return std::nullopt;

    const bool skip = (p[6] & 1u) != 0;
    const int inputSize = readLe<std::uint16_t>(p + 8);
    const int hiddenSize = readLe<std::uint16_t>(p + 10);
    const int numLayers = readLe<std::uint16_t>(p + 12);
    double sampleRate;
    std::memcpy(&sampleRate, p + 16, sizeof sampleRate);
    if (inputSize < 1 || inputSize > kMaxInputSize || hiddenSize < 1 || hiddenSize > kMaxHiddenSize
        || numLayers < 1 || numLayers > kMaxLayers)
        return std::nullopt;
    const auto expected = lstm::lstmWeightCount(inputSize, hiddenSize, numLayers);
    // A 32-bit count that must equal the shape's own count, and the container length must match it
    // exactly, so a truncated or padded container is refused.
    const std::uint64_t stored = readLe<std::uint32_t>(p + 24);
    if (! expected || *expected != stored)
        return std::nullopt;
    if (static_cast<std::uint64_t>(size) != kContainerOverhead + 4 * stored)
        return std::nullopt;

    Model model;
    model.kind = 1;
    model.info.inputSize = inputSize;
    model.info.hiddenSize = hiddenSize;
    model.info.numLayers = numLayers;
    model.info.sampleRate = sampleRate;
    model.info.skip = skip;
    model.weights.resize(static_cast<std::size_t>(stored));
    // Weights start after the 28 header bytes and are copied bit for bit, so a NaN or infinity
    // passes here and is refused later by loadFromWeights.
    const std::uint8_t* w = p + kHeaderBytes;
    for (std::size_t i = 0; i < model.weights.size(); ++i)
    {
        const std::uint32_t bits = readLe<std::uint32_t>(w + 4 * i);
        std::memcpy(&model.weights[i], &bits, sizeof bits);
    }
    return model;
}

std::vector<std::uint8_t> seal(const Model& model, const Key& key, std::uint64_t nonce)
{
    const lstm::LstmNamInfo& info = model.info;
    // Answers an empty vector for any model whose header unseal would refuse.
    if (model.kind != 1 || info.inputSize < 1 || info.inputSize > kMaxInputSize || info.hiddenSize < 1
        || info.hiddenSize > kMaxHiddenSize || info.numLayers < 1 || info.numLayers > kMaxLayers)
        return {};
    const auto expected = lstm::lstmWeightCount(info.inputSize, info.hiddenSize, info.numLayers);
    // The count must also fit the 32-bit count field.
    if (! expected || *expected != model.weights.size() || *expected > 0xFFFFFFFFull)
        return {};

    std::vector<std::uint8_t> out;
    out.reserve(kContainerOverhead + 4 * model.weights.size());
    appendLe<std::uint64_t>(out, nonce);
    appendLe<std::uint32_t>(out, kMagic);
    // Header bytes 4 to 7: format 1, the kind, skip in bit 0, then padding.
    out.push_back(1);
    out.push_back(model.kind);
    out.push_back(info.skip ? 1 : 0);
    out.push_back(0);
    appendLe<std::uint16_t>(out, static_cast<std::uint16_t>(info.inputSize));
    appendLe<std::uint16_t>(out, static_cast<std::uint16_t>(info.hiddenSize));
    appendLe<std::uint16_t>(out, static_cast<std::uint16_t>(info.numLayers));
    appendLe<std::uint16_t>(out, 0);
    std::uint64_t rateBits;
    std::memcpy(&rateBits, &info.sampleRate, sizeof rateBits);
    appendLe<std::uint64_t>(out, rateBits);
    appendLe<std::uint32_t>(out, static_cast<std::uint32_t>(model.weights.size()));
    for (const float weight : model.weights)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &weight, sizeof bits);
        appendLe<std::uint32_t>(out, bits);
    }
    // The checksum covers the payload only, from byte 8, and is written before masking; unseal
    // checks it after unmasking.
    appendLe<std::uint32_t>(out, detail::fnv1a32(out.data() + 8, out.size() - 8));
    // The nonce stays in the clear so unseal can rebuild the same keystream.
    detail::Keystream(key, nonce).apply(out.data() + 8, out.size() - 8);
    return out;
}

} // namespace keldane_neural::sealed

namespace keldane_neural::lstm {

std::optional<LstmEngine> LstmEngine::loadSealed(const std::uint8_t* data, std::size_t size, const sealed::Key& key)
{
    std::optional<sealed::Model> model = sealed::unseal(data, size, key);
    if (! model || model->kind != 1)
        return std::nullopt;
    const LstmNamInfo info = model->info;
    // The weights are moved out and the rest of the model is dropped before the network is built.
    const std::vector<float> weights = std::move(model->weights);
    model.reset();
    // loadFromWeights checks the header and count again and refuses non-finite values.
    return loadFromWeights(info, weights);
}

} // namespace keldane_neural::lstm
