#pragma once
// A small key/language text table read from CSV: the first column is the key,
// the header row names the language of every further column.
//
//   auto table = keldane::detail::StringTable::fromCsv ("id,en\ndrive,Adjust the drive\n");
//   table.get ("drive", "en");   // "Adjust the drive"
//   table.errors;                // problems met while reading, in order
//
// Reading never fails: an empty text, a header without a text column, duplicate
// keys and rows without a text in the first language are recorded in `errors`.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace keldane::detail
{
/** Rows of cells. Quoted cells may hold commas, line breaks and doubled quotes; CR,
    CRLF and LF end a row outside quotes; a leading UTF-8 byte-order mark is skipped. */
std::vector<std::vector<std::string>> parseCsv (const std::string& text);

/** Without leading and trailing tab, LF, CR and space. */
std::string trim (std::string s);

struct StringTable
{
    /** key → language code → text; keys compare byte by byte. */
    std::map<std::string, std::map<std::string, std::string>> entries;
    std::vector<std::string> errors;
    /** Every key a lookup asked for and the table did not have. */
    mutable std::set<std::string> missing;

    static StringTable fromCsv (const std::string& text);

    /** The text, or empty; an absent key is recorded in `missing`. */
    std::string get (const std::string& key, const std::string& language) const;
};
} // namespace keldane::detail
