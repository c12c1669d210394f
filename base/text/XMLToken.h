#pragma once
// One token of the byte XML tokenizer. `text` always points either at the token's own
// inline buffer (texts of up to 31 bytes) or at a systemAlloc'd buffer the token owns;
// a cleared token points at the empty inline buffer. Every attribute node, its name and
// its value are systemAlloc'd and owned by the token. The newest attribute is at the
// head, so the list runs in reverse document order.

#include <cstdint>

namespace Zunder {

class XMLToken {
public:
    enum Kind : int32_t {
        kNone = 0,
        kTag = 1,
        kText = 3,
        kXmlDeclaration = 4,
        kDoctype = 5,
        kCData = 6,
    };

    struct Attribute {
        Attribute* next;
        char* name;
        char* value;
    };

    static constexpr int kInlineCapacity = 32;

    XMLToken();
    ~XMLToken() { clear(); }
    XMLToken(const XMLToken&) = delete;
    XMLToken& operator=(const XMLToken&) = delete;

    void clear();
    // Takes ownership of both systemAlloc'd strings. False, with both freed, when the
    // node cannot be allocated.
    bool addAttribute(char* name, char* value);
    // The value of the first node whose name matches ASCII case-insensitively.
    const char* findAttribute(const char* name) const;
    // Leading digits are enough; trailing characters are allowed.
    bool findAttributeNumber(const char* name, double* out) const;
    bool findAttributeInt(const char* name, int* out) const;

    bool usesInlineBuffer() const { return text == inlineBuffer; }

    char inlineBuffer[kInlineCapacity];
    char* text;
    int32_t kind;
    int32_t emptyElement;
    Attribute* attributes;
};

}  // namespace Zunder
