/*
 * Checks the pack format's AES-256 CTR cipher against the standard CTR test vectors and against
 * the openssl command line tool. Small helpers convert between hex strings and bytes, build keys
 * and make seeded random data. opensslCtr runs the external tool on a temporary file. The tests
 * pin the counter layout: a 64-bit nonce stored little-endian in the first eight bytes and a zero
 * block number after it. They also check that a packed file's index and entries decrypt with the
 * nonces the format assigns.
 */
#include "gantrix_packedassets/AesCtr.h"
#include "gantrix_packedassets/PackFormat.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <random>

using namespace gx::packedassets;

namespace
{
std::vector<uint8_t> fromHex (const std::string& hex)
{
    std::vector<uint8_t> out;
    // Reads two digits per byte; an odd trailing digit is dropped because the loop needs both
    // characters of a pair.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back ((uint8_t) std::stoi (hex.substr (i, 2), nullptr, 16));
    return out;
}

std::string toHex (std::span<const uint8_t> bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : bytes)
    {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

AesKey keyFromHex (const std::string& hex)
{
    // Zero-initialised, so a hex string shorter than the key leaves the remaining key bytes zero.
    AesKey key {};
    const auto bytes = fromHex (hex);
    std::copy (bytes.begin(), bytes.end(), key.begin());
    return key;
}

const AesKey kNistKey = keyFromHex ("603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f");

/** Runs `openssl enc -aes-256-ctr` on data with the given 16-byte initial counter block. */
std::optional<std::vector<uint8_t>> opensslCtr (const AesKey& key, std::span<const uint8_t> iv, std::span<const uint8_t> data)
{
    // Returns nullopt when the tool is absent, fails to start, runs longer than 20000 ms or exits
    // non-zero, so callers skip rather than fail on machines without it.
    const auto openssl = juce::File ("/usr/bin/openssl");
    if (! openssl.existsAsFile())
        return std::nullopt;

    juce::TemporaryFile in, out;
    in.getFile().replaceWithData (data.data(), data.size());

    juce::ChildProcess process;
    juce::StringArray args { openssl.getFullPathName(), "enc", "-aes-256-ctr", "-nosalt",
                             "-K", toHex (key), "-iv", toHex (iv),
                             "-in", in.getFile().getFullPathName(), "-out", out.getFile().getFullPathName() };
    if (! process.start (args) || ! process.waitForProcessToFinish (20000) || process.getExitCode() != 0)
        return std::nullopt;

    juce::MemoryBlock block;
    out.getFile().loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (p, p + block.getSize());
}

std::vector<uint8_t> randomBytes (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::vector<uint8_t> v (n);
    // Keeps only the low eight bits of each 32-bit draw; the fixed seed makes every case
    // reproducible.
    for (auto& b : v)
        b = (uint8_t) rng();
    return v;
}
} // namespace

// NIST SP 800-38A, F.5.5 (CTR-AES256.Encrypt) and F.5.6 (Decrypt).
TEST (AesCtr, MatchesNistSp80038aVectors)
{
    std::array<uint8_t, 16> counter {};
    const auto iv = fromHex ("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    std::copy (iv.begin(), iv.end(), counter.begin());

    const auto plain = fromHex ("6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710");
    const auto cipher = fromHex ("601ec313775789a5b7a7f504bbf3d228" "f443e3ca4d62b59aca84e990cacaf5c5"
                                 "2b0930daa23de94ce87017ba2d84988d" "dfc9c58db67aada613c2dd08457941a6");

    auto data = plain;
    aesCtrXcryptFromCounter (kNistKey, counter, data);
    EXPECT_EQ (toHex (data), toHex (cipher));

    // CTR is its own inverse, so a second pass from the same starting counter must restore the
    // plain text; this holds only if the first call left the caller's counter array unchanged.
    aesCtrXcryptFromCounter (kNistKey, counter, data);
    EXPECT_EQ (toHex (data), toHex (plain));
}

TEST (AesCtr, CounterBlockHoldsNonceLittleEndianAndBlockZero)
{
    const auto block = initialCounterBlock (0x0102030405060708ull);
    EXPECT_EQ (toHex (block), "08070605040302010000000000000000");
    EXPECT_EQ (toHex (initialCounterBlock (fmt::kIndexNonce)), "ffffffffffffffff0000000000000000");
}

TEST (AesCtr, EmptyDataIsUntouched)
{
    std::vector<uint8_t> none;
    aesCtrXcrypt (kNistKey, 7, none);
    EXPECT_TRUE (none.empty());
}

TEST (AesCtr, AgreesWithOpensslForThePackCounterLayout)
{
    struct Case { uint64_t nonce; size_t length; };
    // Lengths 1, 15, 16 and 17 straddle the 16-byte block boundary, so partial final blocks and
    // the step to a second block are both exercised.
    const Case cases[] = { { 0, 1 }, { 1, 15 }, { 2, 16 }, { 3, 17 }, { 0x0123456789abcdefull, 1000 }, { fmt::kIndexNonce, 333 } };

    for (const auto& c : cases)
    {
        const auto plain = randomBytes (c.length, (unsigned) c.length);
        const auto expected = opensslCtr (kNistKey, initialCounterBlock (c.nonce), plain);
        if (! expected)
            GTEST_SKIP() << "openssl not usable here";

        auto ours = plain;
        aesCtrXcrypt (kNistKey, c.nonce, ours);
        EXPECT_EQ (toHex (ours), toHex (*expected)) << "nonce " << c.nonce << " length " << c.length;
    }
}

TEST (AesCtr, IncrementCarriesAcrossAllSixteenBytes)
{
    std::array<uint8_t, 16> counter;
    counter.fill (0xff);
    // 48 bytes span three blocks, so the counter is incremented twice; openssl treats the whole
    // block as one big-endian 128-bit number, and the first increment carries from the last byte
    // all the way into byte 0.
    counter[0] = 0x00;   // the carry runs out of the low eight bytes into the nonce bytes
    const auto plain = randomBytes (48, 5);
    const auto expected = opensslCtr (kNistKey, counter, plain);
    if (! expected)
        GTEST_SKIP() << "openssl not usable here";

    auto ours = plain;
    aesCtrXcryptFromCounter (kNistKey, counter, ours);
    EXPECT_EQ (toHex (ours), toHex (*expected));
}

TEST (AesCtr, OpensslDeciphersAPackEntryWithItsIndexAsNonce)
{
    const AesKey key = keyFromHex ("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");
    const auto second = randomBytes (100, 9);
    const auto file = pack ({ { "first", randomBytes (37, 8) }, { "second", second } }, key);
    ASSERT_FALSE (file.empty());

    // Header, index, then the data region: "first" (37 bytes) then "second".
    const uint32_t indexSize = file[16] | (file[17] << 8) | (file[18] << 16) | ((uint32_t) file[19] << 24);
    const size_t dataStart = 20 + indexSize;
    // The second entry starts 37 bytes into the data region, after the first entry's bytes, and is
    // enciphered with its index 1 as the nonce.
    const std::span<const uint8_t> stored (file.data() + dataStart + 37, 100);

    const auto plain = opensslCtr (key, initialCounterBlock (1), stored);
    if (! plain)
        GTEST_SKIP() << "openssl not usable here";
    EXPECT_EQ (*plain, second);

    // The index is enciphered on its own with the index nonce; it begins with a two-byte
    // little-endian name length followed by the name bytes.
    const auto index = opensslCtr (key, initialCounterBlock (fmt::kIndexNonce), std::span<const uint8_t> (file.data() + 20, indexSize));
    ASSERT_TRUE (index.has_value());
    ASSERT_GE (index->size(), 7u);
    EXPECT_EQ ((*index)[0], 5);    // name length of "first", little-endian
    EXPECT_EQ ((*index)[1], 0);
    EXPECT_EQ (std::string (index->begin() + 2, index->begin() + 7), "first");
}
