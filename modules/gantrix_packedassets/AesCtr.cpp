/*
 * Implements AES-256 block encryption with a table-driven round function, and counter mode built
 * on top of it. The S-box and a combined round table are computed at compile time. The constructor
 * expands the key into 60 round words, and encryptBlock runs 14 rounds over four big-endian state
 * words. The counter-mode functions encipher successive counter blocks and XOR the result onto the
 * data, so the same call both enciphers and deciphers.
 */
#include "AesCtr.h"

#include <algorithm>
#include <cstring>

namespace gx::packedassets
{
namespace
{
constexpr uint8_t xtime (uint8_t x) noexcept
{
    // Multiplies by 2 in GF(2^8): shifts left and, when the top bit falls out, reduces by the AES
    // polynomial, whose low byte is 0x1b.
    return static_cast<uint8_t> ((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication: for each set bit of b it XORs in the current multiple of a, then
// doubles a. For example, gfMul(s, 3) gives s ^ xtime(s).
constexpr uint8_t gfMul (uint8_t a, uint8_t b) noexcept
{
    uint8_t r = 0;
    while (b != 0)
    {
        if (b & 1)
            r ^= a;
        a = xtime (a);
        b >>= 1;
    }
    return r;
}

/** The S-box: the multiplicative inverse in GF(2^8) (through powers of the generator 3)
    followed by the affine map. */
constexpr std::array<uint8_t, 256> makeSbox() noexcept
{
    std::array<uint8_t, 256> power {}, logarithm {};
    uint8_t p = 1;
    // After this loop power[i] holds 3^i and logarithm inverts it. 3 generates all 255 nonzero
    // elements, so every nonzero byte gets exactly one logarithm.
    for (int i = 0; i < 255; ++i)
    {
        power[(size_t) i] = p;
        logarithm[p] = static_cast<uint8_t> (i);
        p = static_cast<uint8_t> (p ^ xtime (p));   // p × 3
    }

    auto rotl = [] (uint8_t v, int n) { return static_cast<uint8_t> ((v << n) | (v >> (8 - n))); };
    std::array<uint8_t, 256> s {};
    for (int x = 0; x < 256; ++x)
    {
        // The inverse of 3^k is 3^(255-k), and the % 255 maps k = 0 (x = 1) back to power[0] = 1.
        // Zero has no inverse and is mapped to 0.
        const uint8_t inv = x == 0 ? 0 : power[(size_t) ((255 - logarithm[(size_t) x]) % 255)];
        // With inv = 0 every rotation is 0, so s[0] = 0x63.
        s[(size_t) x] = static_cast<uint8_t> (inv ^ rotl (inv, 1) ^ rotl (inv, 2) ^ rotl (inv, 3) ^ rotl (inv, 4) ^ 0x63);
    }
    return s;
}

constexpr auto kSbox = makeSbox();

/** Round table: column (2s, s, s, 3s) packed big-endian; the other three are byte rotations. */
constexpr std::array<uint32_t, 256> makeTe0() noexcept
{
    std::array<uint32_t, 256> t {};
    for (int i = 0; i < 256; ++i)
    {
        const uint8_t s = kSbox[(size_t) i];
        // Each entry merges SubBytes with one MixColumns column of multipliers 2, 1, 1, 3.
        t[(size_t) i] = (uint32_t (gfMul (s, 2)) << 24) | (uint32_t (s) << 16) | (uint32_t (s) << 8) | uint32_t (gfMul (s, 3));
    }
    return t;
}

constexpr auto kTe0 = makeTe0();

constexpr uint32_t rotr8 (uint32_t v, int n) noexcept { return (v >> n) | (v << (32 - n)); }

inline uint32_t loadBe32 (const uint8_t* p) noexcept
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

inline void storeBe32 (uint8_t* p, uint32_t v) noexcept
{
    p[0] = uint8_t (v >> 24);
    p[1] = uint8_t (v >> 16);
    p[2] = uint8_t (v >> 8);
    p[3] = uint8_t (v);
}

inline uint32_t subWord (uint32_t w) noexcept
{
    return (uint32_t (kSbox[w >> 24]) << 24) | (uint32_t (kSbox[(w >> 16) & 0xff]) << 16)
         | (uint32_t (kSbox[(w >> 8) & 0xff]) << 8) | uint32_t (kSbox[w & 0xff]);
}
} // namespace

Aes256::Aes256 (const AesKey& key) noexcept
{
    for (int i = 0; i < 8; ++i)
        roundKeys[(size_t) i] = loadBe32 (key.data() + 4 * i);

    uint8_t rcon = 1;
    // 60 words make 15 round keys of four words each: the initial key addition plus 14 rounds.
    for (size_t i = 8; i < 60; ++i)
    {
        uint32_t t = roundKeys[i - 1];
        // Every eighth word is rotated, substituted and mixed with rcon, which doubles in GF(2^8)
        // each time (1, 2, 4, ...). The i % 8 == 4 branch adds one more plain SubWord.
        if (i % 8 == 0)
        {
            t = subWord ((t << 8) | (t >> 24)) ^ (uint32_t (rcon) << 24);
            rcon = xtime (rcon);
        }
        else if (i % 8 == 4)
        {
            t = subWord (t);
        }
        roundKeys[i] = roundKeys[i - 8] ^ t;
    }
}

void Aes256::encryptBlock (const uint8_t in[16], uint8_t out[16]) const noexcept
{
    const uint32_t* rk = roundKeys.data();
    uint32_t s0 = loadBe32 (in) ^ rk[0];
    uint32_t s1 = loadBe32 (in + 4) ^ rk[1];
    uint32_t s2 = loadBe32 (in + 8) ^ rk[2];
    uint32_t s3 = loadBe32 (in + 12) ^ rk[3];

    auto te = [] (uint32_t a, uint32_t b, uint32_t c, uint32_t d) noexcept
    {
        // a's entry is used as stored, while b, c and d are rotated right by 8, 16 and 24 bits to
        // give the other three columns. The callers pass the state words in a shifted order, which
        // carries out ShiftRows.
        return kTe0[a >> 24] ^ rotr8 (kTe0[(b >> 16) & 0xff], 8) ^ rotr8 (kTe0[(c >> 8) & 0xff], 16) ^ rotr8 (kTe0[d & 0xff], 24);
    };

    for (int round = 1; round < 14; ++round)
    {
        rk += 4;
        const uint32_t t0 = te (s0, s1, s2, s3) ^ rk[0];
        const uint32_t t1 = te (s1, s2, s3, s0) ^ rk[1];
        const uint32_t t2 = te (s2, s3, s0, s1) ^ rk[2];
        const uint32_t t3 = te (s3, s0, s1, s2) ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }

    // The 14th round has no MixColumns, so it uses the plain S-box instead of kTe0.
    rk += 4;
    auto last = [] (uint32_t a, uint32_t b, uint32_t c, uint32_t d) noexcept
    {
        return (uint32_t (kSbox[a >> 24]) << 24) | (uint32_t (kSbox[(b >> 16) & 0xff]) << 16)
             | (uint32_t (kSbox[(c >> 8) & 0xff]) << 8) | uint32_t (kSbox[d & 0xff]);
    };
    storeBe32 (out, last (s0, s1, s2, s3) ^ rk[0]);
    storeBe32 (out + 4, last (s1, s2, s3, s0) ^ rk[1]);
    storeBe32 (out + 8, last (s2, s3, s0, s1) ^ rk[2]);
    storeBe32 (out + 12, last (s3, s0, s1, s2) ^ rk[3]);
}

std::array<uint8_t, 16> initialCounterBlock (uint64_t nonce) noexcept
{
    std::array<uint8_t, 16> block {};
    // Only bytes 0..7 are written; bytes 8..15 stay zero and hold the block number.
    for (int i = 0; i < 8; ++i)
        block[(size_t) i] = uint8_t (nonce >> (8 * i));
    return block;
}

void aesCtrXcrypt (const AesKey& key, uint64_t nonce, std::span<uint8_t> data) noexcept
{
    aesCtrXcryptFromCounter (key, initialCounterBlock (nonce), data);
}

void aesCtrXcryptFromCounter (const AesKey& key, std::array<uint8_t, 16> counter, std::span<uint8_t> data) noexcept
{
    // Empty data returns before the key is expanded.
    if (data.empty())
        return;

    const Aes256 aes (key);
    uint8_t keystream[16];

    // A fresh keystream block is made for every 16 data bytes. For 20 bytes, the first block is
    // used whole and only 4 bytes of the second.
    for (size_t pos = 0; pos < data.size(); pos += 16)
    {
        aes.encryptBlock (counter.data(), keystream);
        const size_t n = std::min<size_t> (16, data.size() - pos);
        for (size_t i = 0; i < n; ++i)
            data[pos + i] ^= keystream[i];

        // The carry runs from byte 15 downward, so once the block number in bytes 8..15 wraps, it
        // carries into the nonce bytes.
        for (int i = 15; i >= 0; --i)           // 128-bit big-endian increment
            if (++counter[(size_t) i] != 0)
                break;
    }

    // Clears the last keystream block before returning.
    std::memset (keystream, 0, sizeof (keystream));
}
} // namespace gx::packedassets
