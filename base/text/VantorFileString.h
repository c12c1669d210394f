#pragma once
// A file-system path in up to three forms: the system code page (`native`), UTF-8 and
// UTF-16. One form is authoritative (UTF-8 or native, by the mode); the others are
// derived on first request and cached, and setting the authoritative form drops them.
// The separator is "/". Every buffer is owned except the shared empty path buffer.

#include <cstdint>

namespace Zunder {

class VantorFileString {
public:
    VantorFileString();
    explicit VantorFileString(const char* utf8Text);
    VantorFileString(const VantorFileString& other);
    VantorFileString& operator=(const VantorFileString& other);
    ~VantorFileString() { clear(); }

    void assign(const char* utf8Text);
    void assignUtf16(const char16_t* units);
    // Sets the authoritative form of the current mode.
    void assignInMode(const char* text);
    void setEmpty() { assign(""); }
    void setNativeMode() { m_utf8Mode = 0; }
    void clear();

    const char* utf8();
    const char* native();
    const char16_t* utf16();

    bool isEmpty() const;
    bool equals(VantorFileString& other);
    bool isUtf8Mode() const { return m_utf8Mode != 0; }

    static VantorFileString concat(VantorFileString& a, VantorFileString& b, int32_t utf8Mode);
    void append(VantorFileString& other);
    void prepend(VantorFileString& other);
    bool appendCharIfMissing(int byte);
    void appendComponent(VantorFileString& other);
    void appendComponent(const char* utf8Text);
    // Cuts the last component off this path into `last` (when given); false, with the
    // whole path in `last`, when there is no "/".
    bool splitLastComponent(VantorFileString* last);

private:
    void copyFrom(const VantorFileString& other);
    void takeFrom(VantorFileString& other);

    char* m_native = nullptr;
    char* m_utf8 = nullptr;
    char16_t* m_utf16 = nullptr;
    int32_t m_utf8Mode = 1;
};

}  // namespace Zunder
