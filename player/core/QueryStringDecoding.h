#pragma once
// URL-encoded variables: name=value pairs separated by '&', decoded one unit at a time.
//
// A unit is a '+' (a blank, except in URI mode where it stays), an escape of '%' and two
// hexadecimal digits (the byte they give), a UTF-8 sequence copied whole (content of
// version 6 and later read as UTF-8: a lead byte and the continuation bytes that follow
// it, up to the length its lead byte gives) or any other byte as it is. Escapes that
// keep their three characters: an escaped NUL for version 9 and later or when asked,
// and in URI mode the escapes of '%', '&', '+' and '='. A '%' without two hexadecimal
// digits stays as text, and what follows it is decoded next.
//
// `decodeUrlUnit` never reads past the text and never writes more bytes than it consumes.
// Text read through the code page grows afterwards: each of its bytes above 0x7F becomes
// two bytes of UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace coreplayer {

// Decodes the unit at `position` onto `output`; the position after it.
size_t decodeUrlUnit(std::string_view text, size_t position, std::string& output, int32_t swfVersion,
                     bool useCodepage, bool keepNul, bool uriMode);

struct QueryVariables {
    // In the order of the text; the bytes are in the encoding `useCodepage` says.
    std::vector<std::pair<std::string, std::string>> pairs;
    // The text names a click tag: "clicktag" (any case), first found at the start or
    // right after ';' or '&'.
    bool namesClickTag = false;
    // The text is in the system code page: asked by the caller, by content of version 5
    // or earlier, or by the text ("useCodepage", one character, then "true", any case,
    // looked for unless the text is plain and holds no '%').
    bool useCodepage = false;
};

// The pairs of the text, up to a '#' with `stopAtHash`; a pair with an empty name is
// skipped and a name without '=' has an empty value.
QueryVariables decodeQueryVariables(std::string_view text, bool useCodepage, int32_t swfVersion,
                                    bool plainText, bool stopAtHash);

}  // namespace coreplayer
