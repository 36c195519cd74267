#pragma once
// The asset pack file format ("assets.pak") and its writer.
//
// All integers little-endian, no padding:
//   header (20 bytes): "KDPK", u32 version = 1, u32 reserved = 0, u32 entryCount, u32 indexSize
//   index  (indexSize bytes, enciphered with nonce kIndexNonce): entryCount records of
//          u16 nameLength, name bytes, u64 offset, u64 size, u64 rawSize, u32 crc32
//   data   (to the end of the file): entry i enciphered with nonce i, at dataStart + offset
//
//   std::vector<gx::packedassets::InputEntry> entries { { "metadata.xml", bytes }, ... };
//   auto file = gx::packedassets::pack (entries, key);   // empty when the input cannot be stored

#include "AesCtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gx::packedassets
{
/** One named blob handed to the writer. */
struct InputEntry
{
    std::string name;
    std::vector<uint8_t> data;
};

namespace fmt
{
inline constexpr char kMagic[4] = { 'K', 'D', 'P', 'K' };
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 20;
inline constexpr size_t kRecordFixedSize = 30;        // record length without its name
inline constexpr uint64_t kIndexNonce = ~uint64_t (0);

/** The writer's record of one entry before it is serialised. */
struct EntryMeta
{
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t rawSize = 0;
    uint32_t crc32 = 0;
};

void writeU16 (std::vector<uint8_t>& out, uint16_t v);
void writeU32 (std::vector<uint8_t>& out, uint32_t v);
void writeU64 (std::vector<uint8_t>& out, uint64_t v);
} // namespace fmt

/** Builds a complete pack file. Returns an empty vector when the format cannot hold
    the input (a name over 65,535 bytes, more than 2^32 - 1 entries, or an index over
    2^32 - 1 bytes) rather than writing a pack that reads back differently. */
std::vector<uint8_t> pack (const std::vector<InputEntry>& entries, const AesKey& key);
} // namespace gx::packedassets
