// Variables a movie receives as text: the query of its URL and the host's variables of
// the root movie, name=value pairs separated by '&'.

#include <cctype>
#include <string>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

bool containsIgnoringCase(const std::string& text, const std::string& word, size_t from, size_t& at) {
    for (at = from; at + word.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < word.size() && std::tolower(static_cast<unsigned char>(text[at + i])) == word[i]) ++i;
        if (i == word.size()) return true;
    }
    return false;
}

// "useCodepage", one more character, then "true" (any case) asks for the system code
// page.
bool asksForCodePage(const std::string& text) {
    size_t at = 0;
    for (size_t from = 0; containsIgnoringCase(text, "usecodepage", from, at); from = at + 1) {
        size_t valueAt = at + 11 + 1;
        if (valueAt + 4 <= text.size()) {
            size_t found = 0;
            if (containsIgnoringCase(text.substr(valueAt, 4), "true", 0, found)) return true;
        }
    }
    return false;
}

// "clicktag" (any case) at the start or right after ';' or '&'.
bool namesClickTag(const std::string& text) {
    size_t at = 0;
    for (size_t from = 0; containsIgnoringCase(text, "clicktag", from, at); from = at + 1)
        if (at == 0 || text[at - 1] == ';' || text[at - 1] == '&') return true;
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// '%' and two hex digits give that byte, '+' a space; a '%' without two hex digits
// stands for itself. Through the system code page (Latin-1 here) every byte above 0x7F
// becomes its UTF-8 form.
std::string urlDecoded(const std::string& text, bool systemCodePage) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            bytes += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    if (!systemCodePage) return bytes;
    std::string utf8;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
        } else {
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

// Empty names are skipped and a name without '=' gets an empty value. The code-page
// request counts when the text holds '%' or the host does not ask for its code page.
void CorePlayer::decodeQueryVariables(ScriptPlayer* movie, const std::string& text, bool stopAtHash) {
    std::string pairs = stopAtHash ? text.substr(0, text.find('#')) : text;
    bool systemCodePage =
        (text.find('%') != std::string::npos || !hostUsesCodePage()) && asksForCodePage(text);
    if (namesClickTag(text)) clickTagReceived(text);
    for (size_t start = 0; start <= pairs.size();) {
        size_t end = pairs.find('&', start);
        if (end == std::string::npos) end = pairs.size();
        std::string pair = pairs.substr(start, end - start);
        size_t equals = pair.find('=');
        std::string name = urlDecoded(pair.substr(0, equals), systemCodePage);
        std::string value =
            equals == std::string::npos ? "" : urlDecoded(pair.substr(equals + 1), systemCodePage);
        if (!name.empty()) setMovieVariable(movie, name, value);
        start = end + 1;
    }
}

void CorePlayer::setMovieVariable(ScriptPlayer* movie, const std::string& name, const std::string& value) {
    movie->setParameter(name, value);
}

}  // namespace coreplayer
