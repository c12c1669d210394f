#pragma once
// A block of HTTP header lines as text, each line ended by CR LF and the block always
// ending with CR LF; or no block at all. A request's block (built by the request's
// header list) starts with its content-type line, the name left out; a response's
// block holds only "Name: value" lines.
//
// Names compare without regard to ASCII case. A line starts at the start of the block
// or after a LF, so a header hidden behind a lone CR is not found.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class HttpHeaders {
public:
    // How the constructor reads its text.
    enum Form : int {
        kTakeText = 0,
        // The text is a content type: the block is its "Content-Type: " line.
        kContentType = 1,
        // The first line is dropped: a request block without its content-type line, or a
        // response text without its status line.
        kWithoutFirstLine = 2,
    };

    HttpHeaders() = default;
    // Any other form, an empty text or nothing left after the first line gives no block.
    HttpHeaders(std::string_view text, int form);

    bool hasHeaders() const { return m_text.has_value(); }
    const std::optional<std::string>& text() const { return m_text; }

    // The values of every `name` line joined with ", "; the value starts after the ':'
    // and any tab, LF, CR or space, and ends before the next CR or LF. Empty when none.
    std::string getHeader(std::string_view name) const;
    // Whether a `name` line is there, its value empty or not.
    bool hasHeader(std::string_view name) const;
    // The name of each line, up to its ':'. Empty when a line without ':' is met: the
    // list is all or nothing.
    std::vector<std::string> getHeaderNames() const;
    // Whether a cross-origin request may carry every line without asking first: "Accept",
    // "Accept-Language" and "Content-Language" lines, and "Content-Type" lines of a form
    // or plain-text body. `multipart` is set when a multipart form type was met. No
    // block is simple.
    bool isSimpleHeaderBlock(bool* multipart = nullptr) const;

private:
    std::optional<std::string> m_text;
};

}  // namespace net
