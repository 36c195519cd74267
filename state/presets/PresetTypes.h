#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace keldane
{

/** What configures a preset manager and its store.

        keldane::PresetSpec spec;
        spec.vendor = "Keldane"; spec.product = "Zorelle Ririv"; spec.shortName = "ZOR";
        spec.extension = ".zorpreset"; spec.version = "1.0.0";
*/
struct PresetSpec
{
    juce::String vendor;          ///< maker folder name
    juce::String product;         ///< product folder name
    juce::String shortName;       ///< the file's "product" attribute; payload type is shortName + "_PRESET"
    juce::String extension;       ///< preset file extension, with its dot
    juce::File dataDir;           ///< base folder replacing the user's application-data folder; empty: default
    juce::String version;         ///< written as "pluginVersion"
    std::int64_t maxBytes = 0;    ///< largest preset file read; 0 or less: 8 MiB
};

/** Result of reading a preset file or a built-in preset document. */
struct PresetReadResult
{
    enum Code : int
    {
        ok = 0,
        missing = 1,      ///< file missing or unreadable, or built-in preset not found
        tooLarge = 2,     ///< file larger than the limit
        notAPreset = 3,   ///< unparsable, wrong root, no payload, or payload refused
        otherProduct = 4  ///< "product" attribute names another product
    };

    int code = missing;
    juce::ValueTree payload; ///< deep copy of the payload element, or invalid
    juce::ValueTree meta;    ///< the "META" child, or invalid
    juce::String pluginVersion;

    /** The user-facing text of a read code; codes outside 1 to 4 read as "not a valid preset". */
    static juce::String textFor (int code);
};

/** One built-in preset. The text is a complete preset document that is NOT zero-terminated:
    always read exactly `length` bytes. */
struct EmbeddedPreset
{
    juce::String folder; ///< folder inside the bank; empty at the bank's top level
    juce::String name;   ///< display name
    const char* text = nullptr;
    int length = 0;
};

/** Whether a built-in bank without presets still gets a menu section. */
enum class EmptyBank : int
{
    hide = 0,
    show = 1
};

/** Identity of a preset: kind 0 a built-in ("factory:") preset, anything else a user ("user:")
    preset; the path is the built-in path ("Factory Presets/Instrument/Snare Sheen") or the path
    under "User Presets" without extension ("Vocals/Lead Shine"). An empty path names no preset.

        auto id = keldane::PresetId::fromString ("user:Vocals/Lead Shine");
        id.toString(); // "user:Vocals/Lead Shine"
*/
struct PresetId
{
    static constexpr std::int32_t factory = 0;
    static constexpr std::int32_t user = 1;

    std::int32_t kind = factory;
    juce::String path;

    bool isUser() const noexcept { return kind != factory; }
    bool isEmpty() const noexcept { return path.isEmpty(); }

    juce::String toString() const { return (kind == factory ? "factory:" : "user:") + path; }

    /** "factory:..." is kind 0, "user:..." kind 1; anything else a user id with an empty path. */
    static PresetId fromString (const juce::String& text);

    bool operator== (const PresetId& other) const { return kind == other.kind && path == other.path; }
    bool operator!= (const PresetId& other) const { return ! operator== (other); }
};

/** One listed preset; kind and path form its PresetId. */
struct PresetInfo
{
    std::int32_t kind = PresetId::factory;
    juce::String path;
    juce::String name;
    juce::String section; ///< bank title (+ "/" + folder), or the user folder path ("" at the top)
    juce::File file;      ///< the preset file; empty for built-in presets

    PresetId id() const { return { kind, path }; }
};

} // namespace keldane
