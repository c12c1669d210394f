// Bytes from outside as a header block: a response's or a request's header text, as a
// server or a script may give it. The first byte picks the form the block is read with
// (its value modulo 4; 3 is no form); then the text, a NUL, and a header name to look up.
//
// Whatever they hold: an empty text or no form gives no block, and a block ends in CR or
// LF; a block read without its first line is the text's tail; no value holds a line
// break, a value is found exactly when the name is, and the joined values are bounded by
// the text; every listed name is text up to a ':' and there are no more names than ':'s;
// the simple-block test answers without reading past the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/url/HttpHeaders.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void checkLookUp(const net::HttpHeaders& headers, std::string_view name) {
    const std::string value = headers.getHeader(name);
    check(value.find_first_of("\r\n") == std::string::npos);
    check(value.empty() || headers.hasHeader(name));
    if (!headers.hasHeaders()) {
        check(value.empty() && !headers.hasHeader(name));
        return;
    }
    // Each value lies within the block and one is joined per line.
    const std::string& text = *headers.text();
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    check(value.size() <= lines * (text.size() + 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int form = data[0] % 4;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    const std::string_view name =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const net::HttpHeaders headers(text, form);
    if (text.empty() || form == 3) check(!headers.hasHeaders());
    if (headers.hasHeaders()) {
        const std::string& block = *headers.text();
        check(!block.empty() && (block.back() == '\r' || block.back() == '\n'));
        if (form == net::HttpHeaders::kWithoutFirstLine) {
            // The tail of the text, with a CR LF added when it did not end in a line break.
            const std::string_view body = std::string_view(block).substr(
                0, block.size() - (text.ends_with('\r') || text.ends_with('\n') ? 0 : 2));
            check(text.ends_with(body) && body.size() < text.size());
        }
        if (form == net::HttpHeaders::kContentType) check(block.starts_with("Content-Type: "));
    }

    checkLookUp(headers, name);
    for (const char* known :
         {"Content-Type", "Content-Length", "Location", "Set-Cookie", "X-Permitted-Cross-Domain-Policies"})
        checkLookUp(headers, known);

    const std::vector<std::string> names = headers.getHeaderNames();
    if (!headers.hasHeaders()) check(names.empty());
    if (!names.empty()) {
        const std::string& block = *headers.text();
        check(names.size() <= size_t(std::count(block.begin(), block.end(), ':')));
        size_t total = 0;
        for (const std::string& each : names) {
            check(each.find(':') == std::string::npos);
            total += each.size();
        }
        check(total <= block.size());
    }

    bool multipart = true;
    const bool simple = headers.isSimpleHeaderBlock(&multipart);
    if (!headers.hasHeaders()) check(simple && !multipart);
    return 0;
}
