#pragma once
// Where a shared object lives: its identity key, the relative path below the storage
// root, and the file and directory paths under the primary and alternate roots, from
// the requesting movie's URL, the name, an optional local path and the secure flag.
//
// Every text here comes from a script, so a request is refused rather than repaired:
// a name must pass isValidSharedObjectName (no control bytes, none of ~&\;:"',<>?#
// or space, no "//", no "../" at the start or after '/'), a local path must be a path
// prefix of the movie's own path, and the joined relative path must contain no parent
// component in any spelling (a dot also as %2E, a separator also '\' or %2F / %5C).
// The escaped form that reaches the file system has only bytes below 0x80 (a byte b
// above becomes "H#L", its two hexadecimal digits around '#') and components of at
// most 31 bytes (kLongestComponent).
//
// The primary root is "#SharedObjects/<8 characters>" in the documents folder, the
// 8-character folder drawn once from the secure random source and reused by every
// later run; application content keeps its objects under its own "Local Store" folder
// and never uses the random folder.

#include <cstdint>
#include <string>
#include <string_view>

namespace Zunder {
class PlatformSecureRandom;
}

namespace coreplayer {
class FileManager;
}

namespace storage {

constexpr size_t kLongestComponent = 31;
// A file path of this many bytes or more switches to the generated "##" directory.
constexpr size_t kLongestPlainFilePath = 256;
constexpr size_t kRandomFolderLength = 8;

bool isValidSharedObjectName(std::string_view name);
std::string normaliseSharedObjectName(std::string_view name);
// A component of two dots, where a dot may be "%2E" and a separator '/', '\', "%2F" or
// "%5C" (escapes in either case).
bool containsParentComponent(std::string_view path);
// Bytes of 0x80 or more as "H#L"; components longer than kLongestComponent cut into
// pieces from their end, each earlier piece ending in '#'.
std::string escapeStoragePath(std::string_view path);
// Both non-empty and `path` begins with `prefix`, each read with a leading and a
// trailing '/', ASCII case-insensitively.
bool isStoragePathPrefix(std::string_view path, std::string_view prefix);
// Appends with exactly one '/' between (the component's one or two leading '/' dropped).
void appendStorageComponent(std::string& path, std::string_view component);
// "##" and two 32-bit rotating sums of the lower-cased key as 16 hexadecimal digits.
std::string longNameDirectory(std::string_view longNameKey);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

struct SharedObjectRequest {
    // The requesting movie's URL; a query is ignored.
    std::string movieUrl;
    // The application's own content: its objects live under its "Local Store".
    bool applicationContent = false;
    // Movies of the file kind: whether the movie may use the network ("#localWithNet").
    bool localWithNetwork = false;
    // The superdomain the sandbox files a web movie's URL under for requesting content
    // without exact settings; empty: the movie's own host.
    std::string storageDomain;
    bool hasLocalPath = false;
    std::string localPath;
    std::string name;
    bool secure = false;
    // A remote object's local copy: the path of the server's URL, which the copy's key
    // and folder take; the copy's file ends ".sor" (".ssr" when secure).
    bool remote = false;
    std::string remotePath;
};

struct SharedObjectPaths {
    std::string key;
    std::string relativePath;
    std::string filePath;
    std::string alternatePath;
    std::string domainDir;
    std::string alternateDomainDir;
    std::string legacyPath;
    std::string existingPath;
    std::string longNameKey;
};

// Roots empty: the paths stay relative (a lookup). False when the request is refused.
bool computeSharedObjectPaths(const SharedObjectRequest& request, const std::string& primaryRoot,
                              const std::string& alternateRoot, SharedObjectPaths& paths);

// With the roots set: the long-name file or the existing file (existingPath), through
// the file manager. The suffix is that of the object.
void resolveSharedObjectFiles(coreplayer::FileManager& files, SharedObjectPaths& paths, bool secure,
                              bool remote = false);

// "<documents>/#SharedObjects/<8 characters>": the first 8-character directory listed,
// else a new one named from 8 secure random bytes. Empty when the folder cannot be made
// or the random source fails, so that a later request tries again.
std::string findPrimarySharedObjectRoot(coreplayer::FileManager& files, const std::string& documents,
                                        Zunder::PlatformSecureRandom& random);

// Files kept under the folder an older build named after the executable stay
// reachable: when the folder that should hold `filePath` is missing, is named after the
// initial content (or that setting is absent), and "<executable>.swf" exists beside it,
// a link to that folder is made in its place. Both must lie inside `containerRoot`.
bool linkLegacySharedObjectDirectory(coreplayer::FileManager& files, const std::string& filePath,
                                     const std::string& containerRoot, const std::string& initialContent,
                                     const std::string& executableName);

}  // namespace storage
