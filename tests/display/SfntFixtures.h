/*
 * Builds font files in memory and opens them for the tests. Table bodies go into a map from tag to
 * bytes, `buildSfnt` or `buildCollection` turns such maps into a file, and `OpenedFont` takes the
 * file through container and font. Both builders share `writeFace`, which writes a directory to
 * the output but gathers the bodies in a separate tail. The tail is appended after the last
 * directory, so its position has to be computed before anything is written.
 */
#pragma once
// Small sfnt files for the font library's tests: `SfntBuilder` lays out a table
// directory over tables given as bytes (and, with several faces, a collection header),
// `Bytes` writes big-endian fields, and `OpenedFont` opens a file through a container
// with the process allocator. The Debian fonts the tests compare with FreeType are read
// by `readFontFile`.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "text/layout/fonts/SfntFont.h"

namespace coreplayer::fonttest {

// The appending methods return the object, so calls chain in file order. Values are cut to the
// field's width, so a negative number comes out as its two's complement.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u8(uint32_t v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u24(uint32_t v) { return u8(v >> 16).u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& bytes(const std::vector<uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    Bytes& zeros(size_t count) {
        data.resize(data.size() + count);
        return *this;
    }
    // Overwrites two bytes written earlier, for a length known only at the end; `at + 1` must
    // already lie inside `data`.
    void put16(size_t at, uint32_t v) {
        data[at] = uint8_t(v >> 8);
        data[at + 1] = uint8_t(v);
    }
};

using Tables = std::map<std::string, std::vector<uint8_t>>;

// One face's directory and tables, starting at `base` in the finished file.
inline void writeFace(Bytes& out, const Tables& tables, uint32_t base, std::vector<uint8_t>& tail,
                      uint32_t tailBase) {
    // Twelve header bytes and 16 for each record are the sizes the callers use to place the tail.
    // The map iterates in tag order, which gives the sorted directory the format requires. A tag
    // needs exactly four characters, or the fields after it shift.
    out.u32(0x00010000).u16(uint32_t(tables.size())).u16(0).u16(0).u16(0);
    for (const auto& [tag, body] : tables) {
        for (char c : tag) out.u8(uint8_t(c));
        // The offset is taken before the body is appended, and the length leaves out the padding
        // that puts the next body on a four-byte boundary.
        out.u32(0).u32(tailBase + uint32_t(tail.size())).u32(uint32_t(body.size()));
        tail.insert(tail.end(), body.begin(), body.end());
        while (tail.size() % 4) tail.push_back(0);
    }
    (void)base;
}

inline std::vector<uint8_t> buildSfnt(const Tables& tables) {
    Bytes out;
    std::vector<uint8_t> tail;
    // For `minimalTables` the tail starts at 12 + 16 × 2 = 44, with cmap's 44 bytes there and
    // head's 54 bytes at 88.
    writeFace(out, tables, 0, tail, uint32_t(12 + 16 * tables.size()));
    out.bytes(tail);
    return out.data;
}

inline std::vector<uint8_t> buildCollection(const std::vector<Tables>& faces) {
    uint32_t header = 12 + 4 * uint32_t(faces.size());
    uint32_t directories = 0;
    for (const Tables& face : faces) directories += 12 + 16 * uint32_t(face.size());
    Bytes out;
    out.u32(0x74746366).u32(0x00010000).u32(uint32_t(faces.size()));
    uint32_t at = header;
    // Offsets count from the start of the file: two faces of two tables each have directories at
    // 20 and 64, and the shared tail starts at 108.
    for (const Tables& face : faces) out.u32(at), at += 12 + 16 * uint32_t(face.size());
    std::vector<uint8_t> tail;
    for (const Tables& face : faces) writeFace(out, face, 0, tail, header + directories);
    out.bytes(tail);
    return out.data;
}

// head with the given unitsPerEm, box and loca format.
inline std::vector<uint8_t> headTable(uint32_t unitsPerEm = 1000, uint32_t locaFormat = 0,
                                      uint32_t macStyle = 0) {
    Bytes b;
    b.u16(1).u16(0).u32(0x10000).u32(0).u32(0x5F0F3CF5).u16(0).u16(unitsPerEm).zeros(16);
    // The box stays 0, 0 to 1000, 1000 whatever `unitsPerEm` is.
    b.u16(0).u16(0).u16(1000).u16(1000).u16(macStyle).u16(8).u16(2).u16(locaFormat).u16(0);
    return b.data;
}

inline std::vector<uint8_t> hheaTable(int ascender, int descender, int lineGap, uint32_t metrics) {
    Bytes b;
    b.u16(1)
        .u16(0)
        .u16(uint16_t(ascender))
        .u16(uint16_t(descender))
        .u16(uint16_t(lineGap))
        .zeros(24)
        .u16(metrics);
    return b.data;
}

// A cmap with one (3, 1) format 4 subtable mapping `first`..`last` to glyphs from 1.
inline std::vector<uint8_t> simpleCmap(uint32_t first, uint32_t last) {
    Bytes sub;
    sub.u16(4).u16(0).u16(0).u16(4).u16(4).u16(1).u16(0);
    // The delta is added modulo 65536: for 'A' it is 0xFFC0, and 65 + 0xFFC0 wraps to glyph 1. The
    // second segment is the 0xFFFF terminator the format demands, which its delta of 1 sends to
    // glyph 0.
    sub.u16(last).u16(0xFFFF).u16(0).u16(first).u16(0xFFFF).u16((1 - first) & 0xFFFF).u16(1).u16(0).u16(0);
    sub.put16(2, uint32_t(sub.data.size()));
    Bytes b;
    b.u16(0).u16(1).u16(3).u16(1).u32(12).bytes(sub.data);
    return b.data;
}

inline Tables minimalTables() {
    return {{"head", headTable()}, {"cmap", simpleCmap('A', 'Z')}};
}

struct OpenedFont {
    std::vector<uint8_t> bytes;
    FontStatus status = 0;
    SfntContainer* container = nullptr;
    SfntFont* font = nullptr;

    explicit OpenedFont(std::vector<uint8_t> file, uint32_t face = 0, const FontRequest* request = nullptr)
        : bytes(std::move(file)) {
        container =
            sfntCreateContainer(processFontAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
        // One status serves both steps, so when the container fails its error is still there to be
        // read.
        if (container) font = openFont(processFontAllocator(), &status, &container->source, face, request);
    }
    // The font goes first because it was opened on the container's source. After a failed open
    // either pointer may be null.
    ~OpenedFont() {
        closeFont(font, nullptr);
        sfntDestroyContainer(container);
    }
    // A copy would hold the same two pointers, and they would be released twice.
    OpenedFont(const OpenedFont&) = delete;
    OpenedFont& operator=(const OpenedFont&) = delete;
};

// A path that cannot be opened gives an empty vector rather than an error, so the failure shows up
// later, when the font is opened.
inline std::vector<uint8_t> readFontFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Order matters: a test takes the first entry alone as its example of a font not built by the font
// tool.
inline const std::vector<std::string>& debianFonts() {
    static const std::vector<std::string> paths = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
    };
    return paths;
}

// OpenType fonts with CFF outlines.
inline const std::vector<std::string>& debianCffFonts() {
    static const std::vector<std::string> paths = {
        "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
        "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf",
        "/usr/share/fonts/opentype/urw-base35/C059-Bold.otf",
        "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf",
        "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf",
        "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf",
        "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf",
        "/usr/share/fonts/opentype/urw-base35/D050000L.otf",
    };
    return paths;
}

}  // namespace coreplayer::fonttest
