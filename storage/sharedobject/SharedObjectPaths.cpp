#include "storage/sharedobject/SharedObjectPaths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <arpa/inet.h>

#include "base/platform/PlatformSecureRandom.h"
#include "base/text/VantorFileString.h"
#include "net/url/UrlResolution.h"
#include "player/globals/FileManager.h"

namespace storage {

namespace {

constexpr char kRefusedNameCharacters[] = "~&\\;:\"',<>? #";
constexpr char kRandomFolderAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kSharedObjectsFolder = "#SharedObjects";

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The length of a leading bracketed IPv6 address without port ("[::1]"), 0 when the
// text does not start with one.
size_t leadingIpv6Literal(std::string_view text) {
    if (text.empty() || text[0] != '[') return 0;
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close < 2 || close > 64) return 0;
    if (close + 1 < text.size() && text[close + 1] == ':') return 0;
    const std::string host(text.substr(1, close - 1));
    unsigned char address[16];
    return inet_pton(AF_INET6, host.c_str(), address) == 1 ? close + 1 : 0;
}

std::string suffixFor(bool secure, bool remote) {
    if (remote) return secure ? ".ssr" : ".sor";
    return secure ? ".ssl" : ".sol";
}

// The movie's storage domain: the exact host, an IPv6 literal with '_' for ':'.
std::string hostDomain(const net::UrlResolution& url) {
    std::string host = url.authority();
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return {};
        return normaliseSharedObjectName(host.substr(0, close + 1));
    }
    if (const size_t colon = host.find(':'); colon != std::string::npos) host.erase(colon);
    for (char& c : host) c = lowerAscii(c);
    return host == "localhost" ? "#localhost" : host;
}

// The folder of a superdomain the sandbox gave, in lower case as a host's is.
std::string storageDomainFolder(std::string domain) {
    for (char& c : domain) c = lowerAscii(c);
    return domain;
}

// The path part of a movie of the file kind: its path without the leading '/' and its
// first component (a drive or top folder).
std::string fileMoviePathRest(std::string_view path) {
    for (int i = 0; i < 2 && !path.empty() && path[0] == '/'; ++i) path.remove_prefix(1);
    const size_t slash = path.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

// UTF-16 units of UTF-8 text: one per sequence, two for a four-byte one.
size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (const char c : text) {
        const auto byte = uint8_t(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string parentDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name record (code 3) after the first record of a file image, or empty.
std::string longNameRecordOf(const char* bytes, size_t length) {
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
    // The record at `at`: its code and where its body starts and ends; false when short.
    auto record = [&](size_t at, uint32_t& code, size_t& body, size_t& end) {
        if (at + 2 > length) return false;
        code = u16(at) >> 6;
        size_t size = u16(at) & 63;
        body = at + 2;
        if (size == 63) {
            if (at + 6 > length) return false;
            size = size_t(u16(at + 2)) << 16 | u16(at + 4);
            body = at + 6;
        }
        end = body + size;
        return end <= length;
    };
    uint32_t code;
    size_t body, end;
    if (!record(0, code, body, end) || code != 2) return {};
    if (!record(end, code, body, end) || code != 3 || end - body < 2) return {};
    const size_t nameLength = u16(body);
    if (body + 2 + nameLength > end) return {};
    return std::string(bytes + body + 2, nameLength);
}

bool insideFolder(coreplayer::FileManager& files, const std::string& path, const std::string& root) {
    Zunder::VantorFileString resolvedPath(path.c_str()), resolvedRoot(root.c_str());
    if (!files.canonicalizePath(resolvedPath) || !files.canonicalizePath(resolvedRoot)) return false;
    const std::string rootText = std::string(resolvedRoot.utf8()) + "/";
    return std::strncmp(resolvedPath.utf8(), rootText.c_str(), rootText.size()) == 0;
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool isValidSharedObjectName(std::string_view name) {
    if (name.empty()) return false;
    name.remove_prefix(leadingIpv6Literal(name));
    for (const char c : name)
        if (uint8_t(c) < 0x20 || std::memchr(kRefusedNameCharacters, c, sizeof kRefusedNameCharacters - 1))
            return false;
    if (name.find("//") != std::string_view::npos) return false;
    if (name.substr(0, 3) == "../" || name.find("/../") != std::string_view::npos) return false;
    return true;
}

std::string normaliseSharedObjectName(std::string_view name) {
    const size_t literal = leadingIpv6Literal(name);
    std::string host(name.substr(0, literal));
    for (char& c : host)
        if (c == ':') c = '_';
    std::string_view rest = name.substr(literal);
    if (literal == 0) {
        for (;;) {
            if (!rest.empty() && rest[0] == '/')
                rest.remove_prefix(1);
            else if (rest.substr(0, 2) == "./")
                rest.remove_prefix(2);
            else
                break;
        }
    }
    std::string result = host + std::string(rest);
    if (result.find('/') != std::string::npos) result.insert(0, "#");
    return result;
}

bool containsParentComponent(std::string_view path) {
    std::string plain;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            const char high = path[i + 1], low = lowerAscii(path[i + 2]);
            if (high == '2' && low == 'e') {
                plain += '.';
                i += 2;
                continue;
            }
            if ((high == '2' && low == 'f') || (high == '5' && low == 'c')) {
                plain += '/';
                i += 2;
                continue;
            }
        }
        plain += path[i] == '\\' ? '/' : path[i];
    }
    for (size_t start = 0; start <= plain.size();) {
        size_t end = plain.find('/', start);
        if (end == std::string::npos) end = plain.size();
        if (plain.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string escapeStoragePath(std::string_view path) {
    std::string high;
    for (const char c : path) {
        const auto byte = uint8_t(c);
        if (byte < 0x80) {
            high += c;
            continue;
        }
        high += kHexDigits[byte >> 4];
        high += '#';
        high += kHexDigits[byte & 15];
    }
    std::string result;
    for (size_t start = 0; start <= high.size();) {
        size_t end = high.find('/', start);
        const bool last = end == std::string::npos;
        if (last) end = high.size();
        const std::string_view component = std::string_view(high).substr(start, end - start);
        if (component.size() <= kLongestComponent) {
            result += component;
        } else {
            const size_t head = component.size() - kLongestComponent;
            constexpr size_t kPiece = kLongestComponent - 1;
            for (size_t cut = head % kPiece ? head % kPiece : kPiece, at = 0; at < head;
                 at += cut, cut = kPiece) {
                result += component.substr(at, cut);
                result += "#/";
            }
            result += component.substr(head);
        }
        if (!last) result += '/';
        start = end + 1;
    }
    return result;
}

bool isStoragePathPrefix(std::string_view path, std::string_view prefix) {
    if (path.empty() || prefix.empty()) return false;
    auto framed = [](std::string_view text) {
        std::string result(text);
        if (result.front() != '/') result.insert(0, "/");
        if (result.back() != '/') result += '/';
        return result;
    };
    return startsWithIgnoringAsciiCase(framed(path), framed(prefix));
}

void appendStorageComponent(std::string& path, std::string_view component) {
    for (int i = 0; i < 2 && !component.empty() && component[0] == '/'; ++i) component.remove_prefix(1);
    if (path.empty() || path.back() != '/') path += '/';
    path += component;
}

std::string longNameDirectory(std::string_view longNameKey) {
    uint32_t h1 = 0, h2 = 0;
    for (const char c : longNameKey) {
        const auto value = uint32_t(uint8_t(lowerAscii(c)));
        h1 = ((h1 << 5) | (h1 >> 27)) + value;
        h2 = ((h2 << 6) | (h2 >> 26)) + value;
    }
    std::string name = "##";
    for (const uint32_t word : {h1, h2})
        for (int shift = 28; shift >= 0; shift -= 4) name += kHexDigits[(word >> shift) & 15];
    return name;
}

bool computeSharedObjectPaths(const SharedObjectRequest& request, const std::string& primaryRoot,
                              const std::string& alternateRoot, SharedObjectPaths& paths) {
    paths = SharedObjectPaths();
    if (!isValidSharedObjectName(request.name)) return false;
    const net::UrlResolution movie(request.movieUrl.substr(0, request.movieUrl.find('?')));
    if (!movie.isAbsolute()) return false;
    const bool fileKind = movie.scheme() == "file" || movie.scheme() == "app-storage";

    std::string relative, key = "/";
    if (request.applicationContent) {
        appendStorageComponent(relative, kSharedObjectsFolder);
        key += kSharedObjectsFolder;
    } else {
        const std::string domain =
            movie.scheme() == "file"        ? (request.localWithNetwork ? "#localWithNet" : "localhost")
            : request.storageDomain.empty() ? hostDomain(movie)
                                            : storageDomainFolder(request.storageDomain);
        if (domain.empty()) return false;
        appendStorageComponent(relative, domain);
        key += domain;
    }
    const std::string domainPart = relative;

    const std::string name = normaliseSharedObjectName(request.name);
    appendStorageComponent(key, name);
    if (fileKind && !request.applicationContent) {
        const std::string rest = fileMoviePathRest(movie.path());
        if (!request.hasLocalPath) {
            appendStorageComponent(relative, rest);
            if (!request.remote) appendStorageComponent(key, rest);
        } else if (isStoragePathPrefix(rest, request.localPath)) {
            appendStorageComponent(relative, request.localPath);
            if (!request.remote) appendStorageComponent(key, net::UrlResolution(request.localPath).path());
        } else if (isStoragePathPrefix(movie.path(), request.localPath)) {
            appendStorageComponent(relative, rest);
            if (!request.remote) appendStorageComponent(key, rest);
        } else {
            return false;
        }
        if (request.remote) {
            appendStorageComponent(relative, request.remotePath);
            appendStorageComponent(key, request.remotePath);
        }
    } else {
        if (request.hasLocalPath && !isStoragePathPrefix(movie.path(), request.localPath)) return false;
        const std::string& part = request.hasLocalPath ? request.localPath : movie.path();
        appendStorageComponent(relative, part);
        appendStorageComponent(key, request.remote ? request.remotePath : part);
        if (request.remote) appendStorageComponent(relative, request.remotePath);
    }
    appendStorageComponent(relative, name + suffixFor(request.secure, request.remote));
    if (containsParentComponent(relative)) return false;

    paths.key = key;
    paths.relativePath = relative;
    const std::string escaped = escapeStoragePath(relative);
    const std::string escapedDomain = escapeStoragePath(domainPart);
    paths.filePath = primaryRoot + escaped;
    paths.alternatePath = alternateRoot + escaped;
    paths.domainDir = primaryRoot + escapedDomain;
    paths.alternateDomainDir = alternateRoot + escapedDomain;
    paths.legacyPath = alternateRoot + relative;
    return true;
}

void resolveSharedObjectFiles(coreplayer::FileManager& files, SharedObjectPaths& paths, bool secure,
                              bool remote) {
    if (paths.filePath.size() < kLongestPlainFilePath) {
        if (files.entryExists(paths.filePath.c_str()))
            paths.existingPath = paths.filePath;
        else if (files.entryExists(paths.alternatePath.c_str()))
            paths.existingPath = paths.alternatePath;
        return;
    }
    paths.longNameKey = paths.relativePath;
    const std::string hashName = longNameDirectory(paths.longNameKey);
    const std::string suffix = suffixFor(secure, remote);
    uint32_t highestCounter = 0;
    // The matching file of one directory, empty when none; the counters of the others
    // raise highestCounter.
    auto search = [&](const std::string& directory) -> std::string {
        std::vector<coreplayer::DirectoryEntry> entries;
        if (!files.listDirectory(directory.c_str(), entries)) return {};
        for (const auto& entry : entries) {
            if (entry.kind == coreplayer::DirectoryEntry::kDirectory || entry.name.size() < 4 ||
                !equalsIgnoringAsciiCase(std::string_view(entry.name).substr(entry.name.size() - 4), suffix))
                continue;
            const std::string path = directory + "/" + entry.name;
            size_t length = 0;
            const coreplayer::SystemBytes bytes = files.readWholeFile(path.c_str(), &length);
            if (bytes && length >= 10 &&
                equalsIgnoringAsciiCase(longNameRecordOf(bytes.get(), length), paths.longNameKey))
                return path;
            highestCounter =
                std::max(highestCounter, uint32_t(std::strtoul(entry.name.c_str(), nullptr, 16)));
        }
        return {};
    };
    const std::string primaryDirectory = paths.domainDir + "/" + hashName;
    const std::string primaryMatch = search(primaryDirectory);
    const bool searchAlternate = paths.alternatePath.size() >= kLongestPlainFilePath;
    const std::string alternateMatch = searchAlternate && primaryMatch.empty()
                                           ? search(paths.alternateDomainDir + "/" + hashName)
                                           : std::string();
    if (!primaryMatch.empty()) {
        paths.filePath = paths.existingPath = primaryMatch;
        return;
    }
    if (searchAlternate) {
        paths.alternatePath = alternateMatch;
        paths.existingPath = alternateMatch;
    } else if (files.entryExists(paths.alternatePath.c_str())) {
        paths.existingPath = paths.alternatePath;
    }
    char counter[9];
    std::snprintf(counter, sizeof counter, "%08X", highestCounter + 1);
    paths.filePath = primaryDirectory + "/" + counter + suffix;
    if (paths.existingPath.empty() && files.entryExists(paths.filePath.c_str()))
        paths.existingPath = paths.filePath;
}

std::string findPrimarySharedObjectRoot(coreplayer::FileManager& files, const std::string& documents,
                                        Zunder::PlatformSecureRandom& random) {
    if (documents.empty()) return {};
    std::string folder = documents;
    appendStorageComponent(folder, kSharedObjectsFolder);
    if (!files.createDirectory(folder.c_str(), true)) return {};
    std::vector<coreplayer::DirectoryEntry> entries;
    files.listDirectory(folder.c_str(), entries);
    for (const auto& entry : entries)
        if (entry.kind == coreplayer::DirectoryEntry::kDirectory &&
            utf16Length(entry.name) == kRandomFolderLength)
            return folder + "/" + entry.name;
    uint8_t bytes[kRandomFolderLength];
    if (random.getRandomBytes(bytes, sizeof bytes) != Zunder::PlatformSecureRandom::kOK) return {};
    std::string name;
    for (const uint8_t byte : bytes) name += kRandomFolderAlphabet[byte & 31];
    const std::string root = folder + "/" + name;
    return files.createDirectory(root.c_str(), false) ? root : std::string();
}

bool linkLegacySharedObjectDirectory(coreplayer::FileManager& files, const std::string& filePath,
                                     const std::string& containerRoot, const std::string& initialContent,
                                     const std::string& executableName) {
    const std::string folder = parentDirectoryOf(filePath);
    const std::string parent = parentDirectoryOf(folder);
    if (folder.empty() || parent.empty() || executableName.empty() || files.entryExists(folder.c_str()))
        return false;
    if (!initialContent.empty() && lastComponent(folder) != lastComponent(initialContent)) return false;
    const std::string legacy = parent + "/" + executableName + ".swf";
    if (legacy == folder || !files.entryIsDirectory(legacy.c_str())) return false;
    if (!insideFolder(files, legacy, containerRoot) || !insideFolder(files, parent, containerRoot))
        return false;
    return files.createSymbolicLink(legacy.c_str(), folder.c_str());
}

}  // namespace storage
