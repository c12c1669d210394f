#pragma once
// One token of the UTF-16 XML tokenizer. The token text is not copied: it is the range
// [start, start + length) of the tokenizer's units. Only attributes are copied; every
// node and its NUL-terminated name and value are systemAlloc'd and owned by the token,
// newest first, so the list runs in reverse document order.

#include <cstdint>

namespace Zunder {

class XMLToken16 {
public:
    struct Attribute {
        Attribute* next;
        char16_t* name;
        char16_t* value;
    };

    XMLToken16() = default;
    ~XMLToken16() { clear(); }
    XMLToken16(const XMLToken16&) = delete;
    XMLToken16& operator=(const XMLToken16&) = delete;

    void clear();
    // Takes ownership of both systemAlloc'd strings. False, with both freed, when the
    // node cannot be allocated.
    bool addAttribute(char16_t* name, char16_t* value);

    // Kinds as for the byte tokenizer's `XMLToken`.
    int32_t kind = 0;
    uint8_t emptyElement = 0;
    uint8_t hasEntities = 0;
    uint8_t isEndTag = 0;
    Attribute* attributes = nullptr;
    int32_t start = 0;
    int32_t length = 0;
};

}  // namespace Zunder
