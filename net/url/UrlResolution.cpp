#include "net/url/UrlResolution.h"

#include <algorithm>
#include <cctype>

namespace net {

namespace {

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The length of the scheme `text` starts with, 0 when it starts with none.
size_t schemeLength(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    for (size_t i = 1; i < colon; ++i)
        if (!isSchemeCharacter(text[i])) return 0;
    return colon;
}

// The base's path with its last segment replaced by `reference`.
std::string mergePaths(const UrlResolution& base, const std::string& reference) {
    if (base.hasAuthority() && base.path().empty()) return "/" + reference;
    size_t lastSlash = base.path().rfind('/');
    if (lastSlash == std::string::npos) return reference;
    return base.path().substr(0, lastSlash + 1) + reference;
}

}  // namespace

std::string removeDotSegments(const std::string& path) {
    std::string input = path, output;
    auto dropLastOutputSegment = [&output] {
        size_t lastSlash = output.rfind('/');
        output.erase(lastSlash == std::string::npos ? 0 : lastSlash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.erase(0, 3);
            dropLastOutputSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastOutputSegment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            size_t segmentEnd = input.find('/', 1);
            if (segmentEnd == std::string::npos) segmentEnd = input.size();
            output += input.substr(0, segmentEnd);
            input.erase(0, segmentEnd);
        }
    }
    return output;
}

UrlResolution::UrlResolution(const std::string& text, const UrlResolution* base) {
    parse(text);
    if (!isAbsolute() && base && base->isAbsolute())
        resolveAgainst(*base);
    else if (isAbsolute())
        m_path = removeDotSegments(m_path);
}

void UrlResolution::parse(const std::string& text) {
    std::string rest = text;
    size_t fragment = rest.find('#');
    if (fragment != std::string::npos) {
        m_hasFragment = true;
        m_fragment = rest.substr(fragment + 1);
        rest.erase(fragment);
    }
    size_t query = rest.find('?');
    if (query != std::string::npos) {
        m_hasQuery = true;
        m_query = rest.substr(query + 1);
        rest.erase(query);
    }
    if (size_t length = schemeLength(rest)) {
        m_scheme = rest.substr(0, length);
        std::transform(m_scheme.begin(), m_scheme.end(), m_scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        rest.erase(0, length + 1);
    }
    if (rest.starts_with("//")) {
        size_t authorityEnd = rest.find('/', 2);
        if (authorityEnd == std::string::npos) authorityEnd = rest.size();
        m_hasAuthority = true;
        m_authority = rest.substr(2, authorityEnd - 2);
        rest.erase(0, authorityEnd);
    }
    m_path = rest;
}

void UrlResolution::resolveAgainst(const UrlResolution& base) {
    m_scheme = base.m_scheme;
    if (m_hasAuthority) {
        m_path = removeDotSegments(m_path);
        return;
    }
    m_hasAuthority = base.m_hasAuthority;
    m_authority = base.m_authority;
    if (m_path.empty()) {
        m_path = base.m_path;
        if (!m_hasQuery) {
            m_hasQuery = base.m_hasQuery;
            m_query = base.m_query;
        }
        return;
    }
    m_path = removeDotSegments(m_path.starts_with('/') ? m_path : mergePaths(base, m_path));
}

std::string UrlResolution::url() const {
    std::string text;
    if (isAbsolute()) text = m_scheme + ":";
    if (m_hasAuthority) text += "//" + m_authority;
    text += m_path;
    if (m_hasQuery) text += "?" + m_query;
    if (m_hasFragment) text += "#" + m_fragment;
    return text;
}

}  // namespace net
