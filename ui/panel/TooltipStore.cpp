/*
 * Wraps a StringTable of help texts, converting between juce::String and UTF-8 std::string and
 * falling back to English.
 */
#include "ui/panel/TooltipStore.h"

#include "BinaryData.h"

namespace zor
{
void TooltipStore::loadFromCsv (const juce::String& csv)
{
    strings = keldane::detail::StringTable::fromCsv (csv.toStdString());
}

juce::String TooltipStore::description (const juce::String& key, const juce::String& language) const
{
    const auto k = key.toStdString();
    auto text = strings.get (k, language.toStdString());
    // An empty result, whether from an absent key, language or text, is retried in English. An
    // absent key is then recorded twice, which the set keeps once.
    if (text.empty() && language != "en")
        text = strings.get (k, "en");
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

const juce::Identifier& TooltipStore::nodeProperty()
{
    static const juce::Identifier id ("Tooltip");
    return id;
}

juce::String TooltipStore::builtInCsv()
{
    return juce::String::createStringFromData (BinaryData::strings_csv, BinaryData::strings_csvSize);
}
} // namespace zor
