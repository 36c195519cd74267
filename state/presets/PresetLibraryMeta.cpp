// "library.xml": the favourites and the user's default preset, shared by every instance.

#include "PresetManager.h"

#include "AtomicFileWrite.h"
#include "BoundedFileRead.h"
#include "FolderUtils.h"
#include "KeepUnreadableFile.h"
#include "xml/UntrustedXml.h"

namespace keldane
{
namespace
{

const juce::Identifier libraryType ("KELDANE_LIBRARY");
const juce::Identifier favType ("FAV");
const juce::Identifier idProp ("id");
const juce::Identifier defaultProp ("default");

// A metadata file beyond this size is treated like a malformed one.
constexpr std::int64_t maxLibraryBytes = 8 * 1024 * 1024;
// Nesting limit passed to the XML parser together with the byte limit.
constexpr int maxLibraryDepth = 32;

juce::ValueTree readLibraryTree (const juce::File& file)
{
    const auto read = BoundedFileRead::of (file, maxLibraryBytes);
    // Any read status other than ok gives an invalid tree, as does XML the parser rejects.
    if (read.status != BoundedFileRead::ok)
        return {};

    if (auto xml = parseUntrustedXml (read.bytes.getData(), read.bytes.getSize(),
                                      { .maxBytes = static_cast<std::size_t> (maxLibraryBytes), .maxDepth = maxLibraryDepth }))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

} // namespace

juce::File PresetManager::libraryFile() const
{
    return folders::child (store.productDir(), "library.xml");
}

void PresetManager::reloadLibraryMetaIfChanged()
{
    const auto file = libraryFile();
    const auto stamp = FileStamp::of (file);
    // The file stamp is the cache key: a match with the last recorded stamp keeps `libraryMeta` as
    // it is, and until a stamp is recorded the file is always read.
    if (libraryMetaStamp.has_value() && *libraryMetaStamp == stamp)
        return;

    libraryMetaStamp = stamp;
    // Reset to an empty library before reading, so a missing or broken file leaves no stale
    // favourites behind.
    libraryMeta = juce::ValueTree (libraryType);

    // Whatever the root type, a readable tree is the metadata (and is written back as it is).
    // Anything else reads as empty, and the next save keeps the file aside first (an empty file
    // holds nothing to keep).
    libraryMetaUnreadable = stamp.size != 0 && file.existsAsFile();
    if (auto tree = readLibraryTree (file); tree.isValid())
    {
        libraryMeta = tree;
        libraryMetaUnreadable = false;
    }
}

juce::Result PresetManager::updateLibraryMeta (const std::function<void (juce::ValueTree&)>& edit)
{
    // Reloading first means the edit applies to the file's latest content, so entries written by
    // another instance are not overwritten with an old copy.
    reloadLibraryMetaIfChanged();
    if (edit)
        edit (libraryMeta);

    const auto file = libraryFile();
    // The result of creating the folder is not checked; a missing folder shows up as the write's
    // failure below.
    file.getParentDirectory().createDirectory();

    const auto result = writeLibraryMeta (file);
    // The stamp is taken after writing, so the next reload treats this instance's own file as
    // unchanged and skips parsing it. `changed()` runs whether or not the write succeeded.
    libraryMetaStamp = FileStamp::of (file);
    changed();
    return result;
}

juce::Result PresetManager::writeLibraryMeta (const juce::File& file)
{
    const auto failed = [&] (const juce::String& reason) {
        return juce::Result::fail ("Couldn't write " + file.getFullPathName() + ": " + reason);
    };

    // The favourites and default of a file this instance could not read are kept before they are replaced.
    if (libraryMetaUnreadable)
    {
        // If keeping the unreadable file fails, nothing is written and the flag stays set, so the
        // next save tries again.
        if (const auto why = keepUnreadableBeforeSave (file, onDiagnostic); why.isNotEmpty())
            return failed (why);
        libraryMetaUnreadable = false;
    }

    const auto xml = libraryMeta.createXml();
    if (xml == nullptr)
        return failed ("the library could not be converted");

    const auto text = xml->toString(); // the framework's default format: CRLF line ends
    if (const auto saved = AtomicFileWrite::replace (file, text.toRawUTF8(), text.getNumBytesAsUTF8()); saved.failed())
        return failed (saved.reason);
    return juce::Result::ok();
}

PresetId PresetManager::defaultId()
{
    reloadLibraryMetaIfChanged();
    // A missing default property reads as an empty string, which is passed to
    // `PresetId::fromString`.
    return PresetId::fromString (libraryMeta.getProperty (defaultProp).toString());
}

std::vector<PresetId> PresetManager::favouriteIds()
{
    reloadLibraryMetaIfChanged();
    std::vector<PresetId> ids;
    for (const auto& child : libraryMeta)
    {
        // Only FAV children count here, and ids that parse as empty are dropped; `isFavourite`
        // below matches any child carrying an id property.
        if (! child.hasType (favType))
            continue;
        const auto id = PresetId::fromString (child.getProperty (idProp).toString());
        if (! id.isEmpty())
            ids.push_back (id);
    }
    return ids;
}

bool PresetManager::isFavourite (const PresetId& id)
{
    reloadLibraryMetaIfChanged();
    const auto text = id.toString();
    for (const auto& child : libraryMeta)
        if (child.hasProperty (idProp) && child.getProperty (idProp).toString() == text)
            return true;
    return false;
}

juce::Result PresetManager::setFavourite (const PresetId& id, bool on)
{
    const auto text = id.toString();
    // Removal takes only the first matching child, and adding is skipped when a match exists, so
    // repeated calls make no duplicates. The file is rewritten even when nothing changed.
    return updateLibraryMeta ([&] (juce::ValueTree& meta) {
        juce::ValueTree found;
        for (const auto& child : meta)
            if (child.hasProperty (idProp) && child.getProperty (idProp).toString() == text)
            {
                found = child;
                break;
            }

        if (on && ! found.isValid())
            meta.appendChild (juce::ValueTree (favType, { { idProp, text } }), nullptr);
        else if (! on && found.isValid())
            meta.removeChild (found, nullptr);
    });
}

juce::Result PresetManager::setAsDefault()
{
    const auto record = current();
    // Only a user or factory preset can become the default; any other origin fails without
    // touching the file.
    if (record.origin != userPreset && record.origin != factoryPreset)
        return juce::Result::fail ("Save the preset first");

    const auto text = record.id.toString();
    return updateLibraryMeta ([&] (juce::ValueTree& meta) { meta.setProperty (defaultProp, text, nullptr); });
}

} // namespace keldane
