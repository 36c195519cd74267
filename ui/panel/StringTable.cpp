/*
 * Turns CSV text into a key → language → text table. parseCsv splits the bytes into rows of cells
 * and trim strips blanks. fromCsv reads the first row as a lowercased language header, takes
 * column 1 as the primary language, and stores each later row as one key's texts, turning problems
 * into strings in errors. get looks a text up and records absent keys in the mutable missing set,
 * so a lookup on a const table still changes it.
 */
#include "ui/panel/StringTable.h"

namespace keldane::detail
{
std::vector<std::vector<std::string>> parseCsv (const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool inQuotes = false;

    auto endRow = [&]
    {
        row.push_back (std::move (cell));
        cell.clear();
        rows.push_back (std::move (row));
        row.clear();
    };

    size_t i = 0;
    const size_t n = text.size();
    if (n >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb && (unsigned char) text[2] == 0xbf)
        i = 3;

    for (; i < n; ++i)
    {
        const char c = text[i];
        if (inQuotes)
        {
            // Inside quotes a doubled quote adds one literal quote and skips the second, while a
            // single quote only leaves quoted mode. For example, the field "a""b" becomes a"b.
            if (c == '"')
            {
                if (i + 1 < n && text[i + 1] == '"')
                {
                    cell += '"';
                    ++i;
                }
                else
                {
                    inQuotes = false;
                }
            }
            else
            {
                cell += c;
            }
            continue;
        }

        switch (c)
        {
            case '\r':
                // A CR directly followed by LF is consumed as one break, so CRLF text gives no
                // empty rows between lines.
                if (i + 1 < n && text[i + 1] == '\n')
                    ++i;
                endRow();
                break;
            case '\n': endRow(); break;
            case '"': inQuotes = true; break;
            case ',':
                row.push_back (std::move (cell));
                cell.clear();
                break;
            default: cell += c; break;
        }
    }

    // A last row without a trailing break is still kept, while text that ends in a break adds no
    // empty row.
    if (! cell.empty() || ! row.empty())
        endRow();
    return rows;
}

std::string trim (std::string s)
{
    auto blank = [] (char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    size_t start = 0, end = s.size();
    while (start < end && blank (s[start]))
        ++start;
    while (end > start && blank (s[end - 1]))
        --end;
    return s.substr (start, end - start);
}

StringTable StringTable::fromCsv (const std::string& text)
{
    StringTable table;
    const auto rows = parseCsv (text);
    if (rows.empty())
    {
        table.errors.push_back ("empty file");
        return table;
    }

    auto header = rows.front();
    for (auto& cell : header)
    {
        // Header names are trimmed and ASCII-lowercased, so a column headed " EN" is looked up as
        // en.
        cell = trim (cell);
        for (auto& ch : cell)
            if (ch >= 'A' && ch <= 'Z')
                ch = (char) (ch - 'A' + 'a');
    }

    if (header.size() < 2 || header[1].empty())
    {
        table.errors.push_back ("no text columns");
        return table;
    }
    const auto& primary = header[1];

    // Rows with an empty key, blank lines included, are skipped. For a repeated key the first row
    // is kept and each later one only adds an error.
    for (size_t r = 1; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        if (row.empty())
            continue;
        const auto key = trim (row[0]);
        if (key.empty())
            continue;
        if (table.entries.count (key) != 0)
        {
            table.errors.push_back ("duplicate id: " + key);
            continue;
        }

        std::map<std::string, std::string> texts;
        // Cells past the header's width and columns with an empty header name are dropped; a short
        // row simply has fewer languages.
        for (size_t c = 1; c < row.size() && c < header.size(); ++c)
            if (! header[c].empty())
                texts[header[c]] = trim (row[c]);

        // A row without its primary-language text is still stored and only reported.
        if (auto it = texts.find (primary); it == texts.end() || it->second.empty())
            table.errors.push_back ("empty " + primary + ": " + key);

        table.entries.emplace (key, std::move (texts));
    }
    return table;
}

std::string StringTable::get (const std::string& key, const std::string& language) const
{
    const auto entry = entries.find (key);
    if (entry == entries.end())
    {
        // Only an absent key is recorded; a present key that lacks the language returns empty
        // without a note.
        missing.insert (key);
        return {};
    }
    const auto text = entry->second.find (language);
    return text != entry->second.end() ? text->second : std::string();
}
} // namespace keldane::detail
