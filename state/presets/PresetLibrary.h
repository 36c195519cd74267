#pragma once

#include "PresetStore.h"

#include <functional>
#include <optional>
#include <vector>

namespace keldane
{

/** The catalogue of every preset the product can load: the built-in banks, in the order they
    were added, then the user's preset files under "User Presets" in natural, case-insensitive
    order, folder by folder. Nothing is cached: every scan() reads the folder again.

        library.addEmbeddedBank ("Factory Presets", zor_factory::factoryPresets(), keldane::EmptyBank::hide);
        for (const auto& info : library.scan())
            menu.add (info.section, info.name, info.id());

    Message thread only. */
class PresetLibrary
{
public:
    static constexpr int kMaxFolderDepth = 8;     ///< user folders read below "User Presets"
    static constexpr int kMaxUserPresets = 10000; ///< user files listed per scan

    struct Bank
    {
        juce::String title;
        std::vector<EmbeddedPreset> presets;
        bool listWhenEmpty = false;
    };

    struct Section
    {
        juce::String title;
        bool empty = false;
    };

    /** Receives the scan's warnings (folder too deep, too many files). */
    std::function<void (const juce::String&)> onWarning;

    explicit PresetLibrary (const PresetStore& storeToUse);

    void addEmbeddedBank (const juce::String& title, std::vector<EmbeddedPreset> presets, EmptyBank whenEmpty);

    /** The built-in preset whose path equals the id's path exactly; nothing for a user id. */
    std::optional<EmbeddedPreset> findEmbedded (const PresetId& id) const;

    /** Every preset: built-in banks first, then the user folder. */
    std::vector<PresetInfo> scan() const;

    /** Appends the user presets of one folder and its sub-folders. */
    void scanDir (const juce::File& folder, const juce::String& prefix, int depth, int& count,
                  std::vector<PresetInfo>& out) const;

    /** Menu sections of the built-in banks (banks of one title merged). */
    std::vector<Section> sections() const;

    /** Sorts by file name in natural order, ignoring letter case ("Take 2" before "Take 10"). */
    static void sortNaturally (juce::Array<juce::File>& files);

    /** The built-in path of a preset of a bank: title (+ "/" + folder) + "/" + name. */
    static juce::String embeddedPath (const juce::String& title, const EmbeddedPreset& preset);

    const std::vector<Bank>& banks() const noexcept { return bankList; }

private:
    void warn (const juce::String& message) const;

    const PresetStore& store;
    std::vector<Bank> bankList;
};

} // namespace keldane
