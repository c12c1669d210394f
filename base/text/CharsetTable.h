#pragma once
// The charset names the script API accepts for multi-byte reads and writes and reports
// as the system charset: the IANA names and aliases, matched ASCII case-insensitively,
// each with its Windows code page. The table is made once by the player's configuration
// and only read afterwards, from any thread. Its names are static and never freed.

namespace Zunder {

class CharsetTable {
public:
    // The code page of `name`, or -1.
    int codePageOf(const char* name) const;
    // The one name reported for `codePage` (of the names it has, the one the player has
    // always reported), or null.
    const char* nameOf(int codePage) const;
};

void createCharsetTable(CharsetTable** outTable);
void deleteCharsetTable(CharsetTable* table);
// -1 when the name is absent or there is no table.
int charsetToCodePage(const CharsetTable* table, const char* name);
// Null when no name has the code page or there is no table.
const char* codePageToCharset(const CharsetTable* table, int codePage);

}  // namespace Zunder
