#pragma once
// Whether a request body is harmless or must be treated as an upload: a multipart body may
// carry a file part, which content may send only from an action of the user. The check
// only validates; a body that is multipart but not well formed counts as an upload too, and
// so does any error of the pattern engine.

#include <cstdint>

namespace Zunder {
class RegexPiece;
}

namespace coreplayer {

class MultipartBodyCheck {
public:
    enum Verdict : int { Harmless = 0, Refused = 1 };

    // `contentType` is the request's Content-Type value, null when it has none.
    static int checkMultipartBody(const char* contentType, const char* body, int32_t length);
    // 1 with the boundary in `boundary`, 0 when there is none acceptable, negative on an error.
    static int32_t extractMultipartBoundary(const char* contentType, Zunder::RegexPiece& boundary);
    // 1 when every delimiter stands at a line start and only the closing one is followed by
    // "--", 0 otherwise. `quotedBoundary` is the boundary quoted for literal matching.
    static int32_t checkMultipartDelimiters(const char* body, int32_t length, const char* quotedBoundary,
                                            const Zunder::RegexPiece& boundary);
    // 1 for a part without headers or with well-formed headers of no file and no nested
    // multipart body, 0 otherwise.
    static int32_t checkMultipartPart(const char* part, int32_t length);
    static int32_t hasOnlyCrlfLineEnds(const char* bytes, int32_t length);
};

}  // namespace coreplayer
