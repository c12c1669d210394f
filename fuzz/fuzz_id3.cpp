// Bytes from outside as the start of an MP3 (or all of it) through the ID3 tag reader.
// The first byte's bit 0 says whether the bytes are complete (so the version 1 block at
// their end is read too). Every field has a name and no text holds a NUL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/sound/Id3Tags.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Texts are cut at their first NUL. (A UTF-8 frame's bytes pass as they are, so an
// ill-formed sequence in one is the frame's own and left to the text's reader.)
bool cutAtNul(const std::string& text) {
    return text.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const coreplayer::Id3Fields read = coreplayer::readId3Fields(data + 1, size - 1, data[0] & 1);
    for (const coreplayer::Id3Field& field : read.fields) {
        check(!field.name.empty());
        check(cutAtNul(field.value));
    }
    for (const std::string& comment : read.comments) check(cutAtNul(comment));
    return 0;
}
