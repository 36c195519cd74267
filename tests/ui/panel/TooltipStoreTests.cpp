// The CSV reader, the key/language table and the shipped "strings.csv".

#include "ui/panel/TooltipStore.h"

#include <gtest/gtest.h>

using keldane::detail::parseCsv;
using keldane::detail::StringTable;
using Rows = std::vector<std::vector<std::string>>;

// Each case pairs input text with the rows parseCsv must return; the case name is streamed on
// failure so a failing case identifies itself.
TEST (Csv, ParsesTheCasesThatMatter)
{
    struct Case
    {
        const char* what;
        std::string text;
        Rows rows;
    };
    // Cases worth knowing: a quote mid-cell switches to quoted mode and keeps what came before it,
    // so ab"c,d"e reads as abc,de; an unclosed quote swallows the rest, line breaks included; a
    // blank line yields one row with one empty cell, while empty text yields no rows at all.
    const Case cases[] = {
        { "plain LF", "a,b\nc,d\n", { { "a", "b" }, { "c", "d" } } },
        { "CRLF reads like LF", "a,b\r\nc,d\r\n", { { "a", "b" }, { "c", "d" } } },
        { "lone CR reads like LF", "a,b\rc,d", { { "a", "b" }, { "c", "d" } } },
        { "byte-order mark skipped", "\xEF\xBB\xBF" "a,b\n", { { "a", "b" } } },
        { "quoted comma and line break", "k,\"x, y\nz\"\n", { { "k", "x, y\nz" } } },
        { "doubled quote", "k,\"say \"\"hi\"\"\"\n", { { "k", "say \"hi\"" } } },
        { "quote mid-cell enters quotes, keeps what came before", "k,ab\"c,d\"e\n", { { "k", "abc,de" } } },
        { "unclosed quote runs to the end", "k,\"x\ny", { { "k", "x\ny" } } },
        { "blank line is one empty cell", "a\n\nb\n", { { "a" }, { "" }, { "b" } } },
        { "no final line break", "a,b", { { "a", "b" } } },
        { "trailing comma is an empty cell", "a,\n", { { "a", "" } } },
        { "multi-byte UTF-8 passes through", "k,\xC3\xA9t\xC3\xA9\n", { { "k", "\xC3\xA9t\xC3\xA9" } } },
        { "empty text", "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseCsv (c.text), c.rows) << c.what;
}

TEST (Csv, TrimsOnlyTabsLineBreaksAndSpaces)
{
    // Only space, tab, CR and LF are stripped, from both ends, and inner spaces stay.
    EXPECT_EQ (keldane::detail::trim (" \t\r\n x y \n\t"), "x y");
    // Vertical tab and form feed count as content, so this text comes back unchanged.
    EXPECT_EQ (keldane::detail::trim ("\v x \f"), "\v x \f");
    // All-space input trims to nothing.
    EXPECT_EQ (keldane::detail::trim ("   "), "");
}

TEST (StringTable, RecordsEachProblemAndKeepsTheUsableRows)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> errors;
        size_t entries;
    };
    // Problems are collected as strings in errors, not thrown: empty text, a header with no
    // language column, or one whose second cell is empty all leave no entries; duplicate ids keep
    // the first row; a row with only a key is stored but reported as empty en; rows with a blank
    // or whitespace key are dropped with no error.
    const Case cases[] = {
        { "empty text", "", { "empty file" }, 0 },
        { "only the id header", "id\n", { "no text columns" }, 0 },
        { "empty second header cell", "id,,de\nk,a,b\n", { "no text columns" }, 0 },
        { "duplicate id: the first row wins", "id,en\ndrive,first\ndrive,second\n", { "duplicate id: drive" }, 1 },
        { "key-only row is stored with an error", "id,en\nlonely\n", { "empty en: lonely" }, 1 },
        { "rows with an empty key are skipped silently", "id,en\n,text\n  ,more\n", {}, 0 },
    };
    for (const auto& c : cases)
    {
        const auto table = StringTable::fromCsv (c.text);
        EXPECT_EQ (table.errors, c.errors) << c.what;
        EXPECT_EQ (table.entries.size(), c.entries) << c.what;
    }

    // The duplicate id keeps the text of its first row.
    EXPECT_EQ (StringTable::fromCsv ("id,en\ndrive,first\ndrive,second\n").get ("drive", "en"), "first");
}

TEST (StringTable, HeaderNamesLanguagesTrimmedAndLowerCased)
{
    // Header cells are trimmed and lower-cased, so " EN " becomes en; the text under the empty
    // fourth header cell and the cell past the header are both dropped, and the second de column
    // overwrites the first.
    const auto table = StringTable::fromCsv ("ID , EN ,De,,de\n k , hello ,hallo,ignored,servus,beyond the header\n");
    EXPECT_TRUE (table.errors.empty());
    ASSERT_EQ (table.entries.count ("k"), 1u) << "keys are trimmed";
    const auto& texts = table.entries.at ("k");
    EXPECT_EQ (texts.at ("en"), "hello");
    // Unlike duplicate ids, where the first row wins, a repeated language column lets the later
    // one win.
    EXPECT_EQ (texts.at ("de"), "servus") << "the later column of one code wins";
    EXPECT_EQ (texts.size(), 2u) << "no text under an empty header cell or beyond the header";
}

TEST (StringTable, LookupsRecordOnlyAbsentKeys)
{
    const auto table = StringTable::fromCsv ("id,en,de\ndrive,Drive text,\n");
    EXPECT_EQ (table.get ("drive", "de"), "");
    EXPECT_EQ (table.get ("drive", "fr"), "");
    // get returns empty for a known key lacking the language, by an empty cell or an absent
    // column, without recording it as missing.
    EXPECT_TRUE (table.missing.empty()) << "a known key without that language is not missing";
    EXPECT_EQ (table.get ("gain", "en"), "");
    EXPECT_EQ (table.get ("gain", "en"), "");
    // The absent key is recorded once despite two lookups, since missing is a set.
    EXPECT_EQ (table.missing, (std::set<std::string> { "gain" }));
}

TEST (TooltipStore, ShippedTableHas22KeysAndOneError)
{
    zor::TooltipStore store;
    const auto csv = zor::TooltipStore::builtInCsv();
    // The built-in CSV's header fixes the column order en, de, fr, sv.
    ASSERT_TRUE (csv.startsWith ("id,en,de,fr,sv\n"));
    store.loadFromCsv (csv);

    EXPECT_EQ (store.table().entries.size(), 22u);
    // The one expected error: settings.windowSize has no English text, which is why its
    // description below is empty.
    EXPECT_EQ (store.table().errors, (std::vector<std::string> { "empty en: settings.windowSize" }));

    EXPECT_EQ (store.description ("meter", "en"), "Current signal volume, post \"Drive\"");
    EXPECT_EQ (store.description ("modeRec", "en"), "The original Orvan process, for a smooth, high-end sheen");
    EXPECT_EQ (store.description ("settings.windowSize", "en"), "");
    // The German lookup for drive returns the English text.
    EXPECT_EQ (store.description ("drive", "de"), "Adjust how loud you hit the processing chain") << "English fallback";
    EXPECT_EQ (store.description ("nope", "en"), "");
    // description records unknown keys in the table's missing set, as get does.
    EXPECT_EQ (store.table().missing.count ("nope"), 1u);

    const juce::StringArray keys { "inOut", "modeRec", "modeMod", "drive", "mix", "output", "undo", "redo", "slotA", "slotB", "copyToB",
                                   "copyToA", "meter", "settings", "preset", "settings.lowLatencyMode", "settings.fullQualityExports",
                                   "settings.audio", "presetMissing", "settings.windowSize", "settings.makeDefault",
                                   "settings.resetDefaults" };
    // Every shipped key is checked by name, so a renamed or dropped row is reported on its own
    // line.
    for (const auto& k : keys)
        EXPECT_EQ (store.table().entries.count (k.toStdString()), 1u) << k;

    // A second load replaces everything, the missing-key set included.
    store.loadFromCsv ("id,en\nx,y\n");
    // A second load leaves only the new table's single key and clears the missing set.
    EXPECT_EQ (store.table().entries.size(), 1u);
    EXPECT_TRUE (store.table().missing.empty());
    // The component property that carries a tooltip key is named Tooltip.
    EXPECT_EQ (zor::TooltipStore::nodeProperty().toString(), "Tooltip");
}
