#pragma once
// The file system of the application's container, as the shell's file manager asks for
// it, over POSIX. One default manager serves the process; it keeps no state of its own
// but the current directory it reports, so threads may share it. Failures are reported
// through the NSError given (when not null): in the Cocoa domain where that domain
// names the failure (no such file, no permission, invalid name, out of space, exists,
// locked), in the POSIX domain with errno otherwise.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/NSError.h"
#include "host/foundation/NSSearchPath.h"

namespace host {

enum class NSFileType { Regular, Directory, SymbolicLink, Other };

struct NSFileAttributes {
    NSFileType type = NSFileType::Regular;
    uint64_t size = 0;
    // Seconds since 1970; no creation date where the file system keeps none.
    std::optional<double> creationDate, modificationDate;
    uint32_t ownerAccountID = 0, groupOwnerAccountID = 0;
    std::string ownerAccountName, groupOwnerAccountName;
    uint32_t posixPermissions = 0;
    // The creator code of the item's Finder information; this file system keeps none.
    std::optional<uint32_t> hfsCreatorCode;
};

// The attributes an update may set: owner and group (by id, the names are checked to
// name those ids when given) and permissions; each left alone when absent.
struct NSFileAttributeUpdate {
    std::optional<uint32_t> ownerAccountID, groupOwnerAccountID;
    std::optional<std::string> ownerAccountName, groupOwnerAccountName;
    std::optional<uint32_t> posixPermissions;
};

struct NSFileSystemAttributes {
    double freeSize = 0, size = 0;
};

// The names below a directory, depth first, each relative to the root.
class NSDirectoryEnumerator {
public:
    explicit NSDirectoryEnumerator(std::string root) : m_root(std::move(root)) {}
    NSDirectoryEnumerator(const NSDirectoryEnumerator&) = delete;
    NSDirectoryEnumerator& operator=(const NSDirectoryEnumerator&) = delete;
    ~NSDirectoryEnumerator();

    // The next name, or none when every name has been given.
    std::optional<std::string> nextObject();
    // The directory last given is not entered.
    void skipDescendants() { m_enterLast = false; }
    bool opened();

private:
    struct Level;
    void enterLastDirectory();
    std::string m_root;
    std::vector<Level*> m_levels;
    std::string m_last;
    bool m_enterLast = false, m_started = false;
};

class NSFileManager {
public:
    static NSFileManager* defaultManager();

    bool fileExistsAtPath(const std::string& path) const;
    bool fileExistsAtPath_isDirectory(const std::string& path, bool* isDirectory) const;
    bool isReadableFileAtPath(const std::string& path) const;
    bool isWritableFileAtPath(const std::string& path) const;

    bool createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        const std::string& path, bool intermediates, const NSFileAttributeUpdate* attributes, NSError* error);
    // Creates or replaces the file with the bytes; false when it cannot be written.
    bool createFileAtPath_contents_attributes(const std::string& path, const std::string& contents,
                                              const NSFileAttributeUpdate* attributes);
    // A directory goes with everything in it; a link is removed, never followed.
    bool removeItemAtPath_error(const std::string& path, NSError* error);
    // Refused when the destination exists.
    bool moveItemAtPath_toPath_error(const std::string& source, const std::string& destination,
                                     NSError* error);
    bool copyItemAtPath_toPath_error(const std::string& source, const std::string& destination,
                                     NSError* error);

    // The names in the directory, without "." and "..", in the order the file system
    // gives them.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath_error(const std::string& path,
                                                                            NSError* error) const;
    // Of the item itself: a link is not followed.
    std::optional<NSFileAttributes> attributesOfItemAtPath_error(const std::string& path,
                                                                 NSError* error) const;
    bool setAttributes_ofItemAtPath_error(const NSFileAttributeUpdate& attributes, const std::string& path,
                                          NSError* error);
    std::optional<NSFileSystemAttributes> attributesOfFileSystemForPath_error(const std::string& path,
                                                                              NSError* error) const;
    std::unique_ptr<NSDirectoryEnumerator> enumeratorAtPath(const std::string& path) const;

    std::string currentDirectoryPath() const;
    // File URLs of the directory in each domain asked (NSSearchPath.h), with a final "/".
    std::vector<std::string> URLsForDirectory_inDomains(NSSearchPathDirectory directory,
                                                        NSSearchPathDomainMask domains) const;
};

// The error a failed POSIX call gives as an NSError; `reading` picks the read codes of
// the Cocoa domain over the write ones.
NSError errorForErrno(int error, bool reading);

}  // namespace host
