// The sealed container, its keystream and key helpers, and the built-in key.

#include "TestNetworks.h"

#include "engine/ModelKey.h"
#include "engine/SealedModel.h"
#include "tests/support/BytesAtPageEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace enginetest;
namespace sealed = keldane_neural::sealed;

const sealed::Key kKey = { { 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0x0F1E2D3C4B5A6978ull, 0x8877665544332211ull } };
const sealed::Key kOtherKey = { { 1, 2, 3, 4 } };

// Builds a sealed::Model from the shared test layout with a fixed weight seed of 60, so each call
// with the same shape gives identical weights.
sealed::Model model(int in, int hidden, int layers, bool skip = false, double rate = 96000.0)
{
    sealed::Model m;
    m.info = shape(in, hidden, layers, skip, rate);
    m.weights = makeWeights(in, hidden, layers, 60);
    return m;
}

// A container built by hand: any header values, any weight count and length.
std::vector<std::uint8_t> craft(std::uint16_t in, std::uint16_t hidden, std::uint16_t layers, std::uint32_t storedCount,
                                std::size_t actualCount, std::uint8_t flags = 0, std::uint8_t reserved = 0,
                                std::uint8_t version = 1, std::uint8_t kind = 1)
{
    // Size is the 8-byte nonce, the 28-byte header, 4 bytes per weight and a 4-byte checksum. For
    // one weight that is 8 + 28 + 4 + 4 = 44 bytes, and the vector starts zeroed.
    std::vector<std::uint8_t> out(8 + 28 + 4 * actualCount + 4, 0);
    const std::uint64_t nonce = 77;
    // The nonce stays in plain bytes at the front; only the payload after it is enciphered below.
    std::memcpy(out.data(), &nonce, 8);
    std::uint8_t* p = out.data() + 8;
    // The header follows: magic at 0, then version, kind, flags and reserved bytes at 4 to 7, and
    // the three sizes as 16-bit values at 8, 10 and 12.
    std::memcpy(p, &sealed::kMagic, 4);
    p[4] = version;
    p[5] = kind;
    p[6] = flags;
    p[7] = reserved;
    std::memcpy(p + 8, &in, 2);
    std::memcpy(p + 10, &hidden, 2);
    std::memcpy(p + 12, &layers, 2);
    // Byte 14 also takes the reserved value, so one argument exercises both unused spots, while
    // byte 15 stays zero.
    p[14] = reserved;
    const double rate = 48000.0;
    std::memcpy(p + 16, &rate, 8);
    // The stored weight count is written independently of actualCount, so a header can claim a
    // size the body doesn't have.
    std::memcpy(p + 24, &storedCount, 4);
    for (std::size_t i = 0; i < actualCount; ++i)
    {
        const float w = 0.001f * static_cast<float>(i);
        std::memcpy(p + 28 + 4 * i, &w, 4);
    }
    // The checksum covers every payload byte before it and sits in the payload's last 4 bytes.
    const std::size_t payload = out.size() - 8;
    const std::uint32_t sum = sealed::detail::fnv1a32(p, payload - 4);
    std::memcpy(p + payload - 4, &sum, 4);
    // The keystream is applied over the whole payload, checksum included, keyed by kKey and the
    // nonce written above.
    sealed::detail::Keystream(kKey, nonce).apply(p, payload);
    return out;
}

// Every 4-layer-or-less shape below must come back bit for bit, and the fixed sizes follow 40 + 4
// * weights: shape (1, 1, 1) has 16 weights, giving 40 + 64 = 104 bytes.
TEST(Sealed, RoundTripKeepsTheModelExactly)
{
    for (const auto& m : { model(1, 24, 2), model(1, 16, 2, true), model(3, 5, 3, false, 44100.0), model(1, 1, 1) })
    {
        const auto blob = sealed::seal(m, kKey, 0x1122334455667788ull);
        ASSERT_EQ(blob.size(), 40 + 4 * m.weights.size());
        // The nonce is stored little-endian, so byte 0 is its lowest byte 0x88 and byte 7 its
        // highest 0x11.
        EXPECT_EQ(blob[0], 0x88);
        EXPECT_EQ(blob[7], 0x11);
        const auto back = sealed::unseal(blob.data(), blob.size(), kKey);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->kind, 1);
        EXPECT_EQ(back->info.inputSize, m.info.inputSize);
        EXPECT_EQ(back->info.hiddenSize, m.info.hiddenSize);
        EXPECT_EQ(back->info.numLayers, m.info.numLayers);
        EXPECT_EQ(back->info.sampleRate, m.info.sampleRate);
        EXPECT_EQ(back->info.skip, m.info.skip);
        ASSERT_EQ(back->weights.size(), m.weights.size());
        for (std::size_t i = 0; i < m.weights.size(); ++i)
            ASSERT_EQ(bitsOf(back->weights[i]), bitsOf(m.weights[i]));
    }
    EXPECT_EQ(sealed::seal(model(1, 24, 2), kKey, 1).size(), 29324u);
    EXPECT_EQ(sealed::seal(model(1, 16, 2), kKey, 1).size(), 13420u);
    EXPECT_EQ(sealed::seal(model(1, 1, 1), kKey, 1).size(), 104u);
}

TEST(Sealed, WrongKeyTruncationAndEveryFlippedByteAreRefused)
{
    const auto blob = sealed::seal(model(1, 1, 1), kKey, 5);
    EXPECT_FALSE(sealed::unseal(blob.data(), blob.size(), kOtherKey));
    // A container sealed under the other key fails under kKey, the mirror of the line above.
    EXPECT_FALSE(sealed::unseal(sealed::seal(model(1, 1, 1), kOtherKey, 5).data(), blob.size(), kKey));
    EXPECT_FALSE(sealed::unseal(nullptr, blob.size(), kKey));
    // Each cut ends at the last readable byte: a look past it stops the test.
    for (std::size_t size = 0; size < blob.size(); ++size)
    {
        const zr_test_support::BytesAtPageEnd cut(blob.data(), size);
        // Every length shorter than the full container is refused.
        EXPECT_FALSE(sealed::unseal(cut.data(), size, kKey)) << size;
    }
    auto longer = blob;
    longer.push_back(0);
    // One extra trailing byte is refused too, so the length must match exactly.
    EXPECT_FALSE(sealed::unseal(longer.data(), longer.size(), kKey));
    for (std::size_t i = 0; i < blob.size(); ++i)
    {
        auto damaged = blob;
        // Flipping bit 4 of any byte, nonce and checksum bytes included, must make unsealing fail.
        damaged[i] ^= 0x10;
        EXPECT_FALSE(sealed::unseal(damaged.data(), damaged.size(), kKey)) << "byte " << i;
    }
    const zr_test_support::BytesAtPageEnd whole(blob.data(), blob.size());
    ASSERT_TRUE(sealed::unseal(whole.data(), whole.size(), kKey));
    EXPECT_EQ(std::memcmp(whole.data(), blob.data(), blob.size()), 0); // the caller's bytes are never changed
}

TEST(Sealed, AnotherNonceGivesAnotherPayload)
{
    const auto a = sealed::seal(model(1, 2, 1), kKey, 1);
    const auto b = sealed::seal(model(1, 2, 1), kKey, 2);
    // The comparison skips the first 8 bytes, the nonces themselves, and checks that the
    // enciphered payload differs.
    EXPECT_FALSE(std::equal(a.begin() + 8, a.end(), b.begin() + 8));
    EXPECT_TRUE(sealed::unseal(b.data(), b.size(), kKey));
}

TEST(Sealed, HeaderFieldsAndLimits)
{
    const auto n111 = static_cast<std::uint32_t>(*keldane_neural::lstm::lstmWeightCount(1, 1, 1));
    // 104 bytes is 40 + 4 * 16, the exact size for the (1, 1, 1) shape.
    EXPECT_TRUE(sealed::unseal(craft(1, 1, 1, n111, n111).data(), 104, kKey));
    // Flag bits beyond bit 0 and reserved bytes are ignored; bit 0 is the skip.
    const auto flagged = craft(1, 1, 1, n111, n111, 0xFF, 0xAB);
    const auto m = sealed::unseal(flagged.data(), flagged.size(), kKey);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->info.skip);
    EXPECT_FALSE(sealed::unseal(craft(1, 1, 1, n111, n111, 0, 0, 2).data(), 104, kKey)) << "version 2";
    EXPECT_FALSE(sealed::unseal(craft(1, 1, 1, n111, n111, 0, 0, 1, 2).data(), 104, kKey)) << "kind 2";
    // A stored count one too high is refused even though the byte length matches the real weights.
    EXPECT_FALSE(sealed::unseal(craft(1, 1, 1, n111 + 1, n111).data(), 104, kKey)) << "count off, size right";
    const auto longer = craft(1, 1, 1, n111, n111 + 1);
    EXPECT_FALSE(sealed::unseal(longer.data(), longer.size(), kKey)) << "count right, size off";

    struct Row
    {
        std::uint16_t in, hidden, layers;
    };
    // Each row breaks one limit: hidden 0 or 4097, input 17 or 0, layers 0 or 65.
    const Row refused[] = { { 1, 0, 1 }, { 1, 4097, 1 }, { 17, 1, 1 }, { 0, 1, 1 }, { 1, 1, 0 }, { 1, 1, 65 } };
    for (const Row& r : refused)
    {
        // Shapes the count helper can't size fall back to 16 weights, so a container is still
        // built.
        const auto count = keldane_neural::lstm::lstmWeightCount(r.in, r.hidden, r.layers).value_or(16);
        // Huge counts get only 4 weights, keeping the blob small; such a container is then wrong
        // in length as well.
        const std::size_t actual = count < 100000 ? static_cast<std::size_t>(count) : 4; // size right where affordable
        const auto blob = craft(r.in, r.hidden, r.layers, static_cast<std::uint32_t>(count), actual);
        EXPECT_FALSE(sealed::unseal(blob.data(), blob.size(), kKey)) << r.in << "," << r.hidden << "," << r.layers;
    }
    // Within the limits, but the count does not fit 32 bits: no stored N can match.
    const auto huge = *keldane_neural::lstm::lstmWeightCount(16, 4096, 33);
    ASSERT_GT(huge, 0xFFFFFFFFull);
    // The cast keeps only the low 32 bits of the count, so the stored value can't equal the real
    // one.
    const auto blob = craft(16, 4096, 33, static_cast<std::uint32_t>(huge), 4);
    EXPECT_FALSE(sealed::unseal(blob.data(), blob.size(), kKey));
}

TEST(Sealed, SampleRatePassesThroughUnchecked)
{
    for (const double rate : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
    {
        const auto blob = sealed::seal(model(1, 2, 1, false, rate), kKey, 9);
        const auto back = sealed::unseal(blob.data(), blob.size(), kKey);
        ASSERT_TRUE(back);
        // Rates are compared by bit pattern because NaN never compares equal to itself.
        std::uint64_t a, b;
        std::memcpy(&a, &rate, 8);
        std::memcpy(&b, &back->info.sampleRate, 8);
        EXPECT_EQ(a, b);
    }
}

TEST(Sealed, SealRefusesWhatUnsealWouldReject)
{
    auto bad = model(1, 2, 1);
    // One weight short of the shape's count is refused at sealing, as an empty result.
    bad.weights.pop_back();
    EXPECT_TRUE(sealed::seal(bad, kKey, 1).empty());
    auto wrongKind = model(1, 2, 1);
    wrongKind.kind = 2;
    EXPECT_TRUE(sealed::seal(wrongKind, kKey, 1).empty());
    sealed::Model wide;
    // An input width of 17 is over the limit that unseal enforces, so seal refuses it as well.
    wide.info = shape(17, 1, 1);
    wide.weights.assign(*keldane_neural::lstm::lstmWeightCount(17, 1, 1), 0.0f);
    EXPECT_TRUE(sealed::seal(wide, kKey, 1).empty());
    EXPECT_TRUE(sealed::seal(sealed::Model {}, kKey, 1).empty());
}

TEST(Sealed, LoadSealedGivesAnEngineOfTheStoredNetwork)
{
    const auto m = model(1, 9, 2, true, 96000.0);
    const auto blob = sealed::seal(m, kKey, 3);
    auto engine = LstmEngine::loadSealed(blob.data(), blob.size(), kKey);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->hiddenSize(), 9);
    EXPECT_TRUE(engine->hasSkip());
    EXPECT_EQ(engine->modelSampleRate(), 96000.0);
    EXPECT_FALSE(LstmEngine::loadSealed(blob.data(), blob.size(), kOtherKey));
}

TEST(Sealed, KeystreamAppliesOneOutputPerEightBytes)
{
    sealed::detail::Keystream reference(kKey, 42);
    const std::uint64_t w1 = reference.next();
    const std::uint64_t w2 = reference.next();
    std::uint8_t bytes[13] = {};
    sealed::detail::Keystream stream(kKey, 42);
    // A zero-length apply must not advance the stream; the final check against the reference's
    // third output shows it didn't.
    stream.apply(bytes, 0); // draws nothing
    // Thirteen zero bytes take two outputs: the first 8 bytes get the low-to-high bytes of the
    // first output, the last 5 the low 5 bytes of the second, and its other 3 bytes are discarded.
    stream.apply(bytes, 13);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(bytes[j], static_cast<std::uint8_t>(w1 >> (8 * j)));
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(bytes[8 + j], static_cast<std::uint8_t>(w2 >> (8 * j)));
    EXPECT_EQ(stream.next(), reference.next());
}

TEST(Sealed, KeyHelpers)
{
    // SplitMix64's first output for seed 0 is the generator's published first value.
    EXPECT_EQ(sealed::keyMask(0), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(sealed::nonceFor(""), sealed::kNonceStart);
    // The nonce hash must not begin from the standard 64-bit FNV offset basis.
    EXPECT_NE(sealed::kNonceStart, 0xCBF29CE484222325ull);
    // One step for the single byte 0x61 of "a": XOR into the start value, then multiply.
    EXPECT_EQ(sealed::nonceFor("a"), (sealed::kNonceStart ^ 0x61u) * 0x100000001B3ull);

    // 64 hex digits, mixed case, read as four 16-digit words in order, most significant digit
    // first, so the first 16 digits give the key's first word 0x0123456789ABCDEF.
    const std::string hex = "0123456789abcdefFEDCBA98765432100f1e2d3c4b5a69788877665544332211";
    const auto key = sealed::parseKeyHex(hex);
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, kKey);
    // Refused forms: 63 digits, 65 digits, a "0x" prefix, a trailing space, and a non-hex letter.
    for (const std::string& bad : { hex.substr(1), hex + "0", "0x" + hex.substr(2), hex.substr(0, 63) + " ",
                                    hex.substr(0, 63) + "g" })
        EXPECT_FALSE(sealed::parseKeyHex(bad)) << bad;
}

TEST(ModelKey, IsStableAndNotTrivial)
{
    const sealed::Key a = zor_models::modelKey();
    const sealed::Key b = zor_models::modelKey();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, sealed::Key {});
    // A container sealed with the built-in key opens only with that key.
    const auto blob = sealed::seal(model(1, 2, 1), a, sealed::nonceFor("test"));
    EXPECT_TRUE(sealed::unseal(blob.data(), blob.size(), zor_models::modelKey()));
    EXPECT_FALSE(sealed::unseal(blob.data(), blob.size(), kKey));
}

} // namespace
