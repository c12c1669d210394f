#pragma once
// Stack records through which native code reads a script string as NUL-terminated
// UTF-8. The copy is a block of the string's collector, reachable from the stack for
// as long as the record lives, and freed when it goes. A null or empty string reads as
// a shared empty text.

#include <cstdint>
#include <string>

namespace Quenvar {

class String;

class Utf8StringHolder {
public:
    explicit Utf8StringHolder(String* string);
    ~Utf8StringHolder();
    Utf8StringHolder(const Utf8StringHolder&) = delete;
    Utf8StringHolder& operator=(const Utf8StringHolder&) = delete;

    const char* data;
    int32_t length;
};

// Also maps between positions in the string (its UTF-16 units: one per UTF-8 sequence,
// two for a four-byte one, the surrogate pair it came from) and byte offsets in the
// copy. One (index, offset) pair is cached, so walking forward through the text
// costs one pass in all.
class Utf8StringIndexHolder : public Utf8StringHolder {
public:
    explicit Utf8StringIndexHolder(String* string);

    int32_t toUtf8Index(int32_t index);
    int32_t toUtf16Index(int32_t offset);

    int32_t lastUtf16Index = 0;
    int32_t lastUtf8Offset = 0;
    bool isAscii;

private:
    int32_t sequenceLengthAt(int32_t offset) const;
    static int32_t unitsOfSequence(int32_t sequenceLength);
};

// The string's UTF-8 as a std::string (empty for null).
std::string utf8Copy(String* string);

}  // namespace Quenvar
