#pragma once
// Strings tables as Foundation reads them: a UTF-16 file (its byte-order mark says which
// order; none means big-endian) holding entries `"key" = "value";`, where a key or value
// is a quoted string with backslash escapes (\n, \t, \r, \", \\, \UXXXX) or a bare word
// of letters, digits and "_.-$:/", an entry `"key";` maps the key to itself, and
// comments (/* ... */ and // to the end of the line) go anywhere between tokens.

#include <optional>
#include <string>

#include "host/foundation/PropertyList.h"

namespace host {

// The file's text as UTF-8; none when it cannot be read or has an odd byte count.
std::optional<std::string> stringWithContentsOfUTF16File(const std::string& path);
// The table of `text` (UTF-8), a later entry of a key replacing an earlier one; none
// when the text is not in the format.
std::optional<PropertyListDictionary> propertyListFromStringsFileFormat(const std::string& text);

}  // namespace host
