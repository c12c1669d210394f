/*
 * Implements strings, byte blocks and arrays as heap objects over one counted base. A new object
 * starts with a count of one; the typed `CFRetain` and `CFRelease` overloads all lead to the same
 * two helpers, and the release that takes the count to zero deletes the object. Creation calls
 * check their arguments before allocating and copy the caller's units, bytes or pointers in.
 * Readers accept null and answer zero, null or an empty value.
 */
#include "host/corefoundation/CFObjects.h"

#include <atomic>
#include <string>
#include <vector>

namespace host {

struct CFObject {
    // Mutable because the public references point to const objects, yet retaining and releasing
    // must still change the count.
    mutable std::atomic<long> references{1};
    // Virtual because `releaseObject` deletes through the base pointer.
    virtual ~CFObject() = default;
};

struct CFStringObject final : CFObject {
    std::u16string units;
};

struct CFDataObject final : CFObject {
    std::vector<uint8_t> bytes;
};

struct CFArrayObject final : CFObject {
    std::vector<const void*> values;
};

namespace {

template <typename Object>
Object retainObject(Object object) {
    // Relaxed order is enough: the caller already holds a reference, so the object cannot vanish
    // during the increment.
    if (object) object->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void releaseObject(const CFObject* object) {
    // `fetch_sub` answers the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes other threads' earlier writes to the object visible before it is
    // destroyed.
    if (object && object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

}  // namespace

CFStringRef CFRetain(CFStringRef object) {
    return retainObject(object);
}
CFDataRef CFRetain(CFDataRef object) {
    return retainObject(object);
}
CFArrayRef CFRetain(CFArrayRef object) {
    return retainObject(object);
}
void CFRelease(CFStringRef object) {
    releaseObject(object);
}
void CFRelease(CFDataRef object) {
    releaseObject(object);
}
void CFRelease(CFArrayRef object) {
    releaseObject(object);
}

CFStringRef CFStringCreateWithCharacters(const uint16_t* characters, CFIndex length) {
    if (length < 0 || (!characters && length > 0)) return nullptr;
    auto* string = new CFStringObject;
    string->units.assign(reinterpret_cast<const char16_t*>(characters), size_t(length));
    return string;
}

// Decodes into a local buffer and allocates the object after the last byte has passed, so
// malformed text leaves nothing to free.
CFStringRef CFStringCreateWithUTF8(const char* text) {
    if (!text) return nullptr;
    std::u16string units;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        // The lead byte tells how many continuation bytes follow; a stray continuation byte or a
        // lead of 0xF8 and above gives -1.
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0) return nullptr;
        // Strips the length marker from the lead byte. For C3 A9 the mask is 0x1F, which leaves 3,
        // and the loop then makes 3 << 6 | 0x29 = 0xE9.
        if (extra) c &= 0x3Fu >> extra;
        ++p;
        for (int k = 0; k < extra; ++k, ++p) {
            // The terminating zero fails this test too, so a sequence cut short ends here before
            // anything past the terminator is read.
            if ((*p & 0xC0) != 0x80) return nullptr;
            c = c << 6 | (*p & 0x3F);
        }
        // The smallest code point each length may encode. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong; surrogate values and anything above 0x10FFFF are refused as well.
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return nullptr;
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 gives 0xD83D and 0xDE00. The low half needs no
            // subtraction, since 0x10000 leaves the bottom ten bits alone.
            units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    auto* string = new CFStringObject;
    string->units = std::move(units);
    return string;
}

CFIndex CFStringGetLength(CFStringRef string) {
    return string ? CFIndex(string->units.size()) : 0;
}

const uint16_t* CFStringGetCharactersPtr(CFStringRef string) {
    // Points into the string's own storage, so appending to or replacing a mutable string can
    // invalidate it.
    return string ? reinterpret_cast<const uint16_t*>(string->units.data()) : nullptr;
}

std::u16string CFStringGetUnits(CFStringRef string) {
    return string ? string->units : std::u16string();
}

CFMutableStringRef CFStringCreateMutable(CFIndex /*maxLength*/) {
    return new CFStringObject;
}

void CFStringAppendCharacters(CFMutableStringRef string, const uint16_t* characters, CFIndex length) {
    if (!string || !characters || length <= 0) return;
    string->units.append(reinterpret_cast<const char16_t*>(characters), size_t(length));
}

void CFStringReplaceAll(CFMutableStringRef string, CFStringRef replacement) {
    // A null replacement keeps the old content, which case mapping relies on when ICU fails.
    if (!string || !replacement || string == replacement) return;
    string->units = replacement->units;
}

CFDataRef CFDataCreate(const uint8_t* bytes, CFIndex length) {
    if (length < 0 || (!bytes && length > 0)) return nullptr;
    auto* data = new CFDataObject;
    data->bytes.assign(bytes, bytes + length);
    return data;
}

CFIndex CFDataGetLength(CFDataRef data) {
    return data ? CFIndex(data->bytes.size()) : 0;
}

const uint8_t* CFDataGetBytePtr(CFDataRef data) {
    return data ? data->bytes.data() : nullptr;
}

CFArrayRef CFArrayCreateWithValues(const void* const* values, CFIndex count) {
    if (count < 0 || (!values && count > 0)) return nullptr;
    auto* array = new CFArrayObject;
    array->values.assign(values, values + count);
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    return array ? CFIndex(array->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    // The sign is tested before the cast, which would turn a negative index into a huge one. A
    // null result can also be a stored null.
    return array && index >= 0 && size_t(index) < array->values.size() ? array->values[size_t(index)]
                                                                       : nullptr;
}

}  // namespace host
