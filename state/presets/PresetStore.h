#pragma once

#include "PresetTypes.h"

namespace keldane
{

/** The user preset files of one product: where they live, how a preset name becomes a file
    name and back, how a preset document is read, checked and written, and the one-time upkeep
    of the "User Presets" folder.

        keldane::PresetStore store (spec);
        auto result = store.read (store.fileForPath ("Vocals/Lead Shine"));
        if (result.code == keldane::PresetReadResult::ok)
            state.loadPresetTree (result.payload);

    Preset files come from outside: reading is bounded in size and nesting, and a crafted file
    gives code 3 quickly (the State checks the parameter values when it applies a payload).
    Every path derived from a preset path goes through fileForPath, which keeps it inside
    "User Presets". Message thread only; the store caches nothing. */
class PresetStore
{
public:
    /** Characters other file systems refuse, each with the look-alike used in file names. */
    struct LookAlike
    {
        juce::juce_wchar character;
        juce::juce_wchar lookAlike;
    };
    static const LookAlike kLookAlikes[9];

    /** Deepest element nesting accepted in a preset document. */
    static constexpr int kMaxDepth = 32;
    static constexpr std::int64_t kDefaultMaxBytes = 8 * 1024 * 1024;

    explicit PresetStore (PresetSpec specToUse);

    const PresetSpec& spec() const noexcept { return presetSpec; }
    const juce::String& extension() const noexcept { return presetSpec.extension; }

    //==============================================================================
    /** The product folder (created by nobody here; its users create it when they write). */
    juce::File productDir() const;
    /** productDir() + "User Presets". */
    juce::File userPresetsDir() const;

    //==============================================================================
    /** Reads and validates a preset file. */
    PresetReadResult read (const juce::File& file) const;
    /** Sniffs XML or the binary value-tree form; an invalid tree when nothing parses. */
    static juce::ValueTree parse (const void* data, std::size_t size);
    /** Checks a parsed tree: root, product and payload. */
    PresetReadResult validate (const juce::ValueTree& tree) const;
    /** shortName + "_PRESET". */
    juce::Identifier payloadType() const;
    /** Writes a preset document through a temporary file that replaces the target in one step;
        on failure the target is as it was and the message gives the system's reason. */
    juce::Result write (const juce::File& file, const juce::ValueTree& payload, const juce::ValueTree& extra) const;
    /** The document text write() stores (declaration, empty line, elements, LF line ends). */
    juce::String documentText (const juce::ValueTree& payload, const juce::ValueTree& extra) const;

    //==============================================================================
    // Names and paths

    /** Checks a preset name for saving or renaming into folder. */
    juce::Result checkName (const juce::String& name, const juce::String& folder) const;
    /** The file a name in a user folder maps to. */
    juce::File fileForName (const juce::String& name, const juce::String& folder) const;
    /** The file of a preset path, always inside "User Presets": empty, "." and ".." components
        are dropped; no components left gives "Preset" + extension. */
    juce::File fileForPath (const juce::String& path) const;
    /** The preset path of a file inside "User Presets" ("" for any other file). */
    juce::String pathForFile (const juce::File& file) const;

    static juce::String cleanName (const juce::String& text);
    static juce::String toFileName (const juce::String& text);
    static juce::String portableName (const juce::String& text, bool pathMode);
    static juce::String toDisplayName (const juce::String& text, bool pathMode);
    static juce::String sanitizeName (const juce::String& text);
    static bool isReservedName (const juce::String& text);

    /** Decodes UTF-8 strictly: malformed sequences become U+FFFD, surrogates pass through. */
    static juce::Array<juce::juce_wchar> decodeUtf8 (const juce::String& text);
    static juce::Array<juce::juce_wchar> decodeUtf8 (const char* bytes, std::size_t size);

    //==============================================================================
    // Folder upkeep (run once by the preset manager's constructor)

    /** Adopts an older "Presets" folder of the product folder as "User Presets". */
    void adoptLegacyUserDir() const;
    /** Gives files and folders in "User Presets" their portable names. */
    void repairFileNames() const;
    void repairFileNamesIn (const juce::File& folder, int depth) const;
    /** Merges older presets into target; clashes keep both files (" (older)"). */
    static void mergeLegacyPresets (const juce::File& source, const juce::File& target);
    /** "name (older).ext", then "name (older) 2.ext", ...: the first that does not exist. */
    static juce::File olderCopyName (const juce::File& file);

    /** The largest preset file read or imported. */
    std::int64_t maxBytes() const noexcept
    {
        return presetSpec.maxBytes > 0 ? presetSpec.maxBytes : kDefaultMaxBytes;
    }

private:

    PresetSpec presetSpec;
};

} // namespace keldane
