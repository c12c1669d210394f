// Writes small movies into a folder, one file each: the seed corpus of fuzz_movie. Each
// file starts with the target's switch byte. Three containers, legacy and script 3
// content, the shapes of the tags the reader knows, fonts, static text and text fields,
// shapes and movies cut short,
// sprites nested past the placement limits, and script blocks with the symbol classes
// and placement metadata the player's core takes.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "FuzzDeepScriptCode.h"
#include "FuzzMovieClassesCode.h"
#include "FuzzSpinningScriptCode.h"
#include "tests/player/MovieBytes.h"
#include "tools/swf/FreeTypeFont.h"
#include "tools/swf/MovieWriter.h"
#include "vm/abc/CompiledBlockRecord.h"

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

// The stub a movie's script block carries to name a compiled block.
Bytes stubOf(const Quenvar::CompiledBlockRecord& record) {
    Bytes stub(4, 0);
    stub.insert(stub.end(), record.identifier,
                record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength);
    return stub;
}

// The flagged form; bit 0 of the flags makes the entry script wait for a lookup.
Bytes doAbc2(const Bytes& block, uint32_t flags = 0) {
    return tag(82, concat({u32(flags), str("block"), block}));
}

Bytes symbolClasses(std::initializer_list<std::pair<uint16_t, const char*>> links) {
    Bytes body = u16(uint32_t(links.size()));
    for (const auto& [id, name] : links) body = concat({body, u16(id), str(name)});
    return tag(76, body);
}

// A fourth-form record that places character `id` at `depth` with AMF3 metadata.
Bytes placeWithMetadata(uint16_t id, uint16_t depth, const Bytes& metadata) {
    return tag(94, concat({bytes({0x06, 0x00}), u16(depth), u16(id), identityMatrix(), metadata}));
}

// Script 3 movies whose blocks name the fuzz blocks: classes linked to the root, a
// sprite and a shape, a root class that is no Sprite, a stub of no known block, a
// lazy block, an entry script that only the timeout ends (under a short script limit
// and under the default one) and one that only the stack limit ends.
std::vector<std::pair<std::string, Bytes>> scriptBlockMovies() {
    const Bytes classes = stubOf(abcblock::FuzzMovieClasses::record);
    const Bytes spinning = stubOf(abcblock::FuzzSpinningScript::record);
    const Bytes deep = stubOf(abcblock::FuzzDeepScript::record);
    Bytes unknown = classes;
    unknown.back() ^= 0xFF;
    const Bytes sprite = tag(39, concat({u16(2), u16(1), placeTag(1, 1), tag(1), tag(0)}));
    // An object with the dynamic member a = "b", and a string.
    const Bytes object = bytes({0x0A, 0x0B, 0x01, 0x03, 'a', 0x06, 0x03, 'b', 0x01});
    const Bytes text = bytes({0x06, 0x05, 'h', 'i'});
    const Bytes linked =
        concat({doAbc2(classes), shape(1), sprite,
                symbolClasses({{0, "fuzz.movie.Root"}, {2, "fuzz.movie.Clip"}, {1, "fuzz.movie.Plain"}}),
                placeWithMetadata(2, 1, object), placeWithMetadata(1, 2, text), tag(1),
                placeWithMetadata(1, 3, bytes({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})), tag(1), tag(0)});
    const Bytes scriptLimits = tag(65, concat({u16(64), u16(1)}));
    return {
        {"linked-classes", linked},
        {"root-not-a-sprite",
         concat({tag(72, classes), symbolClasses({{0, "fuzz.movie.Plain"}}), tag(1), tag(0)})},
        {"unknown-and-lazy-blocks",
         concat({tag(72, unknown), doAbc2(classes, 1), shape(1), placeTag(1, 1), tag(1),
                 symbolClasses({{0, "fuzz.movie.Root"}, {1, "fuzz.movie.Missing"}}), tag(1), tag(0)})},
        {"spinning-entry-limited", concat({scriptLimits, doAbc2(spinning), tag(1), tag(0)})},
        {"spinning-entry", concat({doAbc2(spinning), tag(1), tag(0)})},
        {"deep-entry",
         concat({doAbc2(deep), doAbc2(classes), symbolClasses({{0, "fuzz.movie.Root"}}), tag(1), tag(0)})},
    };
}

}  // namespace

// A button record with no translation and, in the second button form, no colour
// transform.
Bytes buttonRecord(uint8_t states, uint16_t id, uint16_t depth, bool secondForm) {
    return concat({bytes({states}), u16(id), u16(depth), bytes({0}), secondForm ? bytes({0}) : Bytes{}});
}

// Both button forms with their colour-transform and sound tags, placed and moved; and
// buttons whose records are cut, name no character or name themselves.
std::vector<std::pair<std::string, Bytes>> buttonMovies() {
    const Bytes condition = concat({u16(0), u16(0x000F), bytes({0})});
    const Bytes secondForm =
        tag(34, concat({u16(5), bytes({1}), u16(2 + 14 + 1), buttonRecord(0x01, 1, 1, true),
                        buttonRecord(0x0E, 2, 1, true), bytes({0}), condition}));
    const Bytes firstForm = tag(7, concat({u16(6), buttonRecord(0x0F, 1, 2, false), bytes({0, 0})}));
    const Bytes parts =
        concat({tag(23, concat({u16(6), bytes({0})})), tag(17, concat({u16(5), Bytes(8, 0)}))});
    const Bytes shapes = concat({shape(1), shape(2)});
    return {
        {"buttons", concat({shapes, secondForm, firstForm, parts, placeTag(5, 1), placeTag(6, 2), tag(1),
                            tag(26, concat({bytes({0x01}), u16(1)})), tag(1), tag(0)})},
        {"button-cut-record",
         concat({shapes, tag(34, concat({u16(5), bytes({0}), u16(0), bytes({0x0F, 1, 0, 1})})),
                 placeTag(5, 1), tag(1), tag(0)})},
        {"button-strange-records",
         concat(
             {shapes,
              tag(34, concat({u16(5), bytes({0}), u16(0), buttonRecord(0x0F, 99, 1, true),
                              buttonRecord(0x0F, 5, 2, true), buttonRecord(0x30, 1, 3, true), bytes({0})})),
              placeTag(5, 1), tag(1), tag(0)})},
    };
}

// Writer movies of text: a second-form font with its font info, static text in both
// forms and a text field naming the font; a third-form font with wide offsets under
// translucent static text; and a first-form font whose text names a glyph past it.
std::vector<std::pair<std::string, Bytes>> textMovies() {
    namespace sw = swfwriter;
    const std::u16string characters = u"Ag";
    std::vector<std::pair<std::string, Bytes>> movies;
    for (int version : {2, 3}) {
        const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), 1, version, characters);
        sw::FontInfo info;
        info.fontId = 1;
        info.name = font.name;
        info.second = version == 3;
        info.codes = {'A', 'g'};
        sw::Text text;
        text.id = 2;
        text.version = version == 3 ? 2 : 1;
        text.bounds = {0, 2000, -1000, 400};
        sw::TextRecord record;
        record.fontId = 1;
        record.height = 600;
        record.color = sw::Rgba{10, 20, 30, 128};
        record.x = 20;
        record.y = 700;
        record.glyphs = sw::layOutRun(font, u"Agg", 600);
        record.glyphs.emplace_back(7, 100);
        text.records = {record};
        sw::EditText field;
        field.id = 3;
        field.bounds = {0, 2000, 0, 400};
        field.font = std::pair<uint16_t, uint16_t>{1, 240};
        field.color = sw::Rgba{0, 0, 0, 255};
        field.maxChars = 20;
        field.layout = sw::EditText::Layout{1, 40, 40, 0, 0};
        field.variableName = "v";
        field.initialText = "Ag";
        sw::MovieDescription movie;
        movie.version = 8;
        movie.frames.push_back(
            sw::Frame{std::nullopt,
                      {font, info, text, field, sw::PlaceObject{.depth = 1, .characterId = 2},
                       sw::PlaceObject{.depth = 2, .characterId = 3}}});
        movies.emplace_back("text-font" + std::to_string(version), sw::writeMovie(movie));
    }
    // A first-form font of one glyph and its font info, under text of two glyphs whose
    // second index is past the font.
    const Bytes glyph = bytes({0x10, 0x15, 0x00, 0x00, 0x00});
    const Bytes firstForm = tag(10, concat({u16(1), u16(2), glyph}));
    const Bytes staticText = tag(
        11, concat({u16(2), rect16(100, 100), bytes({0x00, 2, 8}),
                    bytes({0x8F, 1, 0, 255, 0, 0, 10, 0, 10, 0, 100, 0, 2, 0x0F, 0xF4, 0x00}), bytes({0})}));
    movies.emplace_back(
        "text-first-form",
        movieFile(concat({firstForm, tag(13, concat({u16(1), bytes({1, 'F', 0}), bytes({'A'})})), staticText,
                          placeTag(2, 1), tag(1), tag(0)})));
    return movies;
}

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
    // Each whole, with the player's core, and in chunks.
    MovieOptions script3 = options;
    script3.frameCount = 2;
    for (const auto& [name, tags] : scriptBlockMovies()) {
        const Bytes file = movieFile(concat({tag(69, u32(8)), tags}), script3);
        write(folder, "script-blocks-" + name, 0x40, file);
        write(folder, "script-blocks-" + name + "-chunked", 0x52, file);
    }
    for (const auto& [name, tags] : buttonMovies()) {
        write(folder, name, 0x00, movieFile(tags, options));
        write(folder, name + "-chunked", 0x13, movieFile(tags, options));
    }
    for (const auto& [name, file] : textMovies()) {
        write(folder, name, 0x00, file);
        write(folder, name + "-chunked", 0x13, file);
    }
    return 0;
}
