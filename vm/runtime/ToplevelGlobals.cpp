// The global functions of the builtin library: URI coding, escape and unescape,
// number parsing and tests, the XML name test and the compatibility query.

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Conv.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Compatibility switches read here.
constexpr uint32_t kStrictUriUtf8 = 0x8000;
constexpr uint32_t kParseStopsAtNumberEnd = 0x10;

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isOneOf(char16_t c, std::string_view set) {
    // The range test must come before the cast: U+0140 cut down to a char would be 0x40 and pass
    // for '@'.
    return c != 0 && c < 128 && set.find(char(c)) != set.npos;
}

// The characters decodeURI keeps escaped and encodeURI writes as they are.
constexpr std::string_view kUriReserved = "#$&+,/:;=?@";

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of "%hh" at `at` (the '%'), or -1.
int escapedByte(const String* text, int32_t at) {
    // Both digits must lie inside the text, so a trailing "%4" is refused before charAt reads past
    // the end.
    if (at + 2 >= text->length() || text->charAt(at) != '%') return -1;
    const int high = hexValue(text->charAt(at + 1));
    const int low = hexValue(text->charAt(at + 2));
    // For example, "%4A" gives 4 * 16 + 10 = 74.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void appendEscapedByte(std::string& out, uint8_t byte) {
    out += '%';
    out += kUpperHex[byte >> 4];
    out += kUpperHex[byte & 15];
}

TextView viewOf(const String* text) {
    // The length is passed explicitly, so a zero character does not end the view early.
    const size_t length = size_t(text->length());
    if (text->is8Bit())
        return TextView(std::string_view(reinterpret_cast<const char*>(text->chars8()), length));
    return TextView(std::u16string_view(text->chars16(), length));
}

uint32_t globalsCompatibilityBits(AvmCore* core) {
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    // Without flags each compatibility switch reads as off.
    return flags ? flags->bits() : 0;
}

String* orNullText(AvmCore* core, String* text) {
    // A null reference is replaced here because the text functions call length() on their argument
    // without a test.
    return text ? text : core->nullString;
}

String* decodeOrThrow(ScriptObject* global, String* uri, bool component, const char* function) {
    Toplevel* toplevel = global->toplevel();
    AvmCore* core = toplevel->core();
    const bool strict = globalsCompatibilityBits(core) & kStrictUriUtf8;
    String* decoded = Toplevel::decodeURIText(core, orNullText(core, uri), component, strict);
    // The text functions report malformed input by answering null; only this layer turns that into
    // a script error, naming the function that was called.
    if (!decoded) toplevel->throwURIError(ErrorId::InvalidUri, core->internStringLatin1(function));
    return decoded;
}

String* encodeOrThrow(ScriptObject* global, String* uri, bool component, const char* function) {
    Toplevel* toplevel = global->toplevel();
    AvmCore* core = toplevel->core();
    String* encoded = Toplevel::encodeURIText(core, orNullText(core, uri), component);
    if (!encoded) toplevel->throwURIError(ErrorId::InvalidUri, core->internStringLatin1(function));
    return encoded;
}

}  // namespace

// ----- URI coding

String* Toplevel::decodeURIText(AvmCore* core, String* text, bool component, bool strictUtf8) {
    // Plain characters are copied and each run of escapes is decoded as one UTF-8 sequence. Any
    // malformed escape abandons the whole text with null, so no partial result gets out.
    const int32_t length = text->length();
    std::u16string out;
    out.reserve(size_t(length));
    for (int32_t k = 0; k < length;) {
        const char16_t c = text->charAt(k);
        if (c != '%') {
            out += c;
            ++k;
            continue;
        }
        // The start is kept so that a reserved character can be copied back exactly as it was
        // written, including the case of its hex digits.
        const int32_t start = k;
        const int lead = escapedByte(text, k);
        if (lead < 0) return nullptr;
        k += 3;
        if (lead < 0x80) {
            // decodeURI leaves "%23" as it is, because a bare '#' would change how the URI splits;
            // decodeURIComponent turns it into '#'.
            if (!component && isOneOf(char16_t(lead), kUriReserved)) {
                for (int32_t i = start; i < k; ++i) out += text->charAt(i);
            } else {
                out += char16_t(lead);
            }
            continue;
        }
        // The leading one bits of the first byte give the sequence length: 0xE2 is 11100010, so
        // three bytes.
        int count = 0;
        while (count < 8 && (lead & (0x80 >> count))) ++count;
        // A count of 1 is a continuation byte with no lead, and no valid sequence has more than
        // four bytes. The upper limit also keeps the loop inside bytes[4].
        if (count < 2 || count > 4) return nullptr;
        uint8_t bytes[4] = {uint8_t(lead)};
        for (int j = 1; j < count; ++j) {
            const int next = escapedByte(text, k);
            // Each further byte must be escaped as well and have the form 10xxxxxx; escapedByte
            // answers -1 when the text ends too soon.
            if (next < 0 || (next & 0xC0) != 0x80) return nullptr;
            bytes[j] = uint8_t(next);
            k += 3;
        }
        const Utf8Conv::Step step = Utf8Conv::decodeStep(bytes, count, strictUtf8);
        // The decoder must accept the sequence and consume exactly the bytes gathered, or k and
        // the decoded value would no longer agree.
        if (step.unit == Utf8Conv::Unit::kInvalid || step.bytes != count || step.value > 0x10FFFF)
            return nullptr;
        // Values above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00.
        if (step.value >= 0x10000) {
            out += char16_t(0xD800 + ((step.value - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((step.value - 0x10000) & 0x3FF));
        } else {
            out += char16_t(step.value);
        }
    }
    return core->newStringUTF16(out.data(), int32_t(out.size()));
}

String* Toplevel::encodeURIText(AvmCore* core, String* text, bool component) {
    // Characters that may stand in a URI are copied; the others are written as the escaped bytes
    // of their UTF-8 form, so U+00E9 becomes "%C3%A9". An unpaired surrogate has no such form and
    // makes the result null.
    const int32_t length = text->length();
    std::string out;
    out.reserve(size_t(length));
    for (int32_t k = 0; k < length; ++k) {
        const char16_t c = text->charAt(k);
        if (c < 128 &&
            (isAsciiAlnum(c) || isOneOf(c, "-_.!~*'()") || (!component && isOneOf(c, kUriReserved)))) {
            out += char(c);
            continue;
        }
        // A low surrogate seen here has no high one before it, since a valid pair is consumed
        // whole further down.
        if (c >= 0xDC00 && c <= 0xDFFF) return nullptr;
        uint32_t value = c;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // At the end of the text the zero fails the range test below, so a final high
            // surrogate is refused too.
            const char16_t low = k + 1 < length ? text->charAt(k + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF) return nullptr;
            // The pair 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            value = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(low) - 0xDC00);
            // This skips the low half, which the loop would otherwise meet alone and refuse.
            ++k;
        }
        uint8_t bytes[6];
        const int count = Utf8Conv::encodeChar(value, bytes);
        for (int i = 0; i < count; ++i) appendEscapedByte(out, bytes[i]);
    }
    // The output holds only ASCII characters, so the Latin-1 constructor loses nothing.
    return core->newStringLatin1(out.data(), int32_t(out.size()));
}

String* Toplevel::decodeURI(ScriptObject* global, String* uri) {
    return decodeOrThrow(global, uri, false, "decodeURI");
}

String* Toplevel::decodeURIComponent(ScriptObject* global, String* uri) {
    return decodeOrThrow(global, uri, true, "decodeURIComponent");
}

String* Toplevel::encodeURI(ScriptObject* global, String* uri) {
    return encodeOrThrow(global, uri, false, "encodeURI");
}

String* Toplevel::encodeURIComponent(ScriptObject* global, String* uri) {
    return encodeOrThrow(global, uri, true, "encodeURIComponent");
}

// ----- escape and unescape

String* Toplevel::escapeText(AvmCore* core, String* text) {
    // Works on UTF-16 units, not on UTF-8 bytes: U+00E9 becomes "%E9" and U+20AC becomes "%u20AC".
    // Surrogates are escaped one by one, so no input fails.
    const int32_t length = text->length();
    std::string out;
    out.reserve(size_t(length));
    for (int32_t k = 0; k < length; ++k) {
        const char16_t c = text->charAt(k);
        if (c < 128 && (isAsciiAlnum(c) || isOneOf(c, "@*_+-./"))) {
            out += char(c);
        } else if (c > 0xFF) {
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kUpperHex[(c >> shift) & 15];
        } else {
            appendEscapedByte(out, uint8_t(c));
        }
    }
    return core->newStringLatin1(out.data(), int32_t(out.size()));
}

String* Toplevel::unescapeText(AvmCore* core, String* text) {
    // The reverse of escapeText, and as tolerant: a '%' that starts no complete escape is kept as
    // text and nothing is thrown.
    const int32_t length = text->length();
    std::u16string out;
    out.reserve(size_t(length));
    for (int32_t k = 0; k < length;) {
        const char16_t c = text->charAt(k);
        if (c != '%') {
            out += c;
            ++k;
            continue;
        }
        // The wide form needs six characters from k on; a shorter "%u..." is tried as two digits,
        // where the 'u' fails.
        const bool wide = k + 5 < length && text->charAt(k + 1) == 'u';
        const int32_t start = wide ? k + 2 : k + 1;
        const int32_t digits = wide ? 4 : 2;
        uint32_t value = 0;
        bool valid = start + digits <= length;
        for (int32_t i = 0; valid && i < digits; ++i) {
            const int digit = hexValue(text->charAt(start + i));
            valid = digit >= 0;
            // After a bad digit this value is meaningless, but `valid` is already false and it is
            // not used.
            value = value * 16 + uint32_t(digit);
        }
        if (valid) {
            out += char16_t(value);
            // Moves past the digits: from k = 0, "%41" ends at 3 and "%u0041" at 6.
            k = start + digits;
        } else {
            out += u'%';
            // Only the '%' is consumed, so the characters after it are scanned afresh and may
            // start an escape of their own: "%%41" gives "%A".
            ++k;
        }
    }
    return core->newStringUTF16(out.data(), int32_t(out.size()));
}

String* Toplevel::escape(ScriptObject* global, String* s) {
    AvmCore* core = global->core();
    return escapeText(core, orNullText(core, s));
}

String* Toplevel::unescape(ScriptObject* global, String* s) {
    AvmCore* core = global->core();
    return unescapeText(core, orNullText(core, s));
}

// ----- numbers

bool Toplevel::isNaN(ScriptObject* /*global*/, double n) {
    return MathUtils::isNaN(n);
}

bool Toplevel::isFinite(ScriptObject* /*global*/, double n) {
    return !MathUtils::isNaN(n) && !MathUtils::isInfinite(n);
}

double Toplevel::parseInt(ScriptObject* global, String* s, int32_t radix) {
    AvmCore* core = global->core();
    return MathUtils::parseRadixInteger(viewOf(orNullText(core, s)), radix, false);
}

double Toplevel::parseFloat(ScriptObject* global, String* s) {
    AvmCore* core = global->core();
    const bool stopsAtNumberEnd = globalsCompatibilityBits(core) & kParseStopsAtNumberEnd;
    double result = 0;
    // Text that does not parse gives NaN instead of the initial 0, so a failure cannot be mistaken
    // for a parsed zero.
    if (!MathUtils::parseDecimal(viewOf(orNullText(core, s)), result, false, stopsAtNumberEnd))
        return std::numeric_limits<double>::quiet_NaN();
    return result;
}

// ----- the rest

bool Toplevel::isXMLName(ScriptObject* global, Atom str) {
    return global->core()->isXMLName(str);
}

bool Toplevel::bugzilla(ScriptObject* global, int32_t n) {
    // The answer depends on the compatibility flags current at the time of the call, so the same
    // number can give different results for different callers.
    const uint32_t bits = globalsCompatibilityBits(global->core());
    switch (n) {
        case 661330:
            // The masked bit converts to bool, so any non-zero result means true.
            return bits & 0x20000;
        case 574600:
            return bits & 0x1000;
        case 504525:
            return bits & 0x8;
        default:
            // Numbers without a case here answer false, as do the known ones when there are no
            // flags.
            return false;
    }
}

}  // namespace Quenvar
