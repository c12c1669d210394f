#pragma once
// The text fields of the ID3 tags in an MP3's bytes, as a Sound's id3 object shows
// them: the version 1 block at the end of complete data first, then every text frame
// of a version 2 tag (major version 3 or 4) at the start, so version 2 values replace
// version 1 ones. Frames named in the mapping table set their property and, except
// COMM, also a property named by the frame id; COMM texts are listed in `comments`.
// Texts are UTF-8, cut at their first NUL; reads stay inside the given bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct Id3Field {
    std::string name;
    std::string value;
};

struct Id3Fields {
    std::vector<Id3Field> fields;  // in the order they are set
    std::vector<std::string> comments;
};

Id3Fields readId3Fields(const uint8_t* bytes, size_t size, bool complete);

}  // namespace coreplayer
