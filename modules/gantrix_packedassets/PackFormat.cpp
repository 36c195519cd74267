/*
 * Writes an asset pack: a header, then an enciphered index, then all entry data concatenated and
 * enciphered. Each entry's bytes are enciphered with its position in the list as nonce, and its
 * CRC-32 is taken over the plain bytes. The index is enciphered under fmt::kIndexNonce. Any count
 * or length too large for its field makes pack return an empty vector.
 */
#include "PackFormat.h"

#include "Crc32.h"

#include <limits>

namespace gx::packedassets
{
namespace fmt
{
// The fmt writers store every integer little-endian.
void writeU16 (std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back (uint8_t (v));
    out.push_back (uint8_t (v >> 8));
}

void writeU32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (uint8_t (v >> (8 * i)));
}

void writeU64 (std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back (uint8_t (v >> (8 * i)));
}
} // namespace fmt

std::vector<uint8_t> pack (const std::vector<InputEntry>& entries, const AesKey& key)
{
    if (entries.size() > std::numeric_limits<uint32_t>::max())
        return {};

    std::vector<uint8_t> data;
    std::vector<fmt::EntryMeta> metas;
    metas.reserve (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        if (e.name.size() > std::numeric_limits<uint16_t>::max())
            return {};

        fmt::EntryMeta meta;
        meta.name = e.name;
        // The offset is relative to the start of the data section, which follows the index.
        meta.offset = data.size();
        meta.size = e.data.size();
        meta.rawSize = e.data.size();
        meta.crc32 = crc32 (e.data);

        data.insert (data.end(), e.data.begin(), e.data.end());
        // Each entry starts a fresh keystream at block number 0, so it can be deciphered on its
        // own.
        aesCtrXcrypt (key, uint64_t (i), std::span<uint8_t> (data.data() + meta.offset, e.data.size()));
        metas.push_back (std::move (meta));
    }

    std::vector<uint8_t> index;
    for (const auto& m : metas)
    {
        // Index record: u16 name length, the name bytes, u64 offset, size and rawSize, then the
        // u32 CRC.
        fmt::writeU16 (index, uint16_t (m.name.size()));
        index.insert (index.end(), m.name.begin(), m.name.end());
        fmt::writeU64 (index, m.offset);
        fmt::writeU64 (index, m.size);
        fmt::writeU64 (index, m.rawSize);
        fmt::writeU32 (index, m.crc32);
    }

    if (index.size() > std::numeric_limits<uint32_t>::max())
        return {};

    aesCtrXcrypt (key, fmt::kIndexNonce, index);

    std::vector<uint8_t> file;
    file.reserve (fmt::kHeaderSize + index.size() + data.size());
    for (const char c : fmt::kMagic)
        file.push_back (uint8_t (c));
    // After the magic come the version, a zero word, the entry count and the index length in
    // bytes.
    fmt::writeU32 (file, fmt::kVersion);
    fmt::writeU32 (file, 0);
    fmt::writeU32 (file, uint32_t (metas.size()));
    fmt::writeU32 (file, uint32_t (index.size()));
    file.insert (file.end(), index.begin(), index.end());
    file.insert (file.end(), data.begin(), data.end());
    return file;
}
} // namespace gx::packedassets
