#pragma once
// AES-256 in counter mode, the cipher of the asset pack.
//
//   std::array<uint8_t, 32> key = ...;
//   gx::packedassets::aesCtrXcrypt(key, nonce, bytes);   // enciphers or deciphers in place
//
// Counter block: bytes 0..7 hold the nonce (u64 little-endian), bytes 8..15 the
// block number (u64 big-endian, 0 for the first 16 bytes of a stream). After
// every block the whole 16-byte block is incremented as one 128-bit big-endian
// number. A final partial block uses only the keystream bytes it needs.
//
// This is a portable implementation: a plug-in must not depend on a system
// crypto library that can clash with the host's.

#include <array>
#include <cstdint>
#include <span>

namespace gx::packedassets
{
using AesKey = std::array<uint8_t, 32>;

/** Expanded AES-256 encryption key (the only direction counter mode needs). */
class Aes256
{
public:
    explicit Aes256 (const AesKey& key) noexcept;

    /** Enciphers one 16-byte block. */
    void encryptBlock (const uint8_t in[16], uint8_t out[16]) const noexcept;

private:
    std::array<uint32_t, 60> roundKeys {};
};

/** XORs the counter-mode keystream that starts at counterBlock onto data. */
void aesCtrXcryptFromCounter (const AesKey& key, std::array<uint8_t, 16> counterBlock, std::span<uint8_t> data) noexcept;

/** XORs the counter-mode keystream for (key, nonce) onto data. Empty data does nothing. */
void aesCtrXcrypt (const AesKey& key, uint64_t nonce, std::span<uint8_t> data) noexcept;

/** The first counter block of a stream: nonce little-endian, block number 0. */
std::array<uint8_t, 16> initialCounterBlock (uint64_t nonce) noexcept;
} // namespace gx::packedassets
