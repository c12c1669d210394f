/*
 * Turns a script's list of header pairs into the text block of a request, or into the name of the
 * first header that may not be sent. build normalizes and checks each header before merging it
 * into an ordered list, and text is written only after the whole list has passed, so a refusal
 * leaves no partial block.
 */
#include "net/url/RequestHeaderBuilder.h"

#include "net/url/UrlText.h"

namespace net {

namespace {

// Entries are compared as whole names, ignoring case, and are spelled with '-'; a name with '_'
// has to be converted before it is looked up.
constexpr const char* kRefusedNames[] = {
    "Accept-Ranges",
    "Age",
    "Allow",
    "Allowed",
    "Connection",
    "Content-Length",
    "Content-Location",
    "Content-Range",
    "ETag",
    "Host",
    "Last-Modified",
    "Location",
    "Max-Forwards",
    "Proxy-Authenticate",
    "Proxy-Authorization",
    "Public",
    "Range",
    "Retry-After",
    "Server",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "URI",
    "Vary",
    "Via",
    "Warning",
    "WWW-Authenticate",
    "Referer",
    "GET",
    "POST",
    "PUT",
    "DELETE",
    "OPTIONS",
    "TRACE",
    "x-vantor-version",
    "Accept-Charset",
    "Accept-Encoding",
    "Date",
    "Expect",
    "Keep-Alive",
    "User-Agent",
    "CONNECT",
    "Cookie",
    "HEAD",
    "Request-Range",
    "Proxy-Connection",
    "Origin",
    "If-Modified-Since",
};

bool isSendableName(const std::string& name) {
    if (name.empty()) return false;
    // Bytes from 0x80 are refused whether char is signed or not: they are negative in one case and
    // above 0x7F in the other.
    for (const char c : name)
        if (c <= 0x20 || c >= 0x7F || c == ':') return false;
    return true;
}

bool isSendableValue(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

bool RequestHeaderBuilder::isRefusedName(std::string_view name) {
    if (startsWithAsciiNoCase(name, "sec-")) return true;
    for (const char* refused : kRefusedNames)
        if (equalsAsciiNoCase(name, refused)) return true;
    return false;
}

RequestHeaderBlock RequestHeaderBuilder::build(
    const std::optional<std::string>& contentType,
    const std::vector<std::pair<std::string, std::string>>& headers, const Filter& filter) {
    RequestHeaderBlock result;
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [given, value] : headers) {
        std::string name = given;
        for (char& c : name)
            if (c == '_') c = '-';
        // The syntax checks come first and hold even with a filter. The built-in list is asked
        // about the converted name, so "User_Agent" is refused as "User-Agent".
        const bool refused = !isSendableName(name) || !isSendableValue(value) ||
                             (filter ? filter(given) : isRefusedName(name));
        if (refused) {
            result.refusedName = given;
            return result;
        }
        bool replaced = false;
        for (auto& line : lines)
            if (equalsAsciiNoCase(line.first, name)) {
                // The first spelling and position stay: "X-A: 1", "X-B: 2", then "x_a: 3" sends
                // "X-A: 3" before "X-B: 2".
                line.second = value;
                replaced = true;
                break;
            }
        if (!replaced) lines.emplace_back(std::move(name), value);
    }
    std::string text = contentType.value_or(kDefaultContentType);
    text += "\r\n";
    for (const auto& [name, value] : lines) text += name + ": " + value + "\r\n";
    result.text = std::move(text);
    return result;
}

}  // namespace net
