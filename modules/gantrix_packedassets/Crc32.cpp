/*
 * Computes the reflected CRC-32 one byte at a time, using a 256-entry table built at compile time.
 * Each entry is what eight shift-and-XOR steps leave for that byte value.
 */
#include "Crc32.h"

#include <array>

namespace gx::packedassets
{
namespace
{
constexpr std::array<uint32_t, 256> makeTable() noexcept
{
    std::array<uint32_t, 256> t {};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr auto kTable = makeTable();
} // namespace

uint32_t crc32 (std::span<const uint8_t> bytes) noexcept
{
    uint32_t c = 0xFFFFFFFFu;
    // Each byte is XORed into the low eight bits, which then index the table.
    for (const uint8_t b : bytes)
        c = kTable[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
} // namespace gx::packedassets
