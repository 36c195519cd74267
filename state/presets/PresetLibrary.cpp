/*
 * Builds the preset catalogue from two sources: the built-in banks registered with
 * `addEmbeddedBank`, and the files found by walking the store's user presets folder. `scan()`
 * lists every built-in preset first, in bank and insertion order, then calls `scanDir`, which
 * lists one folder's matching files before recursing into its sub-folders, each group naturally
 * sorted. One counter shared across the recursion caps the user presets, and warnings about depth
 * or count go to `onWarning` when it is set. A built-in id is matched back by rebuilding each
 * preset's path with `embeddedPath`.
 */
#include "PresetLibrary.h"

#include "FolderUtils.h"

#include <algorithm>

namespace keldane
{

PresetLibrary::PresetLibrary (const PresetStore& storeToUse)
    : store (storeToUse)
{
}

void PresetLibrary::addEmbeddedBank (const juce::String& title, std::vector<EmbeddedPreset> presets, EmptyBank whenEmpty)
{
    // Banks keep their add order; several may share a title, and `sections()` merges those.
    bankList.push_back ({ title, std::move (presets), whenEmpty == EmptyBank::show });
}

juce::String PresetLibrary::embeddedPath (const juce::String& title, const EmbeddedPreset& preset)
{
    auto section = title;
    // Example: title "Factory", folder "Bass", name "Sub" gives "Factory/Bass/Sub"; with no folder
    // it gives "Factory/Sub".
    if (preset.folder.isNotEmpty())
        section << "/" << preset.folder;
    return section + "/" + preset.name;
}

std::optional<EmbeddedPreset> PresetLibrary::findEmbedded (const PresetId& id) const
{
    if (id.isUser())
        return std::nullopt;

    // Linear search; the first bank and preset whose rebuilt path matches wins, so a repeated path
    // resolves to the earlier one.
    for (const auto& bank : bankList)
        for (const auto& preset : bank.presets)
            if (embeddedPath (bank.title, preset) == id.path)
                return preset;

    return std::nullopt;
}

std::vector<PresetInfo> PresetLibrary::scan() const
{
    std::vector<PresetInfo> out;

    for (const auto& bank : bankList)
    {
        for (const auto& preset : bank.presets)
        {
            PresetInfo info;
            info.kind = PresetId::factory;
            info.path = embeddedPath (bank.title, preset);
            info.name = preset.name;
            info.section = preset.folder.isNotEmpty() ? bank.title + "/" + preset.folder : bank.title;
            out.push_back (std::move (info));
        }
    }

    // `count` is passed by reference through every recursive `scanDir`, so the cap covers the
    // whole user tree, not each folder.
    int count = 0;
    scanDir (store.userPresetsDir(), {}, 0, count, out);
    return out;
}

void PresetLibrary::scanDir (const juce::File& folder, const juce::String& prefix, int depth, int& count,
                             std::vector<PresetInfo>& out) const
{
    // Depth 0 is the user folder itself, so folders up to `kMaxFolderDepth` levels below it are
    // read.
    if (depth > kMaxFolderDepth)
    {
        warn ("preset folder deeper than " + juce::String (kMaxFolderDepth) + " levels; skipped");
        return;
    }

    const auto& ext = store.extension();

    // Every file is listed and matched here, so "X.ZORPRESET" counts as a preset too.
    juce::Array<juce::File> files;
    juce::Array<juce::File> subFolders;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        if (entry.isDirectory())
            subFolders.add (file);
        else if (file.getFileName().endsWithIgnoreCase (ext) && file.getFileName().length() > ext.length())
            files.add (file);
    }

    sortNaturally (files);
    for (const auto& file : files)
    {
        // The post-increment tests the count of files already listed: with a cap of 10000, files 1
        // to 10000 are listed and the 10001st warns and leaves this folder.
        if (count++ >= kMaxUserPresets)
        {
            warn ("more than " + juce::String (kMaxUserPresets) + " presets; list truncated");
            return;
        }

        const auto stem = file.getFileName().dropLastCharacters (ext.length());
        PresetInfo info;
        info.kind = PresetId::user;
        // Example: stem "Lead" under prefix "Synth/Pads" gets path "Synth/Pads/Lead" and section
        // "Synth/Pads"; at the top level the section is empty.
        info.path = prefix.isEmpty() ? stem : prefix + "/" + stem;
        info.name = PresetStore::toDisplayName (stem, true);
        info.section = prefix;
        info.file = file;
        out.push_back (std::move (info));
    }

    sortNaturally (subFolders);
    for (const auto& sub : subFolders)
    {
        const auto name = sub.getFileName();
        scanDir (sub, prefix.isEmpty() ? name : prefix + "/" + name, depth + 1, count, out);
    }
}

std::vector<PresetLibrary::Section> PresetLibrary::sections() const
{
    std::vector<Section> out;

    for (const auto& bank : bankList)
    {
        const bool bankEmpty = bank.presets.empty();
        // A bank whose title already has a section only updates its empty flag, which stays true
        // only while every bank of that title is empty. An empty bank without `listWhenEmpty` adds
        // no section, so a later non-empty bank of that title creates it.
        auto existing = std::find_if (out.begin(), out.end(), [&] (const Section& s) { return s.title == bank.title; });

        if (existing != out.end())
            existing->empty = existing->empty && bankEmpty;
        else if (! bankEmpty || bank.listWhenEmpty)
            out.push_back ({ bank.title, bankEmpty });
    }

    return out;
}

void PresetLibrary::sortNaturally (juce::Array<juce::File>& files)
{
    // `stable_sort` keeps the directory's order for names that compare equal.
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName(), false) < 0;
    });
}

void PresetLibrary::warn (const juce::String& message) const
{
    if (onWarning)
        onWarning (message);
}

} // namespace keldane
