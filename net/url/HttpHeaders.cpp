/*
 * Answers questions about header text by walking the one stored string again on each call; nothing
 * is split up ahead. The constructor cuts the block out of its input, and from then on the text is
 * either absent or non-empty. getHeader and hasHeader share forEachValue, which goes to the next
 * line at a LF only, while getHeaderNames and isSimpleHeaderBlock take up a new line after any run
 * of CR and LF, a lone CR included.
 */
#include "net/url/HttpHeaders.h"

#include "net/url/UrlText.h"

namespace net {

namespace {

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

bool isValueLead(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Letters, digits, bytes from 0x80 and the marks a token may hold.
bool isTokenCharacter(unsigned char c) {
    if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

size_t skipLineBreaks(std::string_view text, size_t at) {
    while (at < text.size() && isLineBreak(text[at])) ++at;
    return at;
}

size_t lineEnd(std::string_view text, size_t at) {
    while (at < text.size() && !isLineBreak(text[at])) ++at;
    return at;
}

// Whether the value at `at` is `type` followed by a character no token holds.
bool valueIsType(std::string_view text, size_t at, std::string_view type) {
    if (!startsWithAsciiNoCase(text.substr(at), type)) return false;
    const size_t after = at + type.size();
    // The type must end here: "text/plain; charset=utf-8" is text/plain, "text/plainer" is not.
    // The size test comes first because the type may end the text.
    return after >= text.size() || !isTokenCharacter(static_cast<unsigned char>(text[after]));
}

// Calls `take` with the value of every `name` line, in order.
template <typename Take>
void forEachValue(std::string_view text, std::string_view name, Take take) {
    for (size_t start = 0; start < text.size();) {
        // The strict '<' guarantees a character after the name, so reading it for the ':' stays
        // inside the text.
        if (start + name.size() < text.size() && equalsAsciiNoCase(text.substr(start, name.size()), name) &&
            text[start + name.size()] == ':') {
            size_t value = start + name.size() + 1;
            while (value < text.size() && isValueLead(text[value])) ++value;
            take(text.substr(value, lineEnd(text, value) - value));
        }
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
}

}  // namespace

HttpHeaders::HttpHeaders(std::string_view text, int form) {
    std::string block;
    switch (form) {
        case kTakeText:
            block = text;
            break;
        case kContentType:
            if (!text.empty()) block = "Content-Type: " + std::string(text);
            break;
        case kWithoutFirstLine:
            // lineEnd returns at most the text's size, so a text of one line without a line break
            // leaves an empty block instead of making substr throw.
            block = text.substr(skipLineBreaks(text, lineEnd(text, 0)));
            break;
        default:
            break;
    }
    if (block.empty()) return;
    if (!isLineBreak(block.back())) block += "\r\n";
    m_text = std::move(block);
}

std::string HttpHeaders::getHeader(std::string_view name) const {
    std::string joined;
    if (!m_text) return joined;
    forEachValue(*m_text, name, [&](std::string_view value) {
        // With "A: 1", "B: 2" and "a: 3" lines, asking for "A" gives "1, 3". Empty values ahead of
        // the first non-empty one add no separator.
        if (!joined.empty()) joined += ", ";
        joined += value;
    });
    return joined;
}

bool HttpHeaders::hasHeader(std::string_view name) const {
    bool found = false;
    if (m_text) forEachValue(*m_text, name, [&](std::string_view) { found = true; });
    return found;
}

std::vector<std::string> HttpHeaders::getHeaderNames() const {
    std::vector<std::string> names;
    if (!m_text) return names;
    const std::string_view text = *m_text;
    for (size_t start = 0; start < text.size();) {
        const size_t colon = text.find(':', start);
        // The names collected so far are dropped too, so a caller can't take a partial list for
        // the whole one.
        if (colon == std::string_view::npos) return {};
        names.emplace_back(text.substr(start, colon - start));
        start = skipLineBreaks(text, lineEnd(text, colon));
    }
    return names;
}

bool HttpHeaders::isSimpleHeaderBlock(bool* multipart) const {
    if (multipart) *multipart = false;
    if (!m_text) return true;
    const std::string_view text = *m_text;
    for (size_t start = skipLineBreaks(text, 0); start < text.size();
         start = skipLineBreaks(text, lineEnd(text, start))) {
        const std::string_view line = text.substr(start);
        if (startsWithAsciiNoCase(line, "accept:") || startsWithAsciiNoCase(line, "accept-language:") ||
            startsWithAsciiNoCase(line, "content-language:"))
            continue;
        if (!startsWithAsciiNoCase(line, "content-type:")) return false;
        size_t value = start + std::string_view("content-type:").size();
        while (value < text.size() && isValueLead(text[value])) ++value;
        if (valueIsType(text, value, "multipart/form-data")) {
            if (multipart) *multipart = true;
            // The walk goes on, since a later line can still make the block not simple;
            // `multipart` may therefore be true while the result is false.
            continue;
        }
        if (!valueIsType(text, value, "application/x-www-form-urlencoded") &&
            !valueIsType(text, value, "text/plain"))
            return false;
    }
    return true;
}

}  // namespace net
