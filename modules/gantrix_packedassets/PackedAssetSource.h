#pragma once
// A read-only view of one asset pack. The source parses the header and the index
// once, in its constructor, and deciphers an entry only when it is asked for.
// Every offset, size and count in the file is checked against the bytes that are
// really there: a truncated, oversized or corrupted pack gives a source that is
// not valid and answers every lookup with nothing.
//
//   gx::packedassets::PackedAssetSource source (bytes, key, /*verifyCrc*/ true);
//   if (auto xml = source.getBytes ("metadata.xml"))
//       use (*xml);
//
// The bytes must outlive the source (createSourceFromFile keeps its mapping alive).

#include "AesCtr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gx::packedassets
{
class PackedAssetSource
{
public:
    /** The reader's record of one entry. */
    struct Entry
    {
        uint64_t index = 0;     // position of the record in the index: the entry's nonce
        uint64_t offset = 0;    // relative to the start of the data region
        uint64_t size = 0;
        uint64_t rawSize = 0;
        uint32_t crc32 = 0;
    };

    PackedAssetSource (std::span<const uint8_t> bytes, const AesKey& key, bool verifyCrc);
    ~PackedAssetSource();

    PackedAssetSource (const PackedAssetSource&) = delete;
    PackedAssetSource& operator= (const PackedAssetSource&) = delete;

    /** True when the header and every record parsed and at least one entry exists. */
    bool isValid() const noexcept { return valid; }

    /** The deciphered bytes of one entry, or nothing when it is not available
        (unknown name, invalid pack, or a CRC mismatch with CRC checks on).
        Safe to call from several threads at once. */
    std::optional<std::vector<uint8_t>> getBytes (std::string_view name) const;

    /** The accessor shape of a generated resource table. Sets size to 0 first; returns
        null when the entry is not available. The pointer stays valid until the next
        call for the same name or the source's destruction. One thread at a time. */
    const char* getNamedResource (const char* name, int& size) const;

    /** Number of distinct names served. */
    size_t getNumEntries() const noexcept { return entries.size(); }

    /** The names served, in no particular order. */
    std::vector<std::string> getNames() const;

    /** The record of a name, or nothing. */
    std::optional<Entry> findEntry (std::string_view name) const;

private:
    void parse();

    struct StringHash
    {
        using is_transparent = void;
        size_t operator() (std::string_view s) const noexcept { return std::hash<std::string_view> {}(s); }
    };

    std::span<const uint8_t> bytes;
    AesKey key;
    bool valid = false;
    bool verifyCrc = false;
    uint64_t dataStart = 0;
    std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> entries;
    mutable std::unordered_map<std::string, std::vector<uint8_t>> resourceCache;
};
} // namespace gx::packedassets
