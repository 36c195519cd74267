#pragma once
// CRC-32 as in IEEE 802.3 and zlib: reflected polynomial 0xEDB88320, initial
// value 0xFFFFFFFF, final complement. The CRC of no bytes is 0.

#include <cstdint>
#include <span>

namespace gx::packedassets
{
uint32_t crc32 (std::span<const uint8_t> bytes) noexcept;
}
