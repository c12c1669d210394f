/*
 * Holds one path as system code page bytes, UTF-8 and UTF-16, of which m_utf8Mode names the
 * authoritative form: UTF-8 when set, else the native bytes. The other forms are converted on
 * first request and kept. Every change clears all three before storing a new one, so no stale
 * conversion survives, and pointers handed out earlier end there. Joining builds a separate path
 * through concat and moves its buffers in with takeFrom.
 */
#include "base/text/VantorFileString.h"

#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/TextEncoding.h"

namespace Zunder {

namespace {

// Never written or freed.
char s_sharedEmptyPath[1] = {0};

bool isShared(const char* buffer) {
    return buffer == s_sharedEmptyPath;
}

char* copyOrEmpty(const char* text) {
    // The copy gets its own one-byte buffer, while a null form stays null and is still converted
    // on demand.
    if (isShared(text)) return copyCString("");
    return text ? copyCString(text) : nullptr;
}

size_t unitsOf(const char16_t* units) {
    size_t count = 0;
    while (units[count]) ++count;
    return count;
}

}  // namespace

VantorFileString::VantorFileString() : m_utf8(s_sharedEmptyPath) {}

VantorFileString::VantorFileString(const char* utf8Text) {
    assign(utf8Text);
}

VantorFileString::VantorFileString(const VantorFileString& other) {
    copyFrom(other);
}

VantorFileString& VantorFileString::operator=(const VantorFileString& other) {
    if (this == &other) return *this;
    clear();
    copyFrom(other);
    return *this;
}

void VantorFileString::copyFrom(const VantorFileString& other) {
    m_native = copyOrEmpty(other.m_native);
    m_utf8 = copyOrEmpty(other.m_utf8);
    if (other.m_utf16) {
        const size_t bytes = (unitsOf(other.m_utf16) + 1) * sizeof(char16_t);
        m_utf16 = static_cast<char16_t*>(systemAlloc(bytes, 0));
        std::memcpy(m_utf16, other.m_utf16, bytes);
    }
    m_utf8Mode = other.m_utf8Mode;
}

// The two paths must be distinct, since clear would drop the buffers about to be moved. Nulling
// the source leaves each buffer with one owner.
void VantorFileString::takeFrom(VantorFileString& other) {
    clear();
    m_native = other.m_native;
    m_utf8 = other.m_utf8;
    m_utf16 = other.m_utf16;
    m_utf8Mode = other.m_utf8Mode;
    other.m_native = nullptr;
    other.m_utf8 = nullptr;
    other.m_utf16 = nullptr;
}

// The mode is left as it was; assignInMode relies on that.
void VantorFileString::clear() {
    systemFree(m_native);
    if (!isShared(m_utf8)) systemFree(m_utf8);
    systemFree(m_utf16);
    m_native = m_utf8 = nullptr;
    m_utf16 = nullptr;
}

// The text must not point into this path's own forms, which are freed before it is read.
void VantorFileString::assign(const char* utf8Text) {
    clear();
    m_utf8 = utf8Text && *utf8Text ? copyCString(utf8Text) : s_sharedEmptyPath;
    m_utf8Mode = 1;
}

void VantorFileString::assignUtf16(const char16_t* units) {
    clear();
    m_utf8 = utf16ToUtf8Alloc(units, false);
    m_utf8Mode = 1;
}

void VantorFileString::assignInMode(const char* text) {
    if (m_utf8Mode) {
        assign(text);
        return;
    }
    clear();
    m_native = copyCString(text ? text : "");
}

const char* VantorFileString::utf8() {
    // In UTF-8 mode a null m_utf8 is the answer, as the native bytes would only be derived from
    // it.
    if (m_utf8 || m_utf8Mode) return m_utf8;
    if (m_native) m_utf8 = encodedBytesToUtf8(m_native, 6, 0);
    return m_utf8;
}

const char* VantorFileString::native() {
    if (!m_native) {
        if (const char* text = utf8()) m_native = utf8ToSystemCodePage(text, 0);
    }
    return m_native;
}

const char16_t* VantorFileString::utf16() {
    if (!m_utf16) {
        if (const char* text = utf8()) m_utf16 = utf8ToUtf16Alloc(text);
    }
    return m_utf16;
}

bool VantorFileString::isEmpty() const {
    const char* authoritative = m_utf8Mode ? m_utf8 : m_native;
    return !authoritative || !*authoritative;
}

bool VantorFileString::equals(VantorFileString& other) {
    const char* a = utf8();
    const char* b = other.utf8();
    // A path without a UTF-8 form equals nothing, not even another such path.
    return a && b && std::strcmp(a, b) == 0;
}

VantorFileString VantorFileString::concat(VantorFileString& a, VantorFileString& b, int32_t utf8Mode) {
    VantorFileString result;
    // Drops the shared empty text set by the constructor; in native mode utf8() would otherwise
    // return it instead of converting the joined bytes.
    result.clear();
    result.m_utf8Mode = utf8Mode;
    const char* first = utf8Mode ? a.utf8() : a.native();
    const char* second = utf8Mode ? b.utf8() : b.native();
    if (!first || !second) return result;  // a side without a form gives a path without forms
    char* joined = concatCStrings(first, second);
    if (utf8Mode)
        result.m_utf8 = joined;
    else
        result.m_native = joined;
    return result;
}

void VantorFileString::append(VantorFileString& other) {
    // The join is complete before takeFrom frees the old buffers, so a path can be appended to
    // itself.
    VantorFileString joined = concat(*this, other, m_utf8Mode);
    takeFrom(joined);
}

void VantorFileString::prepend(VantorFileString& other) {
    VantorFileString joined = concat(other, *this, m_utf8Mode);
    takeFrom(joined);
}

bool VantorFileString::appendCharIfMissing(int byte) {
    if (byte < 1) return false;
    const char* text = utf8();
    // The cast matters where char is signed: byte 0xE9 would compare as -23 and never match 233.
    if (text && *text && static_cast<unsigned char>(text[std::strlen(text) - 1]) == byte) return false;
    const char one[2] = {char(byte), 0};
    VantorFileString tail(one);
    append(tail);
    return true;
}

// Both "a" and "a/" with "b" give "a/b"; a slash leading the second part is kept, so "/b" gives
// "a//b".
void VantorFileString::appendComponent(VantorFileString& other) {
    appendCharIfMissing('/');
    append(other);
}

void VantorFileString::appendComponent(const char* utf8Text) {
    VantorFileString other(utf8Text);
    appendComponent(other);
}

bool VantorFileString::splitLastComponent(VantorFileString* last) {
    // Without a slash, last keeps this whole copy and the path is unchanged.
    if (last) *last = *this;
    const char* authoritative = m_utf8Mode ? utf8() : native();
    const char* slash = authoritative ? std::strrchr(authoritative, '/') : nullptr;
    if (!slash) return false;
    // Both parts are copied first because assignInMode frees the buffer they lie in. "a/b/c" gives
    // "a/b" and "c", "/c" gives "" and "c".
    char* before = copyCStringN(authoritative, int(slash - authoritative));
    char* after = copyCString(slash + 1);
    if (last) {
        last->m_utf8Mode = m_utf8Mode;
        last->assignInMode(after);
    }
    assignInMode(before);
    systemFree(before);
    systemFree(after);
    return true;
}

}  // namespace Zunder
