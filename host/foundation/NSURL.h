#pragma once
// URLs as the file calls need them: file URLs made from paths, text parsed into a URL,
// and the two ways back (the absolute text and the decoded path). The text of a URL is
// ASCII: parsing percent-encodes every byte outside printable ASCII, and refuses text
// with a "%" not followed by two hex digits.

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The characters a URL keeps unescaped in its path and in its query.
enum class NSURLAllowedCharacters { Path, Query };

// Every byte outside the allowed set as "%XX" (upper-case hex).
std::string stringByAddingPercentEncoding(std::string_view text, NSURLAllowedCharacters allowed);
// Null when a "%" is not followed by two hex digits.
std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text);

class NSURL {
public:
    // "file://" and the path encoded for a URL path, with a trailing "/" when the path
    // names an existing directory.
    static NSURL fileURLWithPath(const std::string& path);
    static std::optional<NSURL> URLWithString(const std::string& text);

    const std::string& absoluteString() const { return m_text; }
    // The decoded path of the URL (after the scheme and authority, before the query and
    // fragment), without a trailing "/" unless it is the root; empty when there is none.
    std::string path() const;

    // The item's NSURLIsExcludedFromBackupKey resource value. The stand-in keeps it with
    // the item itself (an extended attribute), so it follows the item when it moves and
    // goes when it is deleted. Setting fails for a URL without a path, a missing item or
    // a volume that keeps no such attributes; reading answers false for each of them.
    bool setExcludedFromBackup(bool excluded) const;
    bool isExcludedFromBackup() const;

private:
    explicit NSURL(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

}  // namespace host
