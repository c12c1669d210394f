// Writes small movies into a folder, one file each: the seed corpus of fuzz_movie. Each
// file starts with the target's switch byte. Three containers, legacy and script 3
// content, the shapes of the tags the reader knows, shapes and movies cut short, and
// sprites nested past the placement limits.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/player/MovieBytes.h"

using namespace movietest;

namespace {

void write(const std::string& folder, const std::string& name, uint8_t switches, const Bytes& file) {
    std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fputc(switches, out);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

Bytes placeTag(uint16_t id, uint16_t depth) {
    return tag(26, concat({bytes({0x06}), u16(depth), u16(id), bytes({0})}));
}

Bytes shape(uint16_t id) {
    return tag(2, concat({u16(id), rect16(100, 100), bytes({0, 0, 0})}));
}

Bytes legacyTags() {
    return concat({tag(9, bytes({1, 2, 3})), shape(1), shape(2), placeTag(1, 1), tag(43, str("a")),
                   tag(12, bytes({0})), tag(1), placeTag(2, 2), tag(28, u16(1)),
                   tag(56, concat({u16(1), u16(2), str("two")})), tag(1),
                   tag(39, concat({u16(3), u16(1), tag(1), tag(0)})), tag(1), tag(0)});
}

Bytes script3Tags() {
    Bytes reference(24, 0);
    return concat(
        {tag(69, u32(8)), tag(86, concat({bytes({1, 0}), str("Scene"), bytes({1, 1}), str("a")})),
         tag(82, concat({u32(1), str("b"), reference})), tag(87, concat({u16(4), u32(0), bytes({7})})),
         tag(76, concat({u16(1), u16(4), str("Data")})), shape(1), placeTag(1, 1), tag(1),
         tag(70, concat({bytes({0x01, 0x22}), u16(1), bytes({3, 0})})), tag(72, reference), tag(1), tag(0)});
}

// Shapes whose tag ends inside a fill, a line style or a record, each followed by an
// empty tag of an unknown code so that the reads go on into the movie's bytes.
std::vector<Bytes> cutShapeTags() {
    const Bytes bodies[] = {
        bytes({0x02, 0x00, 255, 0, 0, 0x00, 9}),       bytes({0x02, 0x00, 255, 0, 0}),
        bytes({0x01, 0x10, 0x00, 0x02, 0, 255, 0, 0}), bytes({0x01, 0x41, 0x01}),
        bytes({0x00, 0x02, 20, 0, 1, 2, 3, 20}),       bytes({0x01, 0x00, 255, 0, 0, 0x00, 0x10, 0x05, 0x00}),
    };
    std::vector<Bytes> tags;
    for (const Bytes& body : bodies)
        tags.push_back(concat({tag(2, concat({u16(1), rect16(100, 100), body})), tag(100)}));
    return tags;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string folder = argv[1];
    const Container containers[] = {Container::Fws, Container::Cws, Container::Zws};
    const char* names[] = {"fws", "cws", "zws"};
    for (int i = 0; i < 3; ++i) {
        MovieOptions options;
        options.container = containers[i];
        options.version = 13;
        options.frameCount = 3;
        write(folder, std::string("legacy-") + names[i], static_cast<uint8_t>(0x15 + i),
              movieFile(legacyTags(), options));
        write(folder, std::string("script3-") + names[i], static_cast<uint8_t>(0x42 + 16 * i),
              movieFile(script3Tags(), options));
    }
    write(folder, "jpeg", 0x00, bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}));
    int shapeIndex = 0;
    for (const Bytes& shapeTag : cutShapeTags())
        write(folder, "cut-shape-" + std::to_string(shapeIndex++), 0x00,
              movieFile(concat({shapeTag, placeTag(1, 1), tag(1), tag(1), tag(0)})));
    // The legacy movie cut in its file header, its frame header, a tag header, a long tag
    // header and a tag body, and between tags.
    MovieOptions options;
    options.version = 13;
    options.frameCount = 3;
    Bytes tags = legacyTags();
    tags.resize(tags.size() - 2);  // its End tag
    const Bytes whole = movieFile(concat({tags, tag(87, Bytes(80, 3), true), tag(1), tag(0)}), options);
    const size_t longTag = whole.size() - 4 - 86;
    for (size_t length : {size_t{5}, size_t{12}, size_t{40}, longTag + 1, longTag + 3, longTag + 30, longTag})
        write(folder, "cut-movie-" + std::to_string(length), 0x00,
              Bytes(whole.begin(), whole.begin() + long(length)));
    // Movies whose reading once depended on the chunking, each whole and in small chunks:
    // empty debugger and limit tags before the next tag, frames after the End tag of a
    // file shorter than declared, a shape with more fill styles than its tag holds, and
    // a first frame of many small tags.
    const Bytes filler = tag(100, Bytes(20, 0));
    const Bytes afterEnd = concat({shape(1), placeTag(1, 1), tag(1), tag(0), tag(1), placeTag(1, 2), tag(1)});
    MovieOptions longer = options;
    longer.fileLength = static_cast<int64_t>(movieFile(afterEnd, options).size() + 50);
    Bytes manyTags;
    for (int i = 0; i < 2000; ++i) manyTags.insert(manyTags.end(), {0, 0x19});
    const std::pair<const char*, Bytes> chunked[] = {
        {"empty-debugger-tag",
         movieFile(concat({filler, tag(64), shape(1), placeTag(1, 1), tag(1), tag(0)}))},
        {"empty-limit-tags",
         movieFile(concat({filler, tag(65), tag(63), shape(1), placeTag(1, 1), tag(1), tag(0)}))},
        {"frames-after-end", movieFile(afterEnd, longer)},
        {"fills-past-the-shape",
         movieFile(concat({tag(2, concat({u16(1), rect16(100, 100), bytes({0x20, 0x00, 255, 0, 0})})),
                           tag(100), placeTag(1, 1), tag(1), tag(1), tag(0)}))},
        {"many-small-tags", movieFile(concat({manyTags, shape(1), placeTag(1, 1), tag(1), tag(0)}))},
    };
    for (const auto& [name, file] : chunked) {
        write(folder, std::string(name) + "-whole", 0x00, file);
        write(folder, std::string(name) + "-chunked", 0x13, file);
    }
    // 16,000 sprites each placing the one before, and twelve levels each placing the
    // one below four times.
    for (auto [levels, copies] : {std::pair{16000, 1}, std::pair{12, 4}})
        write(folder, "nested-sprites-" + std::to_string(levels) + "x" + std::to_string(copies), 0x00,
              movieFile(concat(
                  {nestedSprites(levels, copies), placeTag(uint16_t(levels + 1), 1), tag(1), tag(0)})));
    return 0;
}
