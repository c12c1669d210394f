#pragma once
// A stack record holding a zero-terminated UTF-16 copy of a script string in the
// string's collector, freed when the record goes. A null or empty string reads as a
// shared empty text.

#include <cstdint>

namespace Quenvar {

class String;

class Utf16StringHolder {
public:
    explicit Utf16StringHolder(String* string);
    ~Utf16StringHolder();
    Utf16StringHolder(const Utf16StringHolder&) = delete;
    Utf16StringHolder& operator=(const Utf16StringHolder&) = delete;

    const char16_t* data;
    int32_t length;
};

}  // namespace Quenvar
