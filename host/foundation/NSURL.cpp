#include "host/foundation/NSURL.h"

#include <cstring>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace host {

namespace {

constexpr const char* kExcludedFromBackupAttribute = "user.NSURLIsExcludedFromBackupKey";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("-._~", c);
}

bool isAllowed(unsigned char c, NSURLAllowedCharacters allowed) {
    if (c == 0) return false;
    if (isUnreserved(c) || std::strchr("!$&'()*+,;=:@/", c)) return true;
    return allowed == NSURLAllowedCharacters::Query && c == '?';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
}

}  // namespace

std::string stringByAddingPercentEncoding(std::string_view text, NSURLAllowedCharacters allowed) {
    std::string out;
    for (unsigned char c : text) {
        if (isAllowed(c, allowed))
            out += char(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

NSURL NSURL::fileURLWithPath(const std::string& path) {
    std::string text = "file://" + stringByAddingPercentEncoding(path, NSURLAllowedCharacters::Path);
    struct stat status;
    if (!path.empty() && path.back() != '/' && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        text += '/';
    return NSURL(std::move(text));
}

std::optional<NSURL> NSURL::URLWithString(const std::string& text) {
    std::string ascii;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
            return std::nullopt;
        if (c <= ' ' || c >= 0x7F)
            appendEscaped(ascii, c);
        else
            ascii += char(c);
    }
    return NSURL(std::move(ascii));
}

std::string NSURL::path() const {
    std::string_view rest = m_text;
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos &&
        rest.substr(0, colon).find_first_of("/?#") == std::string_view::npos)
        rest.remove_prefix(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find_first_of("/?#");
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string decoded = stringByRemovingPercentEncoding(rest).value_or("");
    while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

bool NSURL::setExcludedFromBackup(bool excluded) const {
    const std::string item = path();
    if (item.empty()) return false;
    const char value = excluded ? '1' : '0';
    return ::setxattr(item.c_str(), kExcludedFromBackupAttribute, &value, 1, 0) == 0;
}

bool NSURL::isExcludedFromBackup() const {
    const std::string item = path();
    char value = 0;
    return !item.empty() && ::getxattr(item.c_str(), kExcludedFromBackupAttribute, &value, 1) == 1 &&
           value == '1';
}

}  // namespace host
