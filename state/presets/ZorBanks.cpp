/*
 * Builds the two built-in banks from generated row tables. Each row holds a folder, a name, and an
 * offset and length into one shared byte array. makeBank turns the stored names into display names
 * and points each preset at its slice of that array.
 */
#include "ZorBanks.h"

#include "PresetStore.h"

// Generated at build time from banks/factory_bank.tsv and banks/artist_bank.tsv.
#include "zor_factory_bank_data.inc"
#include "zor_artist_bank_data.inc"

namespace
{

template <typename Row>
std::vector<keldane::EmbeddedPreset> makeBank (const Row* rows, int count, const unsigned char* bytes)
{
    std::vector<keldane::EmbeddedPreset> bank;
    bank.reserve (static_cast<size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        keldane::EmbeddedPreset preset;
        preset.folder = keldane::PresetStore::toDisplayName (juce::String::fromUTF8 (rows[i].folder), false);
        preset.name = keldane::PresetStore::toDisplayName (juce::String::fromUTF8 (rows[i].name), false);
        // The pointer refers into the generated array and nothing is copied. The slice is not
        // zero-terminated, so readers must use length.
        preset.text = reinterpret_cast<const char*> (bytes) + rows[i].offset;
        preset.length = rows[i].length;
        bank.push_back (std::move (preset));
    }

    return bank;
}

} // namespace

std::vector<keldane::EmbeddedPreset> zor_factory::factoryPresets()
{
    return makeBank (kBankRows, kBankSize, kBankBytes);
}

std::vector<keldane::EmbeddedPreset> zor_artist::factoryPresets()
{
    return makeBank (kBankRows, kBankSize, kBankBytes);
}
