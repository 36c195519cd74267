/*
 * Reads an asset pack from a borrowed span. The constructor checks the header, deciphers a copy of
 * the index and fills a map from name to record. Each later lookup copies one entry's bytes out
 * and deciphers them with that entry's record position as nonce. Any parse failure leaves the
 * source invalid, and findEntry, getNames and getBytes then report nothing. getNamedResource keeps
 * each result in a per-name cache so its pointer outlives the call.
 */
#include "PackedAssetSource.h"

#include "Crc32.h"
#include "PackFormat.h"

#include <cstring>
#include <limits>

namespace gx::packedassets
{
namespace
{
uint16_t readU16 (const uint8_t* p) noexcept { return uint16_t (p[0] | (p[1] << 8)); }

uint32_t readU32 (const uint8_t* p) noexcept
{
    return uint32_t (p[0]) | (uint32_t (p[1]) << 8) | (uint32_t (p[2]) << 16) | (uint32_t (p[3]) << 24);
}

uint64_t readU64 (const uint8_t* p) noexcept
{
    // Bytes are folded from the last to the first, so p[0] ends lowest: 01 00 00 00 00 00 00 00
    // reads as 1.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

PackedAssetSource::PackedAssetSource (std::span<const uint8_t> b, const AesKey& k, bool verify)
    : bytes (b), key (k), verifyCrc (verify)
{
    parse();
}

PackedAssetSource::~PackedAssetSource()
{
    // Wipes this object's copy of the key so it does not stay in freed memory.
    std::memset (key.data(), 0, key.size());
}

void PackedAssetSource::parse()
{
    // Cleared first so that every early return below leaves the source invalid.
    valid = false;
    if (bytes.size() < fmt::kHeaderSize)
        return;

    const uint8_t* h = bytes.data();
    if (std::memcmp (h, fmt::kMagic, 4) != 0 || readU32 (h + 4) != fmt::kVersion)
        return;

    const uint32_t entryCount = readU32 (h + 12);
    // Held as 64 bits so the sum below cannot wrap: it is at most 20 + 2^32 - 1.
    const uint64_t indexSize = readU32 (h + 16);
    if (fmt::kHeaderSize + indexSize > bytes.size())
        return;

    dataStart = fmt::kHeaderSize + indexSize;
    const uint64_t dataLength = bytes.size() - dataStart;

    // The span is const, so the index is deciphered in a copy.
    std::vector<uint8_t> index (h + fmt::kHeaderSize, h + dataStart);
    aesCtrXcrypt (key, fmt::kIndexNonce, index);

    // Every record takes at least kRecordFixedSize bytes, so the loop ends after at
    // most indexSize / 30 records whatever entryCount claims.
    size_t p = 0;
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        if (index.size() - p < 2)
            return;
        const size_t n = readU16 (index.data() + p);
        // After the length field the record needs n name bytes plus 28 fixed bytes: with n = 5 it
        // needs 33 more bytes.
        if (index.size() - p - 2 < n + (fmt::kRecordFixedSize - 2))
            return;

        const uint8_t* r = index.data() + p + 2;
        std::string name (reinterpret_cast<const char*> (r), n);
        Entry e;
        e.index = i;
        e.offset = readU64 (r + n);
        e.size = readU64 (r + n + 8);
        e.rawSize = readU64 (r + n + 16);
        e.crc32 = readU32 (r + n + 24);
        p += fmt::kRecordFixedSize + n;

        // Written as a subtraction so a huge offset plus size cannot wrap past the test.
        if (e.offset > dataLength || e.size > dataLength - e.offset)
            return;

        entries.try_emplace (std::move (name), e);    // the first record of a name wins
    }

    valid = ! entries.empty();
}

std::optional<PackedAssetSource::Entry> PackedAssetSource::findEntry (std::string_view name) const
{
    if (! valid)
        return std::nullopt;
    const auto it = entries.find (name);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> PackedAssetSource::getNames() const
{
    std::vector<std::string> names;
    if (valid)
        for (const auto& [name, e] : entries)
            names.push_back (name);
    return names;
}

std::optional<std::vector<uint8_t>> PackedAssetSource::getBytes (std::string_view name) const
{
    const auto e = findEntry (name);
    if (! e)
        return std::nullopt;

    const uint64_t dataLength = bytes.size() - dataStart;
    if (e->offset > dataLength || e->size > dataLength - e->offset)
        return std::nullopt;

    const uint8_t* first = bytes.data() + dataStart + e->offset;
    std::vector<uint8_t> out (first, first + e->size);
    // The nonce is the record's position, counting records whose duplicate name was dropped.
    aesCtrXcrypt (key, e->index, out);

    if (verifyCrc && crc32 (out) != e->crc32)
        return std::nullopt;
    return out;
}

const char* PackedAssetSource::getNamedResource (const char* name, int& size) const
{
    size = 0;
    if (name == nullptr)
        return nullptr;

    auto data = getBytes (name);
    if (! data || data->size() > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    // The cached copy keeps the returned pointer alive after this call; asking again for the same
    // name replaces it.
    auto& slot = resourceCache[name];
    slot = std::move (*data);
    size = (int) slot.size();
    return reinterpret_cast<const char*> (slot.data());
}
} // namespace gx::packedassets
