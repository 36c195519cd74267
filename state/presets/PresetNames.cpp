// Preset names, file names and preset paths of keldane::PresetStore.

#include "PresetStore.h"

#include "FolderUtils.h"

namespace keldane
{

// Pairs each character that file names cannot hold with a look-alike. toFileName and portableName
// map forward, toDisplayName maps back, and each lookup stops at its first match.
const PresetStore::LookAlike PresetStore::kLookAlikes[9] = {
    { '/', 0x2215 },  // DIVISION SLASH
    { '\\', 0x29F5 }, // REVERSE SOLIDUS OPERATOR
    { ':', 0xA789 },  // MODIFIER LETTER COLON
    { '*', 0x2217 },  // ASTERISK OPERATOR
    { '?', 0xFF1F },  // FULLWIDTH QUESTION MARK
    { '"', 0x02BA },  // MODIFIER LETTER DOUBLE PRIME
    { '<', 0x02C2 },  // MODIFIER LETTER LEFT ARROWHEAD
    { '>', 0x02C3 },  // MODIFIER LETTER RIGHT ARROWHEAD
    { '|', 0x2223 },  // DIVIDES
};

namespace
{

constexpr juce::juce_wchar replacementChar = 0xFFFD;
constexpr juce::juce_wchar divisionSlash = 0x2215;

juce::String fromCodePoints (const juce::Array<juce::juce_wchar>& cps)
{
    juce::String out;
    // Up to four UTF-8 bytes per code point.
    out.preallocateBytes (static_cast<size_t> (cps.size()) * 4);
    for (auto c : cps)
        out += juce::String::charToString (c);
    return out;
}

bool isControl (juce::juce_wchar c)
{
    // The C0 controls below 0x20, and DEL with the C1 range 0x7F to 0x9F.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool hasControl (const juce::String& text)
{
    for (auto c : PresetStore::decodeUtf8 (text))
        if (isControl (c))
            return true;
    return false;
}

} // namespace

juce::Array<juce::juce_wchar> PresetStore::decodeUtf8 (const juce::String& text)
{
    return decodeUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Never fails: each bad sequence becomes U+FFFD, so callers always get one code point per decoded
// character.
juce::Array<juce::juce_wchar> PresetStore::decodeUtf8 (const char* raw, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (raw);

    juce::Array<juce::juce_wchar> out;
    out.ensureStorageAllocated (static_cast<int> (size));

    size_t i = 0;
    while (i < size)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            out.add (lead);
            ++i;
            continue;
        }

        int length = 0;
        juce::juce_wchar value = 0;
        juce::juce_wchar minimum = 0;
        // The lead byte's high bits give the length and payload bits, and the minimum rejects
        // overlong forms.
        if ((lead & 0xE0) == 0xC0)      { length = 2; value = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF0) == 0xF0) { length = 4; value = lead & 0x07; minimum = 0x10000; }
        else
        {
            out.add (replacementChar); // stray continuation byte
            ++i;
            continue;
        }

        // Take the continuation bytes that follow, up to the sequence length.
        int taken = 1;
        while (taken < length && i + static_cast<size_t> (taken) < size && (bytes[i + static_cast<size_t> (taken)] & 0xC0) == 0x80)
        {
            // For example C3 A9 gives value 0x03, then (0x03 << 6) | 0x29 = 0xE9.
            value = (value << 6) | (bytes[i + static_cast<size_t> (taken)] & 0x3F);
            ++taken;
        }

        // A truncated sequence such as E2 41 stops at taken 1 and leaves the 'A' to be decoded
        // next. An overlong C0 80 gives 0, which is below 0x80.
        if (taken < length || value < minimum || value >= 0x110000)
            out.add (replacementChar);
        else
            out.add (value);

        i += static_cast<size_t> (taken);
    }

    return out;
}

juce::String PresetStore::toFileName (const juce::String& text)
{
    return portableName (text, false);
}

juce::String PresetStore::portableName (const juce::String& text, bool pathMode)
{
    auto cps = decodeUtf8 (text);
    for (auto& c : cps)
    {
        // In path mode a colon becomes the division slash instead of its table look-alike.
        if (pathMode && c == ':')
        {
            c = divisionSlash;
            continue;
        }
        for (const auto& pair : kLookAlikes)
            if (c == pair.character)
            {
                c = pair.lookAlike;
                break;
            }
    }
    return fromCodePoints (cps);
}

juce::String PresetStore::toDisplayName (const juce::String& text, bool pathMode)
{
    auto cps = decodeUtf8 (text);
    for (auto& c : cps)
    {
        if (pathMode && c == ':')
        {
            // In path mode a colon turns back into a plain '/'.
            c = '/';
            continue;
        }
        for (const auto& pair : kLookAlikes)
            if (c == pair.lookAlike)
            {
                c = pair.character;
                break;
            }
    }
    return fromCodePoints (cps);
}

juce::String PresetStore::cleanName (const juce::String& text)
{
    // For example "  ..My Pad. " becomes "My Pad".
    auto s = text.trim();
    while (s.startsWithChar ('.'))
        s = s.substring (1).trimStart();
    while (s.endsWithChar ('.') || s.endsWithChar (' '))
        s = s.dropLastCharacters (1).trimEnd();
    return s;
}

bool PresetStore::isReservedName (const juce::String& text)
{
    // Only the part before the first dot counts, so "con.txt" is reserved, "COM1" is reserved and
    // "COM0" is not.
    const auto stem = text.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")))
    {
        const auto digit = stem[3];
        return digit >= '1' && digit <= '9';
    }
    return false;
}

juce::String PresetStore::sanitizeName (const juce::String& text)
{
    // Look-alikes are first turned back into plain characters and cleaned, so control characters
    // can be dropped from the real text.
    auto s = cleanName (toDisplayName (text, true));

    juce::Array<juce::juce_wchar> kept;
    for (auto c : decodeUtf8 (s))
        if (! isControl (c))
            kept.add (c);

    s = cleanName (fromCodePoints (kept));
    if (s.isEmpty())
        s = "Preset";
    // For example "Nul" becomes "Nul Preset".
    if (isReservedName (s))
        s << " Preset";
    return toFileName (s);
}

//==============================================================================
juce::Result PresetStore::checkName (const juce::String& name, const juce::String& folder) const
{
    const auto cleaned = cleanName (name);

    if (cleaned.isEmpty())
        return juce::Result::fail ("Type a name with at least one letter or number.");

    if (hasControl (cleaned))
        return juce::Result::fail ("Preset names can't contain control characters such as tabs or line breaks.");

    if (isReservedName (cleaned))
        return juce::Result::fail ("\"" + cleaned.upToFirstOccurrenceOf (".", false, false).trimEnd()
                                   + "\" is a name Windows keeps for itself. Choose another name.");

    // The limit applies to the file name in bytes, extension included.
    if (fileForName (cleaned, folder).getFileName().getNumBytesAsUTF8() >= 256)
        return juce::Result::fail ("That name is too long. Choose a shorter one.");

    return juce::Result::ok();
}

juce::File PresetStore::fileForName (const juce::String& name, const juce::String& folder) const
{
    auto fileName = toFileName (cleanName (name));
    if (fileName.isEmpty())
        fileName = "Preset";

    // Folder and name are joined with "/" so the result goes through fileForPath's filtering.
    return fileForPath (folder.isNotEmpty() ? folder + "/" + fileName : fileName);
}

juce::File PresetStore::fileForPath (const juce::String& path) const
{
    // The one place where a preset path becomes a file: only plain components survive, so
    // nothing a session, a preset id or "library.xml" holds can point outside "User Presets".
    juce::StringArray parts;
    // For example "../Pads/./Warm" keeps "Pads" and "Warm".
    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
        if (part.isNotEmpty() && part != "." && part != "..")
            parts.add (part);

    auto folder = userPresetsDir();
    if (parts.isEmpty())
        return folders::child (folder, "Preset" + presetSpec.extension);

    for (int i = 0; i < parts.size() - 1; ++i)
        folder = folders::child (folder, parts[i]);

    return folders::child (folder, parts[parts.size() - 1] + presetSpec.extension);
}

juce::String PresetStore::pathForFile (const juce::File& file) const
{
    const auto root = userPresetsDir();
    // A file outside the user folder gives an empty path.
    if (! file.isAChildOf (root))
        return {};

    auto path = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
    // The extension is removed without regard to letter case, so the path matches what fileForPath
    // adds back.
    if (path.endsWithIgnoreCase (presetSpec.extension))
        path = path.dropLastCharacters (presetSpec.extension.length());
    return path;
}

} // namespace keldane
