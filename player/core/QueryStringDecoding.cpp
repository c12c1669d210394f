/*
 * Splits URL-encoded text into names and values, undoing plus signs and percent escapes.
 * decodeQueryVariables first settles whether the text is in the code page, then calls
 * decodeUrlUnit repeatedly up to the next delimiter, and converts finished strings to UTF-8 if it
 * is. Delimiters are looked for in the text before decoding, so a=b%26c gives the single value
 * b&c. No state is kept between calls.
 */
#include "player/core/QueryStringDecoding.h"

#include <cctype>

#include "base/text/ByteString.h"
#include "base/text/TextEncoding.h"

namespace coreplayer {

namespace {

constexpr int32_t kFirstUtf8Version = 6;
constexpr int32_t kFirstVersionKeepingNul = 9;

char lowerQueryAscii(char c) {
    // The cast matters because tolower is undefined for negative values other than EOF, and a
    // plain char may be negative.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The first position at or after `from` where `word` (lower case) stands in any case.
size_t findIgnoringCase(std::string_view text, std::string_view word, size_t from) {
    for (size_t at = from; at + word.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < word.size() && lowerQueryAscii(text[at + i]) == word[i]) ++i;
        if (i == word.size()) return at;
    }
    return std::string_view::npos;
}

bool asksForCodePage(std::string_view text) {
    constexpr std::string_view kWord = "usecodepage", kTrue = "true";
    for (size_t at = findIgnoringCase(text, kWord, 0); at != std::string_view::npos;
         at = findIgnoringCase(text, kWord, at + 1)) {
        // The one character after the word is skipped whatever it is: in usecodepage=true the word
        // ends at 11 and the value starts at 12. The size test that follows keeps substr from
        // throwing when the word ends the text.
        const size_t valueAt = at + kWord.size() + 1;
        if (valueAt <= text.size() && findIgnoringCase(text.substr(valueAt, kTrue.size()), kTrue, 0) == 0)
            return true;
    }
    return false;
}

bool namesClickTag(std::string_view text) {
    const size_t at = findIgnoringCase(text, "clicktag", 0);
    return at != std::string_view::npos && (at == 0 || text[at - 1] == ';' || text[at - 1] == '&');
}

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The escapes that URI mode leaves as they are: '%', '&', '+' and '='.
bool uriModeKeeps(int byte) {
    return byte == 0x25 || byte == 0x26 || byte == 0x2B || byte == 0x3D;
}

// Through the system code page (Latin-1 here) every byte above 0x7F becomes its UTF-8
// form.
std::string fromCodePage(const std::string& bytes) {
    std::string utf8;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
        } else {
            // Bytes from 0x80 up become two: 0xE9 gives 0xC3 from its top two bits and 0xA9 from
            // its lower six.
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

// Appends one decoded unit and returns the position after it, which is past `position` on every
// path, so the callers' loops advance. `position` must lie inside the text.
size_t decodeUrlUnit(std::string_view text, size_t position, std::string& output, int32_t swfVersion,
                     bool useCodepage, bool keepNul, bool uriMode) {
    const char c = text[position];
    if (swfVersion >= kFirstUtf8Version && !useCodepage) {
        const size_t length = size_t(Zunder::utf8SequenceLength(static_cast<uint8_t>(c)));
        if (length > 1) {
            // A multi-byte character is copied whole and not interpreted. One that is cut short
            // ends at the first byte that is not a continuation, or at the end of the text.
            size_t end = position + 1;
            while (end < text.size() && end - position < length && isContinuation(text[end])) ++end;
            output.append(text.substr(position, end - position));
            return end;
        }
    }
    if (c == '+') {
        output += uriMode ? '+' : ' ';
        return position + 1;
    }
    uint8_t byte = 0;
    // %41 becomes A and moves three places on. A malformed or cut-off escape such as %4 falls
    // through, and its percent sign is copied as an ordinary character.
    if (c == '%' && position + 2 < text.size() &&
        Zunder::decodeHexPair(text[position + 1], text[position + 2], &byte) == 2) {
        // From version 9 on, or with keepNul, %00 stays as those three characters, so no NUL byte
        // enters the output from it.
        const bool keptEscaped = (byte == 0 && (swfVersion >= kFirstVersionKeepingNul || keepNul)) ||
                                 (uriMode && uriModeKeeps(byte));
        if (keptEscaped) {
            output.append(text.substr(position, 3));
        } else {
            output += static_cast<char>(byte);
        }
        return position + 3;
    }
    output += c;
    return position + 1;
}

QueryVariables decodeQueryVariables(std::string_view text, bool useCodepage, int32_t swfVersion,
                                    bool plainText, bool stopAtHash) {
    QueryVariables variables;
    variables.namesClickTag = namesClickTag(text);
    // Versions below 6 use the code page regardless. Later ones use it if the caller or the text
    // asks, but plain text without a percent sign is not searched for such a request.
    variables.useCodepage =
        useCodepage || swfVersion < kFirstUtf8Version ||
        (!(plainText && text.find('%') == std::string_view::npos) && asksForCodePage(text));
    const bool codePage = variables.useCodepage;
    auto endsName = [&](char c) { return c == '=' || c == '&' || (stopAtHash && c == '#'); };
    auto endsValue = [&](char c) { return c == '&' || (stopAtHash && c == '#'); };

    // Empty names are dropped along with their values, while a name without an equals sign gets an
    // empty value: a=1&&b yields a with 1 and b with nothing.
    for (size_t at = 0; at < text.size();) {
        if (stopAtHash && text[at] == '#') break;
        std::string name, value;
        while (at < text.size() && !endsName(text[at]))
            at = decodeUrlUnit(text, at, name, swfVersion, codePage, false, false);
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && !endsValue(text[at]))
                at = decodeUrlUnit(text, at, value, swfVersion, codePage, false, false);
        }
        if (!name.empty())
            variables.pairs.emplace_back(codePage ? fromCodePage(name) : name,
                                         codePage ? fromCodePage(value) : value);
        if (at < text.size() && text[at] == '&') ++at;
    }
    return variables;
}

}  // namespace coreplayer
