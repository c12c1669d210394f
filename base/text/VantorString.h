#pragma once
// The engine's growable 8-bit string, held by value. Its bytes are usually UTF-8,
// sometimes text in the system's single-byte code page.
//
// A string is always in one of three states:
//   no buffer     buffer null, length 0, capacity 0
//   shared empty  buffer is the process-wide static empty byte, length 0, capacity 1;
//                 it is never written nor freed, and the capacity of 1 makes the first
//                 append reallocate
//   owned         a zero-filled buffer from systemAlloc, capacity >= length + 1
// An owned or shared buffer always holds a NUL at `length`. "No buffer" and "shared
// empty" are both empty but are not `equals` to each other.

#include <cstdarg>
#include <cstdint>

namespace Zunder {

class VantorString {
public:
    VantorString() = default;
    VantorString(const char* text);  // null or "" gives the shared empty state
    // No text; above 0, `capacity` zeroed bytes are allocated. Negative is fatal.
    explicit VantorString(int capacity);
    VantorString(const VantorString& other);
    VantorString& operator=(const VantorString& other);
    VantorString& operator=(const char* text);
    ~VantorString() { clear(); }

    // Up to the NUL, or at most `maxLen` bytes when `maxLen` is 0 or more.
    void assign(const char* text, int maxLen);
    void assign(const VantorString& other);
    void clear();

    void appendChar(int byte);
    void append(const char* text);
    void appendN(const char* text, int n);
    void appendThreeChars(const char* bytes);
    // Radix 2-36, digits 0-9 then a-z; a minus sign only in radix 10, elsewhere a
    // negative value prints as its unsigned 64-bit two's complement.
    void appendInteger(int64_t value, int radix);
    void appendIntegerPadded(int value, int minimumDigits);
    void appendHexByte(int byte);
    void appendNumber(double value);
    void appendUrlEncoded(const char* text, int contentVersion, bool spaceAsPlus, int options);

    // Directives: %s %d %x %p %c %b %f %2 %3 %% (no flags, widths or precisions); any
    // other directive character is dropped and takes no argument.
    void format(const char* format, ...);
    void appendFormat(const char* format, ...);
    void appendFormatV(const char* format, va_list arguments);

    void truncate(int newLength);
    void toUpperCase();
    void toLowerCase();
    // The byte as a signed 8-bit value; the engine's NaN outside [0, length).
    double charCodeAt(int index) const;
    // Bytes `start` to `end` inclusive; `end` -1 is the last byte.
    VantorString substring(int start, int end) const;

    bool equals(const VantorString& other) const;
    bool equalsCString(const char* text) const;
    // Strict order for sorted containers; no buffer orders as the empty string.
    bool lessThan(const VantorString& other) const;
    // A new systemAlloc'd escaped copy, null when empty. UTF-8 sequences are always
    // escaped; with `strict`, so is every byte but letters, digits, '-' and '.'.
    char* newUrlEscaped(bool strict) const;

    const char* buffer() const { return m_buffer; }
    int32_t length() const { return m_length; }
    int32_t capacity() const { return m_capacity; }
    bool isSharedEmpty() const;

private:
    void releaseBuffer();
    void setSharedEmpty();

    char* m_buffer = nullptr;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
};

}  // namespace Zunder
