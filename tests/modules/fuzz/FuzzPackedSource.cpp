// Feeds arbitrary bytes to the asset-pack reader as a whole file.
#include "gantrix_packedassets/PackedAssetSource.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Fills the key with 0, 1, 2 and so on, so every run decrypts with the same key.
    gx::packedassets::AesKey key {};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t (i);

    const gx::packedassets::PackedAssetSource source ({ data, size }, key, true);
    // Each listed name is read both as bytes and as a named resource, and metadata.xml is asked
    // for even when the listing omits it.
    for (const auto& name : source.getNames())
    {
        (void) source.getBytes (name);
        int n = 0;
        (void) source.getNamedResource (name.c_str(), n);
    }
    (void) source.getBytes ("metadata.xml");
    return 0;
}
