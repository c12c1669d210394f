/*
 * Judges a request body by validating its multipart structure, with each step relying on the one
 * before. `checkMultipartBody` passes empty bodies and other content types, then extracts the
 * boundary, quotes it for use in patterns, checks the delimiters over the whole body, splits the
 * body at them and checks each part between the first and last piece. The pattern helpers return
 * 1, 0 or a negative error, so callers compare against the exact value they need and an error is
 * not taken for a clean "no match".
 */
#include "player/net/MultipartBodyCheck.h"

#include <cstring>
#include <string_view>

#include "base/text/RegexHelpers.h"
#include "base/text/VantorString.h"

namespace coreplayer {

namespace {

using Zunder::RegexEngine;
using Zunder::RegexMatch;
using Zunder::RegexPiece;
using Zunder::RegexPieceList;

// The patterns as the check uses them; blanks inside are not significant ("x").
constexpr const char* kUnquotedBoundary =
    " ; \\s* boundary \\s* = \\s*  ( [\\'\\+\\-\\.0-9A-Z\\_a-z]{1,70} )  ( ; | $ ) ";
// The quotes allow characters the unquoted form does not, among them the blank, ':' and '='.
constexpr const char* kQuotedBoundary =
    " ; \\s* boundary \\s* = \\s*  \" ( [\\ \\'\\(\\)\\+\\,\\-\\.\\/0-9\\:\\=\\?A-Z\\_a-z]{1,70} ) \"  ( ; | "
    "$ ) ";
// The lookbehind needs a character to look at, so a delimiter at the very start of the body is not
// reported.
constexpr const char* kDelimiterNotAtLineStart = " (?<= [^\\x0D\\x0A] ) -- %s ";
// The group takes in leading blanks: after "--B--" it holds "--", but after "--B --" it holds "
// --", which the caller refuses.
constexpr const char* kDelimiterFollowedByText = " -- %s ( [\\ \\t]* [^\\x0D\\x0A\\ \\t]+ ) ";
// This catches "--B-- x", where the group of the pattern above holds just "--". Text on later
// lines is not matched.
constexpr const char* kClosingDelimiterFollowedByText = " -- %s -- [\\ \\t]* [^\\x0D\\x0A\\ \\t]+ ";
constexpr const char* kSplitIntoParts = " ( \\x0D\\x0A )?  -- %s  ( -- )?  [\\ \\t]*  ( \\x0D\\x0A )? ";
// The split consumes the CRLF that ends the delimiter line, so a part that still begins with CRLF
// has an empty header block.
constexpr const char* kPartWithoutHeaders = " ^ \\x0D\\x0A ";
// The lazy match stops at the first blank line, or at the end of the part. The captured block
// keeps the CRLF of its last header.
constexpr const char* kHeaderBlock = " ^ ( .+? \\x0D\\x0A )  ( \\x0D\\x0A | $ ) ";
constexpr const char* kBareCr = " \\x0D (?! \\x0A) ";
constexpr const char* kBareLf = " (?<! \\x0D) \\x0A ";
constexpr const char* kFoldedHeaderLine = "  \\x0D\\x0A [\\ \\t]+ ";
constexpr const char* kHeaderLineWithoutColon = " \\x0D\\x0A [^\\:\\x0D\\x0A]+ \\x0D\\x0A ";
constexpr const char* kDispositionHeader = " ^ \\s* Content-Disposition \\s* : \\s* ( .* ) ";

// 1 on a match, 0 on none, negative on an error.
int32_t contains(const char* subject, int32_t length, const char* pattern, const char* options) {
    RegexEngine engine;
    RegexMatch match;
    int32_t pairs = Zunder::regexMatch(subject, length, pattern, options, engine, match);
    return pairs > 0 ? 1 : pairs;
}

int32_t captureGroup(const char* subject, int32_t length, const char* pattern, const char* options,
                     RegexPiece& out) {
    RegexEngine engine;
    RegexMatch match;
    int32_t pairs = Zunder::regexMatch(subject, length, pattern, options, engine, match);
    if (pairs <= 0) return pairs;
    return Zunder::regexGetSubstring(subject, match, 1, out, engine) < 0 ? -1 : 1;
}

}  // namespace

int32_t MultipartBodyCheck::extractMultipartBoundary(const char* contentType, RegexPiece& boundary) {
    const int32_t length = int32_t(std::strlen(contentType));
    int32_t found = captureGroup(contentType, length, kUnquotedBoundary, "ix", boundary);
    // Both a match and an error end the search here; only a clean miss goes on to the quoted form.
    if (found != 0) return found;
    found = captureGroup(contentType, length, kQuotedBoundary, "ix", boundary);
    if (found != 1) return found;
    // A quoted boundary that ends in a blank is not accepted. The pattern demands at least one
    // character, so the index is valid.
    return boundary.data[boundary.length - 1] == ' ' ? 0 : 1;
}

int32_t MultipartBodyCheck::checkMultipartDelimiters(const char* body, int32_t length,
                                                     const char* quotedBoundary, const RegexPiece& boundary) {
    RegexEngine engine;
    if (!Zunder::regexCompileFormatted(kDelimiterNotAtLineStart, engine, "sx", quotedBoundary)) return 0;
    // With boundary "---", the closing line "\r\n-------" also matches one dash late, at offset 3,
    // where the two characters before the first dash are CR and LF. That match is part of the
    // proper delimiter and must not fail the body. The `at >= 3` test below keeps the look back
    // inside the body.
    const bool onlyDashes = std::strspn(boundary.data, "-") == size_t(boundary.length);
    Zunder::RegexMatchState state;
    for (size_t from = 0; from <= size_t(length);) {
        int32_t result = engine.match(body, size_t(length), from, 0, state);
        if (result == PCRE2_ERROR_NOMATCH) break;
        if (result < 0) return 0;
        const size_t at = state.ovector[0];
        // A dash run of the delimiter line itself may hold a boundary made only of dashes.
        if (!(onlyDashes && at >= 3 && body[at - 3] == '\r' && body[at - 2] == '\n' && body[at - 1] == '-'))
            return 0;
        from = state.ovector[1];
    }
    RegexEngine followedEngine;
    if (!Zunder::regexCompileFormatted(kDelimiterFollowedByText, followedEngine, "sx", quotedBoundary))
        return 0;
    Zunder::RegexMatchState followed;  // match data are made for one pattern's groups
    for (size_t from = 0; from <= size_t(length);) {
        int32_t result = followedEngine.match(body, size_t(length), from, 0, followed);
        if (result == PCRE2_ERROR_NOMATCH) break;
        // Fewer than two pairs would mean that group 1, read next, was not set.
        if (result < 2) return 0;
        const size_t textStart = followed.ovector[2], textEnd = followed.ovector[3];
        if (std::string_view(body + textStart, textEnd - textStart) != "--") return 0;
        from = followed.ovector[1];
    }
    RegexEngine closingEngine;
    RegexMatch closing;
    // Comparing with 0 refuses on a match and on an engine error alike.
    if (Zunder::regexMatch(body, length, kClosingDelimiterFollowedByText, "sx", closingEngine, closing,
                           quotedBoundary) != 0)
        return 0;
    return 1;
}

int32_t MultipartBodyCheck::hasOnlyCrlfLineEnds(const char* bytes, int32_t length) {
    if (contains(bytes, length, kBareCr, "sx") != 0) return 0;
    return contains(bytes, length, kBareLf, "sx") == 0 ? 1 : 0;
}

int32_t MultipartBodyCheck::checkMultipartPart(const char* part, int32_t length) {
    if (contains(part, length, kPartWithoutHeaders, "sx") == 1) return 1;
    RegexPiece headers;
    if (captureGroup(part, length, kHeaderBlock, "sx", headers) != 1) return 0;
    if (hasOnlyCrlfLineEnds(headers.data, headers.length) != 1) return 0;
    // Folded lines must be joined before the block is split, or a "filename" on a continuation
    // line would escape the search of its Content-Disposition header.
    RegexPiece unfolded;
    if (Zunder::regexReplace(headers.data, headers.length, kFoldedHeaderLine, "sx", " ", 1, unfolded) < 0)
        return 0;
    if (contains(unfolded.data, unfolded.length, kHeaderLineWithoutColon, "sx") != 0) return 0;
    RegexPieceList lines;
    if (Zunder::regexSplit(unfolded.data, unfolded.length, "\\x0D\\x0A", "s", lines) < 0) return 0;
    for (int32_t i = 0; i < lines.count; ++i) {
        const RegexPiece& line = *lines.pieces[i];
        // The header block ends in CRLF, so splitting at CRLF can leave an empty piece after the
        // last header.
        if (line.length == 0) continue;
        // The word is refused in whichever header it appears, since the parts of a nested body
        // would not be checked here.
        if (contains(line.data, line.length, "multipart", "i") != 0) return 0;
        RegexPiece disposition;
        int32_t isDisposition = captureGroup(line.data, line.length, kDispositionHeader, "ix", disposition);
        if (isDisposition < 0) return 0;
        if (isDisposition == 1 && contains(disposition.data, disposition.length, "filename", "i") != 0)
            return 0;
    }
    return 1;
}

int MultipartBodyCheck::checkMultipartBody(const char* contentType, const char* body, int32_t length) {
    // The length is tested before the pointers, so an empty body passes even without a content
    // type, while a body that has bytes but no type is refused.
    if (length == 0) return Harmless;
    if (!contentType || !body || !*contentType) return Refused;
    int32_t multipart = contains(contentType, int32_t(std::strlen(contentType)), "multipart", "i");
    if (multipart == 0) return Harmless;
    if (multipart < 0) return Refused;
    RegexPiece boundary;
    if (extractMultipartBoundary(contentType, boundary) != 1) return Refused;
    // Quoting makes characters such as '.' and '+' in the boundary match literally in the patterns
    // below.
    Zunder::VantorString quoted;
    if (Zunder::regexEscape(boundary.data, boundary.length, &quoted) < 0) return Refused;
    if (checkMultipartDelimiters(body, length, quoted.buffer(), boundary) != 1) return Refused;
    RegexPieceList pieces;
    int32_t count = Zunder::regexSplit(body, length, kSplitIntoParts, "sx", pieces, quoted.buffer());
    // One part needs three pieces: "--B\r\n\r\nx\r\n--B--" splits into "", "\r\nx" and "". A
    // negative count from a failed split is refused here too.
    if (count < 3) return Refused;
    // The first and last pieces are the text outside the delimiters, not parts, so the loop leaves
    // them out.
    for (int32_t i = 1; i + 1 < count; ++i)
        if (checkMultipartPart(pieces.pieces[i]->data, pieces.pieces[i]->length) < 1) return Refused;
    return Harmless;
}

}  // namespace coreplayer
