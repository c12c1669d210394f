#pragma once
// The one reading of `app:` and `app-storage:` URLs as native paths under their roots
// (storage/file/ApplicationFileRoots.h), for every caller: the File and FileStream
// natives and the host services of the runtime. A URL of either scheme names a file at
// or below its root and never one outside:
//
// - the scheme is matched in any case, the path starts with "/" and no authority is
//   named; the query and the fragment name no part of the file;
// - the path is split at "/" before it is decoded, so an escaped "/" (%2F) cannot make
//   a component of its own: a decoded component holding one, or a NUL, is refused;
// - every escape is "%" and two hexadecimal digits and each decoded component is
//   well-formed UTF-8 without a NUL (FilePath::isWellFormedUtf8), so no overlong or
//   broken sequence is ever read as "." or "/";
// - empty and "." components go, ".." drops the component before it, and a ".." that
//   would climb above the root is refused;
// - the real location (`realPathOf`) follows the symbolic links of the existing part of
//   the path and of the root, which must exist; a link that leads out of the root, or
//   that leads nowhere, is refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/FilePath.h"

namespace storage {

enum class ApplicationUrlRefusal : uint8_t {
    None,
    NotAnApplicationUrl,
    NoRoot,
    MalformedEscape,
    MalformedUtf8,
    SeparatorInComponent,
    ClimbsAboveRoot,
    OutsideRoot,
};

struct ApplicationUrlPath {
    FileRoot root = FileRoot::None;
    // The native path when `refusal` is None.
    std::string nativePath;
    ApplicationUrlRefusal refusal = ApplicationUrlRefusal::None;
    bool isRefused() const { return refusal != ApplicationUrlRefusal::None; }
};

class ApplicationUrl {
public:
    // True when `url` starts with "app:/" or "app-storage:/", in any case.
    static bool isApplicationUrl(std::string_view url);
    // The path under its root as written, links not followed; the root is not read.
    static ApplicationUrlPath lexicalPathOf(std::string_view url,
                                            const ApplicationFileRoots::Folders& folders);
    // The lexical path's real location, checked to lie inside the root's.
    static ApplicationUrlPath realPathOf(std::string_view url, const ApplicationFileRoots::Folders& folders);
    // "file://" and the path, FilePath::percentEncoded with its "/" kept.
    static std::string fileUrlOf(std::string_view nativePath);
};

}  // namespace storage
