#pragma once
// The script VM's immutable string.
//
// A string holds `length` code units of one width: 8-bit (Latin-1) or 16-bit (UTF-16).
// Its characters are stored in one of three ways:
//   owning     `data` is a leaf block of the string's collector holding the units; the
//              units after the used end of that block (`charsLeft` of them) are free;
//   borrowed   `data` points at characters someone else keeps alive and never frees
//              (constant text, bytecode constant pools); nothing is traced or freed;
//   dependent  the units lie `data` bytes into the buffer of `master`, which is never
//              itself dependent and which the string holds a counted reference to.
// Characters never change once a string exists. Appending in place only writes into
// the free units after a master's used end, which no string covers yet, and then
// moves the used end; the master's own length stays, so one buffer may serve a chain
// of dependent strings each longer than the last.
//
// The index flags only accumulate: once a string is known (not) to be an array index
// or a UInt28 it stays so, and the value is cached for non-dependent strings.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/RCObject.h"
#include "base/vmpi/VMList.h"

namespace Quenvar {

class AvmCore;
class PrintWriter;

class String : public Zunder::RCObject {
public:
    static constexpr uint32_t kAllocFlags = Zunder::kGCZero | Zunder::kGCContainsPointers |
                                            Zunder::kGCFinalize | Zunder::kGCReferenceCounted |
                                            Zunder::kGCExactlyTraced;
    // Width arguments of the creators.
    static constexpr int kNarrowest = -1;
    static constexpr int k8Bit = 0;
    static constexpr int k16Bit = 1;

    enum Kind : uint32_t { kOwning = 0, kBorrowed = 1, kDependent = 2 };

    // `bits`.
    static constexpr uint32_t kWidth16 = 1u << 0;
    static constexpr uint32_t kKindShift = 1;
    static constexpr uint32_t kKindMask = 3u << kKindShift;
    static constexpr uint32_t kSevenBit = 1u << 3;
    static constexpr uint32_t kInterned = 1u << 4;
    static constexpr uint32_t kNotUInt28 = 1u << 5;
    static constexpr uint32_t kNotIndex = 1u << 6;
    static constexpr uint32_t kHasUInt28 = 1u << 7;
    static constexpr uint32_t kHasIndex = 1u << 8;
    static constexpr uint32_t kCharsLeftShift = 9;
    static constexpr uint32_t kMaxCharsLeft = 0x7FFFFF;

    static constexpr Zunder::Atom kStringTag = 2;

    // No string has this many units or more: asking for one is the too-large stop
    // (`lengthTooLarge`), which ends the run as running out of memory does.
    static constexpr int64_t kLengthLimit = int64_t(1) << 31;
    [[noreturn]] static void lengthTooLarge();

    // ----- creation
    static String* createOwning(Zunder::GC* gc, const void* characters, int32_t length, int width,
                                bool sevenBit, int32_t extra);
    static String* createBorrowed(Zunder::GC* gc, const void* characters, int32_t length, int width,
                                  bool sevenBit);
    static String* createLatin1(AvmCore* core, const char* bytes, int32_t length, int width, bool constant);
    static String* createUTF16(AvmCore* core, const char16_t* units, int32_t length, int width, bool constant,
                               bool strict);
    static String* createUTF8(AvmCore* core, const uint8_t* bytes, int32_t length, int width, bool constant,
                              bool strict);
    static String* cloneInto(String* string, AvmCore* other);
    // An owning string of `length` (at least 2) units of `width` that `fill` writes into
    // its buffer, for makers that know the exact length and width before the units;
    // `sevenBit` says the 8-bit units are all below 0x80.
    static String* createFilled(AvmCore* core, int32_t length, int width, bool sevenBit,
                                void (*fill)(void* context, void* units), void* context);

    ~String() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    void prefetchForDestruction() const override;
    virtual Zunder::Atom toAtom() const { return Zunder::Atom(this) | kStringTag; }
    virtual size_t bytesUsed() const;

    // ----- fields
    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    int width() const { return m_bits & kWidth16; }
    bool is8Bit() const { return !(m_bits & kWidth16); }
    Kind kind() const { return Kind((m_bits & kKindMask) >> kKindShift); }
    bool isDependent() const { return kind() == kDependent; }
    bool isSevenBit() const { return m_bits & kSevenBit; }
    // A seven-bit string in one block, any other unit by unit as Unicode characters.
    void print(PrintWriter& writer) const;
    bool isInterned() const { return m_bits & kInterned; }
    void setInterned() { m_bits |= kInterned; }
    // For readers that scanned an 8-bit string's units and found none from 0x80 up.
    void setSevenBit() {
        if (is8Bit()) m_bits |= kSevenBit;
    }
    uint32_t bits() const { return m_bits; }
    uint32_t charsLeft() const { return m_bits >> kCharsLeftShift; }
    // The first unit (8-bit or 16-bit by `width`).
    const uint8_t* chars8() const { return static_cast<const uint8_t*>(characters()); }
    const char16_t* chars16() const { return static_cast<const char16_t*>(characters()); }
    String* getMaster() const { return isDependent() ? m_master.get() : nullptr; }

    // ----- reading
    char16_t charAt(int32_t index) const { return is8Bit() ? chars8()[index] : chars16()[index]; }

    // ----- building
    static String* appendChars(String* left, String* right, const void* characters, int32_t count, int width);
    String* append(String* other);
    static String* concatStrings(String* left, String* right);
    String* substring(int32_t start, int32_t end);
    String* substr(int32_t start, int32_t count);
    String* slice(int32_t start, int32_t end);

    // ----- comparing and hashing
    // The range of `other` from `start` (`count` < 1 or past its end: to its end) against
    // this string: 0 when equal, else the difference (other - this) of the first differing
    // units, or the sign of (range length - this length).
    int32_t compare(String* other, int32_t start, int32_t count);
    bool equals(const String* other) const;
    static bool equalsStrings(const String* a, const String* b);
    bool equalsLatin1(const char* bytes, int32_t length = -1) const;
    bool equalsUTF16(const char16_t* units, int32_t length) const;
    int32_t hashCode() const;
    static int32_t hashLatin1(const char* bytes, int32_t count);
    static int32_t hashUTF16(const char16_t* units, int32_t count);
    static int32_t hashUInt(uint32_t value);

    // ----- searching
    int32_t indexOf(const String* sub, int32_t start = 0) const;
    int32_t lastIndexOf(const String* sub, int32_t start = 0x7FFFFFFF) const;
    int32_t indexOfLatin1(const char* bytes, int32_t count, int32_t start, int32_t end) const;
    int32_t indexOfCharCode(char16_t unit, int32_t start, int32_t end) const;
    bool matchesLatin1(const char* bytes, int32_t count, int32_t start) const;
    bool matchesLatin1Caseless(const char* bytes, int32_t count, int32_t start) const;

    // ----- derived values
    String* toUpperCase();
    String* toLowerCase();
    bool parseIndex(uint32_t& value);
    Zunder::Atom toUInt28Atom();
    bool isWhitespace() const;
    // The script's ToNumber of the text.
    double toNumber() const;

    // ----- storage
    void makeOwning();
    void releaseRange(const void* start, size_t size);
    void detachFromMaster();

    static int32_t cStringLength(const char* bytes);
    static int32_t utf16Length(const char16_t* units);

private:
    String(void* data, int32_t length, uint32_t bits);
    String(String* master, size_t offset, int32_t length, uint32_t bits);

    const void* characters() const;
    // The buffer of an owning string; the units after its used end are its `charsLeft`.
    uint8_t* ownedBuffer() const { return static_cast<uint8_t*>(m_data); }
    size_t capacity() const;
    void setOwnedBuffer(void* buffer, uint32_t charsLeft);
    void setCharsLeft(uint32_t charsLeft);
    void freeOwnedBuffer();
    String* convertCase(char16_t (*map)(char16_t));

    // The cached index or UInt28 value of a non-dependent string (kHasIndex, kHasUInt28).
    // It sits in the tail of the RCObject base, so the header stays 40 bytes.
    uint32_t m_indexValue = 0;
    // Owning: the buffer (traced); borrowed: the characters; dependent: the byte offset
    // of the first unit in the master's buffer.
    void* m_data = nullptr;
    Zunder::RCMember<String> m_master;
    int32_t m_length = 0;
    uint32_t m_bits = 0;
    // gcTrace names m_data of an owning string and m_master of a dependent one.
};

}  // namespace Quenvar
