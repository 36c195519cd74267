/*
 * Turns a preset file into a checked payload and a payload back into a preset file. read() caps
 * the file size, parse() detects XML or the binary value-tree form from the leading bytes, and
 * validate() checks the root type, the "product" attribute and the payload child, in that order.
 * write() builds the text with documentText() and hands it to AtomicFileWrite, then turns the step
 * that failed into a message. The folder getters only compute paths from the spec and create
 * nothing.
 */
#include "PresetStore.h"

#include "AppDataDir.h"
#include "AtomicFileWrite.h"
#include "BoundedFileRead.h"
#include "BoundedTreeReader.h"
#include "FolderUtils.h"
#include "xml/UntrustedXml.h"

#include <cstring>

namespace keldane
{
namespace
{

// Root element type of every preset document: validate() requires it and documentText() writes it.
// The binary magic below spells the same name, so both forms share one root.
const juce::Identifier rootType ("KELDANE_PRESET");
const juce::Identifier metaType ("META");
const juce::Identifier formatVersionId ("formatVersion");
const juce::Identifier productId ("product");
const juce::Identifier pluginVersionId ("pluginVersion");

// The binary form is only taken for a stream whose root type is the preset root.
constexpr char binaryMagic[] = "KELDANE_PRESET"; // followed by its zero terminator

// The six ASCII whitespace bytes; parse() skips them before looking for the '<' that marks XML.
bool isXmlSpace (std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace

PresetStore::PresetStore (PresetSpec specToUse)
    : presetSpec (std::move (specToUse))
{
}

juce::File PresetStore::productDir() const
{
    // With no override folder and the built-in vendor name, the path comes from
    // appDataDir::userProductDir. In every other case it is base/vendor/product, and the vendor
    // level is left out when vendor is empty. Example: dataDir "/tmp/x", vendor "Acme", product
    // "P" gives "/tmp/x/Acme/P".
    if (presetSpec.dataDir == juce::File() && presetSpec.vendor == "Keldane")
        return appDataDir::userProductDir (presetSpec.product);

    auto base = presetSpec.dataDir != juce::File() ? presetSpec.dataDir : appDataDir::userBaseDir();
    if (presetSpec.vendor.isNotEmpty())
        base = folders::child (base, presetSpec.vendor);
    return folders::child (base, presetSpec.product);
}

juce::File PresetStore::userPresetsDir() const
{
    return folders::child (productDir(), "User Presets");
}

juce::Identifier PresetStore::payloadType() const
{
    // Example: shortName "ZOR" gives the child type "ZOR_PRESET", which validate() looks for under
    // the root.
    return juce::Identifier (presetSpec.shortName + "_PRESET");
}

//==============================================================================
PresetReadResult PresetStore::read (const juce::File& file) const
{
    PresetReadResult result;
    // Every failure of the bounded read except tooLarge is reported as missing, including an
    // unreadable file.
    result.code = PresetReadResult::missing;

    const auto read = BoundedFileRead::of (file, maxBytes());
    if (read.status == BoundedFileRead::tooLarge)
        result.code = PresetReadResult::tooLarge;
    if (read.status != BoundedFileRead::ok)
        return result;

    // An invalid tree from parse() fails validate()'s first check, so unparsable bytes become
    // notAPreset.
    return validate (parse (read.bytes.getData(), read.bytes.getSize()));
}

juce::ValueTree PresetStore::parse (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);

    // A UTF-8 byte-order mark is recognised by its first byte alone.
    std::size_t start = (size >= 3 && bytes[0] == 0xEF) ? 3 : 0;

    std::size_t i = start;
    while (i < size && isXmlSpace (bytes[i]))
        ++i;

    // The XML form is chosen when the first non-space byte after the optional mark is '<'.
    // Everything else goes to the binary check, whose root name starts with a letter.
    if (i < size && bytes[i] == '<')
    {
        // XML, decoded from after the byte-order mark.
        XmlLimits limits;
        // 16 × 8 MiB = 128 MiB. This is a fixed parser ceiling, separate from spec.maxBytes;
        // read() has already capped the file at maxBytes().
        limits.maxBytes = static_cast<std::size_t> (kDefaultMaxBytes) * 16;
        limits.maxDepth = kMaxDepth;
        if (auto xml = parseUntrustedXml (bytes + start, size - start, limits))
            return juce::ValueTree::fromXml (*xml);
        return {};
    }

    // The binary value-tree form, taken only with the preset root type at its very start.
    if (size < sizeof (binaryMagic) || std::memcmp (bytes, binaryMagic, sizeof (binaryMagic)) != 0)
        return {};

    TreeReadLimits limits;
    limits.maxDepth = kMaxDepth;
    limits.maxBytes = static_cast<std::size_t> (kDefaultMaxBytes) * 16;
    return readTreeBounded (bytes, size, limits);
}

PresetReadResult PresetStore::validate (const juce::ValueTree& tree) const
{
    PresetReadResult result;
    result.code = PresetReadResult::notAPreset;

    // Checked first, so a tree of any other root type is notAPreset even when it carries a
    // matching product or payload.
    if (! tree.isValid() || ! tree.hasType (rootType))
        return result;

    const auto product = tree.getProperty (productId).toString();
    // A document with no "product" attribute, or an empty one, is taken as this product's own.
    // Only a different non-empty value gives otherProduct.
    if (product.isNotEmpty() && product != presetSpec.shortName)
    {
        result.code = PresetReadResult::otherProduct;
        return result;
    }

    const auto payload = tree.getChildWithName (payloadType());
    // A root without this store's payload child (shortName + "_PRESET") is notAPreset, even when
    // its product matches.
    if (! payload.isValid())
        return result;

    result.code = PresetReadResult::ok;
    result.meta = tree.getChildWithName (metaType);
    result.pluginVersion = tree.getProperty (pluginVersionId).toString();
    // A deep copy, so the caller can edit the payload without touching the parsed tree.
    result.payload = payload.createCopy();
    return result;
}

//==============================================================================
juce::String PresetStore::documentText (const juce::ValueTree& payload, const juce::ValueTree& extra) const
{
    juce::ValueTree root (rootType);
    // formatVersion is always written as 1, and validate() does not read it.
    root.setProperty (formatVersionId, 1, nullptr);
    root.setProperty (productId, presetSpec.shortName, nullptr);
    if (presetSpec.version.isNotEmpty())
        root.setProperty (pluginVersionId, presetSpec.version, nullptr);
    // extra goes in before the payload. validate() finds children by type, so reading does not
    // depend on this order.
    if (extra.isValid())
        root.appendChild (extra.createCopy(), nullptr);
    if (payload.isValid())
        root.appendChild (payload.createCopy(), nullptr);

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    // LF line ends and wrapping at 60 columns, so the same tree always gives the same text on
    // every platform.
    format.lineWrapLength = 60;

    if (auto xml = root.createXml())
        return xml->toString (format);
    return {};
}

juce::Result PresetStore::write (const juce::File& file, const juce::ValueTree& payload, const juce::ValueTree& extra) const
{
    const auto text = documentText (payload, extra);
    const auto saved = AtomicFileWrite::replace (file, text.toRawUTF8(), text.getNumBytesAsUTF8());

    // The replace step falls through to the final return, which also covers any step value not
    // listed here.
    switch (saved.failedStep)
    {
        case AtomicFileWrite::Step::none:
            return juce::Result::ok();
        case AtomicFileWrite::Step::create:
            return juce::Result::fail ("Couldn't create a file in " + file.getParentDirectory().getFullPathName() + ": " + saved.reason);
        case AtomicFileWrite::Step::write:
            return juce::Result::fail ("Couldn't write " + file.getFileName() + ": " + saved.reason);
        case AtomicFileWrite::Step::replace:
            break;
    }
    return juce::Result::fail ("Couldn't replace " + file.getFileName() + ": " + saved.reason);
}

} // namespace keldane
