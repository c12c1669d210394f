/*
 * Builds and edits a NUL-terminated byte string whose storage moves between no buffer, one shared
 * static byte and an owned heap buffer. Whole-text changes meet in `assign`, while the append
 * helpers, including those for numbers, formatting and URLs, end in `appendChar` or `appendN`.
 * Those two replace the buffer through `grownCapacity` when room runs out, and their tests also
 * move a string off the shared byte before it is written. Lengths and capacities are 32-bit, so
 * the paths that grow a string check sizes in a wider type first.
 */
#include "base/text/VantorString.h"

#include <cstring>

#include "base/math/NumberHelpers.h"
#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/NumberText.h"
#include "base/text/TextEncoding.h"

namespace Zunder {

namespace {

// The one byte every string in the shared empty state points at; only ever read.
char s_sharedEmpty[1] = {0};

constexpr int32_t kSmallGrowth = 256;
constexpr int32_t kLargeCapacity = 1024;

// New capacity for `needed` bytes (text and NUL): 256 spare bytes while the string is
// small, half the old capacity once it is large.
int32_t grownCapacity(int64_t needed, int32_t oldCapacity) {
    // The sum is 64-bit so that it cannot wrap before the limit check. A string of capacity 1 that
    // needs 4 bytes gets 260; one of capacity 2048 that needs 2100 gets 2100 + 1024 = 3124.
    const int64_t grown = oldCapacity < kLargeCapacity ? needed + kSmallGrowth : needed + oldCapacity / 2;
    if (grown > INT32_MAX) GCHeap::abortOutOfMemoryStatic();
    return int32_t(grown);
}

char* allocZeroed(int32_t size) {
    return static_cast<char*>(systemAlloc(size_t(size), kSystemAllocZero));
}

}  // namespace

VantorString::VantorString(const char* text) {
    assign(text, -1);
}

// The new string has length 0 although it owns a buffer. No terminator is written here: the zero
// fill supplies it.
VantorString::VantorString(int capacity) {
    if (capacity < 0) GCHeap::signalObjectTooLarge();
    if (capacity > 0) {
        m_buffer = allocZeroed(capacity);
        m_capacity = capacity;
    }
}

// The member initializers have already run, so `assign` starts from the no-buffer state and has
// nothing to free.
VantorString::VantorString(const VantorString& other) {
    assign(other);
}

VantorString& VantorString::operator=(const VantorString& other) {
    assign(other);
    return *this;
}

VantorString& VantorString::operator=(const char* text) {
    assign(text, -1);
    return *this;
}

bool VantorString::isSharedEmpty() const {
    return m_buffer == s_sharedEmpty;
}

// Leaves length and capacity stale, so a caller must set both afterwards, or install a new buffer
// together with its capacity.
void VantorString::releaseBuffer() {
    if (m_buffer && m_buffer != s_sharedEmpty) systemFree(m_buffer);
    m_buffer = nullptr;
}

void VantorString::setSharedEmpty() {
    m_buffer = s_sharedEmpty;
    m_length = 0;
    m_capacity = 1;
}

void VantorString::clear() {
    releaseBuffer();
    m_length = 0;
    m_capacity = 0;
}

// A negative `maxLen` means the whole text, and 0 means none. Null or empty input drops the owned
// buffer instead of keeping it for reuse, so the capacity falls back to 1.
void VantorString::assign(const char* text, int maxLen) {
    size_t length = 0;
    if (text && maxLen != 0) length = maxLen > 0 ? strnlen(text, size_t(maxLen)) : std::strlen(text);
    if (length == 0) {
        releaseBuffer();
        setSharedEmpty();
        return;
    }
    // Leaves room for the terminator: length + 1 must still fit the 32-bit capacity.
    if (length > size_t(INT32_MAX) - 1) GCHeap::signalObjectTooLarge();
    // Strictly less, because the terminator needs a byte too: 7 bytes fit a capacity of 8, but 8
    // bytes do not. The shared byte has capacity 1 and the length here is at least 1, so it is
    // never written.
    if (int64_t(length) < m_capacity) {
        // The text may lie inside this very buffer.
        std::memmove(m_buffer, text, length);
    } else {
        // Allocated before the old buffer goes, which the text may lie in.
        char* fresh = allocZeroed(int32_t(length) + 1);
        std::memcpy(fresh, text, length);
        releaseBuffer();
        m_buffer = fresh;
        m_capacity = int32_t(length) + 1;
    }
    m_buffer[length] = 0;
    m_length = int32_t(length);
}

// Preserves the difference between no buffer and empty text, which `equals` depends on. The copy
// runs to the first NUL of the other buffer and takes over neither its length nor its spare
// capacity.
void VantorString::assign(const VantorString& other) {
    if (&other == this) return;
    if (!other.m_buffer) {
        clear();
        return;
    }
    assign(other.m_buffer, -1);
}

void VantorString::appendChar(int byte) {
    // Room is needed for the new byte and the NUL, at indexes `m_length` and `m_length` + 1. A
    // string of length 0 with capacity 0 or 1 therefore reallocates, to 257 bytes.
    if (int64_t(m_length) + 1 >= m_capacity) {
        const int32_t capacity = grownCapacity(int64_t(m_length) + 1, m_capacity);
        char* fresh = allocZeroed(capacity);
        if (m_buffer) std::memcpy(fresh, m_buffer, size_t(m_length));
        releaseBuffer();
        m_buffer = fresh;
        m_capacity = capacity;
    }
    m_buffer[m_length++] = char(byte);
    m_buffer[m_length] = 0;
}

void VantorString::append(const char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    if (length > size_t(INT32_MAX)) GCHeap::abortOutOfMemoryStatic();
    appendN(text, int(length));
}

// Stops at a NUL or after `n` bytes, whichever comes first. Appending empty text to a string
// without an owned buffer still allocates one, since the 1 byte needed already reaches a capacity
// of 0 or 1.
void VantorString::appendN(const char* text, int n) {
    if (!text || n < 0) return;
    const size_t count = strnlen(text, size_t(n));
    const int64_t needed = int64_t(m_length) + int64_t(count) + 1;
    if (needed > INT32_MAX) GCHeap::abortOutOfMemoryStatic();
    if (needed >= m_capacity) {
        const int32_t capacity = grownCapacity(needed, m_capacity);
        char* fresh = allocZeroed(capacity);
        if (m_buffer) std::memcpy(fresh, m_buffer, size_t(m_length));
        // The text may lie inside the old buffer, so it is copied before that is freed.
        std::memcpy(fresh + m_length, text, count);
        releaseBuffer();
        m_buffer = fresh;
        m_capacity = capacity;
    } else {
        // The source may overlap the destination when a string is appended to itself, hence
        // memmove. `count` was measured beforehand, so overwriting the old NUL does no harm.
        std::memmove(m_buffer + m_length, text, count);
    }
    m_length += int32_t(count);
    m_buffer[m_length] = 0;
}

// Reads exactly three bytes without looking for a NUL, so the caller must supply all three.
void VantorString::appendThreeChars(const char* bytes) {
    for (int i = 0; i < 3; ++i) appendChar(uint8_t(bytes[i]));
}

void VantorString::appendInteger(int64_t value, int radix) {
    if (radix < 2 || radix > 36) return;
    uint64_t magnitude = uint64_t(value);
    const bool negative = radix == 10 && value < 0;
    // Negating in unsigned arithmetic also handles the smallest 64-bit value, whose positive
    // counterpart does not fit a signed one.
    if (negative) magnitude = 0 - magnitude;
    // Radix 2 needs the most room, 64 digits. They are produced lowest first and appended in
    // reverse; the do-while lets 0 yield one digit.
    char digits[65];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % unsigned(radix)];
        magnitude /= unsigned(radix);
    } while (magnitude);
    if (negative) appendChar('-');
    while (count) appendChar(digits[--count]);
}

// The digits go to a temporary string first because the padding depends on their count: 7 with a
// minimum of 2 gives 07, and 123 is left as it is.
void VantorString::appendIntegerPadded(int value, int minimumDigits) {
    VantorString digits;
    digits.appendInteger(value, 10);
    for (int i = digits.length(); i < minimumDigits; ++i) appendChar('0');
    append(digits.buffer());
}

void VantorString::appendHexByte(int byte) {
    appendChar(hexDigitChar(byte >> 4));
    appendChar(hexDigitChar(byte));
}

void VantorString::appendNumber(double value) {
    if (char* text = numberToText(value)) {
        append(text);
        systemFree(text);
    }
}

// Letters and digits pass through and other bytes become a percent sign and two hex digits, so a
// space is %20 unless `spaceAsPlus` is set. The text is converted to the system code page
// beforehand when the version is at least 6 and bit 0 of `options` is set; if that yields null,
// the original bytes are encoded.
void VantorString::appendUrlEncoded(const char* text, int contentVersion, bool spaceAsPlus, int options) {
    if (!text) return;
    char* converted = nullptr;
    if (contentVersion >= 6 && (options & 1)) converted = utf8ToSystemCodePage(text, 1);
    for (const char* p = converted ? converted : text; *p; ++p) {
        const uint8_t byte = uint8_t(*p);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            appendChar(byte);
        } else if (byte == ' ' && spaceAsPlus) {
            appendChar('+');
        } else {
            appendChar('%');
            appendHexByte(byte);
        }
    }
    systemFree(converted);
}

// The old text is released before the arguments are read, so neither `format` nor a %s argument
// may point into this string.
void VantorString::format(const char* format, ...) {
    clear();
    va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

void VantorString::appendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

void VantorString::appendFormatV(const char* format, va_list arguments) {
    if (!format) return;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            appendChar(uint8_t(*p));
            continue;
        }
        switch (*++p) {
            // A lone percent sign at the end stops here; otherwise the loop would step past the
            // terminator.
            case 0:
                return;
            case 's':
                append(va_arg(arguments, const char*));
                break;
            case 'd':
                appendInteger(va_arg(arguments, int32_t), 10);
                break;
            case 'x':
                // The widening keeps the sign, so -1 prints as sixteen f digits rather than eight.
                appendInteger(int64_t(va_arg(arguments, int32_t)), 16);
                break;
            case 'p':
                append("0x");
                appendInteger(int64_t(reinterpret_cast<uintptr_t>(va_arg(arguments, void*))), 16);
                break;
            case 'c':
                appendChar(uint8_t(va_arg(arguments, int)));
                break;
            case 'b':
                appendChar(va_arg(arguments, int) ? 't' : 'f');
                break;
            case 'f':
                appendNumber(va_arg(arguments, double));
                break;
            case '2':
                appendIntegerPadded(va_arg(arguments, int), 2);
                break;
            case '3':
                appendThreeChars(va_arg(arguments, const char*));
                break;
            case '%':
                appendChar('%');
                break;
            default:
                break;
        }
    }
}

// Can shorten but never lengthen, and keeps the capacity. An empty string always returns early,
// which keeps the shared byte unwritten.
void VantorString::truncate(int newLength) {
    if (newLength < 0 || newLength >= m_length) return;
    m_buffer[newLength] = 0;
    m_length = newLength;
}

void VantorString::toUpperCase() {
    if (!m_buffer) return;
    for (char* p = m_buffer; *p; ++p) *p = char(asciiToUpper(uint8_t(*p)));
}

void VantorString::toLowerCase() {
    if (!m_buffer) return;
    for (char* p = m_buffer; *p; ++p) *p = char(asciiToLower(uint8_t(*p)));
}

double VantorString::charCodeAt(int index) const {
    if (index < 0 || index >= m_length) return getNaN();
    // Bytes from 0x80 up come out negative: 0xE9 gives -23.
    return double(int8_t(m_buffer[index]));
}

// From "hello", 1 to 3 gives "ell". An invalid range, or any range on an empty string, returns a
// string with no buffer rather than the shared empty one.
VantorString VantorString::substring(int start, int end) const {
    VantorString result;
    if (end == -1) end = m_length - 1;
    if (start < 0 || start >= m_length || end < start || end >= m_length) return result;
    result.assign(m_buffer + start, end - start + 1);
    return result;
}

bool VantorString::equals(const VantorString& other) const {
    if (&other == this) return true;
    if (!m_buffer || !other.m_buffer) return !m_buffer && !other.m_buffer;
    return std::strcmp(m_buffer, other.m_buffer) == 0;
}

bool VantorString::equalsCString(const char* text) const {
    if (m_buffer == text) return true;
    if (!m_buffer || !text) return false;
    return std::strcmp(m_buffer, text) == 0;
}

bool VantorString::lessThan(const VantorString& other) const {
    if (&other == this) return false;
    if (m_buffer && other.m_buffer) return std::strcmp(m_buffer, other.m_buffer) < 0;
    // Having no buffer sorts before non-empty text and ties with empty text, so neither of those
    // two is less than the other.
    if (!m_buffer) return other.m_buffer && other.m_buffer[0];
    return false;
}

char* VantorString::newUrlEscaped(bool strict) const {
    if (m_length == 0) return nullptr;
    // Sized for the worst case, in which every byte becomes three characters.
    char* escaped = allocTextBuffer(uint64_t(m_length) * 3 + 1);
    char* out = escaped;
    auto writeEscaped = [&out](uint8_t byte) {
        *out++ = '%';
        *out++ = hexDigitChar(byte >> 4);
        *out++ = hexDigitChar(byte);
    };
    for (int32_t i = 0; i < m_length;) {
        const uint8_t byte = uint8_t(m_buffer[i]);
        const int sequenceLength = utf8SequenceLength(byte);
        if (sequenceLength >= 2) {
            writeEscaped(byte);
            ++i;
            // Continuation bytes are escaped without being validated. The bounds keep a sequence
            // cut off at the end of the text from reading further.
            for (int k = 1; k < sequenceLength && i < m_length && m_buffer[i]; ++k, ++i)
                writeEscaped(uint8_t(m_buffer[i]));
            continue;
        }
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
        if (strict && !plain)
            writeEscaped(byte);
        else
            *out++ = char(byte);
        ++i;
    }
    return escaped;
}

}  // namespace Zunder
