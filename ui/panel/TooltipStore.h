#pragma once
// Every help text of the interface, by key and language, from the built-in
// "strings.csv". The editor fills one store and hands it to the panel.
//
//   zor::TooltipStore store;
//   store.loadFromCsv (zor::TooltipStore::builtInCsv());
//   store.description ("drive", "en");   // "Adjust how loud you hit the processing chain"
//
// A language without a text falls back to English. Message thread only: a lookup
// records unknown keys in the table's `missing` set.

#include "ui/panel/StringTable.h"

#include <juce_core/juce_core.h>

namespace zor
{
class TooltipStore
{
public:
    void loadFromCsv (const juce::String& csv);
    juce::String description (const juce::String& key, const juce::String& language) const;

    /** The property under which a control records its tooltip key ("Tooltip"). */
    static const juce::Identifier& nodeProperty();

    /** The built-in "strings.csv", as text. */
    static juce::String builtInCsv();

    const keldane::detail::StringTable& table() const noexcept { return strings; }

private:
    keldane::detail::StringTable strings;
};
} // namespace zor
