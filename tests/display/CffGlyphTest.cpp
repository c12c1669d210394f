// The CFF side of the font library: charstring operators, widths, hints and flex on
// hand-assembled CFF data, hostile charstrings ending with their codes, DICT values, a
// CID-keyed font with two FDs, the built-in notdef font, and every glyph of Debian CFF
// fonts against FreeType's unhinted outlines.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/display/FreeTypeOutlines.h"
#include FT_DRIVER_H
#include FT_MODULE_H
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/CffCharstring.h"
#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/FontSource.h"
#include "text/layout/fonts/NotdefFont.h"

namespace coreplayer {
namespace {

using namespace fonttest;
using ByteList = std::vector<uint8_t>;

// Charstring and DICT bytes: numbers as 16-bit integers (28) or 16.16 values (255).
struct Cs {
    // Every method appends to b and returns the same object, so calls chain. They change a named
    // Cs in place, which is why the cases below extend a copy, as in Cs(move).
    ByteList b;
    // Three bytes, whatever the value: 28, then the high and the low byte. −107 becomes 28, 255,
    // 149. The value has to fit a signed 16-bit integer, since higher bits are dropped.
    Cs& n(int v) {
        b.insert(b.end(), {28, uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    // Five bytes, with the 16.16 value stored high byte first: 0x18000 becomes 255, 0, 1, 128, 0
    // and reads back as 1.5. The prefix 255 means a number in charstrings only; a DICT reserves
    // it.
    Cs& fixed(int32_t v) {
        b.insert(b.end(), {255, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    Cs& op(int v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    // Operators behind the escape byte 12 take two bytes, which the size sums in the builders
    // below count as 7 with their operand instead of 6.
    Cs& esc(int v) {
        b.insert(b.end(), {12, uint8_t(v)});
        return *this;
    }
    // Appends bytes with no encoding, for hintmask bytes, real-number nibbles and numbers that are
    // cut short on purpose.
    Cs& raw(ByteList more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Cs& repeat(int times, const Cs& part) {
        for (int i = 0; i < times; ++i) raw(part.b);
        return *this;
    }
};

// Uses the five-byte form (29) even for small values: 500 becomes 29, 0, 0, 1, 244. The builders
// rely on the fixed length, because they must know the size of a DICT before they know the offsets
// written in it.
ByteList dictInt(int32_t v) {
    return {29, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Builds a CFF INDEX with four-byte offsets. Its size is 2 + 1 + 4 × (n + 1) plus the data, so one
// item of one byte takes 12 bytes. An empty INDEX is just the two count bytes, with no offset size
// and no offsets.
ByteList indexOf(const std::vector<ByteList>& items) {
    Bytes b;
    b.u16(uint32_t(items.size()));
    if (items.empty()) return b.data;
    b.u8(4);
    // Offsets in an INDEX count from the byte before the data, so the first one is 1.
    uint32_t offset = 1;
    b.u32(offset);
    // Each step writes the end of one item, which is also the start of the next. Together with the
    // first offset that makes n + 1 entries, so the last item has an end too.
    for (const ByteList& item : items) b.u32(offset += uint32_t(item.size()));
    for (const ByteList& item : items) b.bytes(item);
    return b.data;
}

// A Private DICT (its own bytes, then Subrs right after it when there are any).
ByteList privateWithSubrs(const ByteList& extra, const std::vector<ByteList>& subrs) {
    ByteList dict = extra;
    if (!subrs.empty()) {
        // The Subrs offset counts from the start of the Private DICT. The entry itself is 6 bytes
        // (a five-byte number and operator 19), so extra.size() + 6 is the end of the DICT, where
        // the INDEX follows. For the 8 default bytes of CffDraft the offset is 14.
        ByteList at = dictInt(int32_t(extra.size() + 6));
        dict.insert(dict.end(), at.begin(), at.end());
        dict.push_back(19);
    }
    ByteList index = indexOf(subrs);
    // Without subroutines neither the Subrs operator nor an INDEX is written; an operator alone
    // would point past the DICT at unrelated data.
    if (!subrs.empty()) dict.insert(dict.end(), index.begin(), index.end());
    return dict;
}

// The result is 11 bytes long, two five-byte numbers and the operator. The Top DICT and FDArray
// size sums depend on that length.
ByteList sizeOffsetOp(uint32_t size, uint32_t offset, uint8_t op) {
    ByteList b = dictInt(int32_t(size)), o = dictInt(int32_t(offset));
    b.insert(b.end(), o.begin(), o.end());
    b.push_back(op);
    return b;
}

struct CffDraft {
    std::vector<ByteList> charstrings;
    std::vector<ByteList> localSubrs;
    std::vector<ByteList> globalSubrs;
    // Operator 20 sets the default width and 21 the nominal one. A charstring that names no width
    // gets 500; one that gives 42 gets 100 + 42 = 142.
    ByteList privateDict = Cs().n(500).op(20).n(100).op(21).b;
    ByteList topDict;  // extra Top DICT entries
};

// Offsets in the Top DICT count from the start of the file, so all parts except the Top DICT are
// built first, their sizes give the offsets, and the DICT is written last. The order of the output
// at the end must match the order of the sums.
ByteList buildCff(const CffDraft& d) {
    ByteList name = indexOf({{'T'}}), strings = indexOf({}), globals = indexOf(d.globalSubrs);
    ByteList charstrings = indexOf(d.charstrings);
    ByteList priv = privateWithSubrs(d.privateDict, d.localSubrs);
    // The Private operator's size covers the DICT alone, including the 6 bytes of the Subrs entry
    // but not the Subrs INDEX behind it.
    uint32_t privateSize = uint32_t(d.privateDict.size() + (d.localSubrs.empty() ? 0 : 6));
    // 6 bytes for the CharStrings entry and 11 for the Private entry, on top of the extra entries.
    // A new entry written below has to be added here, or the offsets after the Top DICT are wrong.
    uint32_t topSize = uint32_t(d.topDict.size() + 6 + 11);
    // The header takes 4 bytes, and 2 + 1 + 8 is what an INDEX with one item adds around the Top
    // DICT: count, offset size and two offsets. With no extra entries and no global subroutines
    // this is 4 + 12 + 11 + 17 + 2 + 2 = 48.
    uint32_t charStringsAt =
        uint32_t(4 + name.size() + 2 + 1 + 8 + topSize + strings.size() + globals.size());
    uint32_t privateAt = charStringsAt + uint32_t(charstrings.size());
    ByteList top = d.topDict;
    ByteList at = dictInt(int32_t(charStringsAt));
    top.insert(top.end(), at.begin(), at.end());
    top.push_back(17);
    ByteList p = sizeOffsetOp(privateSize, privateAt, 18);
    top.insert(top.end(), p.begin(), p.end());
    Bytes out;
    // The header bytes are major version 1, minor version 0, header size 4 and offset size 4.
    out.bytes({1, 0, 4, 4}).bytes(name).bytes(indexOf({top})).bytes(strings).bytes(globals);
    out.bytes(charstrings).bytes(priv);
    return out.data;
}

// A CID-keyed CFF: FD i has the given Private DICT and local Subrs; `fdSelect` is the
// FDSelect data.
struct FdDraft {
    ByteList privateDict;
    std::vector<ByteList> localSubrs;
};
// Uses the same approach as buildCff, with three more parts behind the charstrings: FDSelect, the
// FDArray INDEX and the Private data of all FDs. The FD dictionaries hold file offsets, so the
// place of the Private data must be known before they are built.
ByteList buildCidCff(const std::vector<ByteList>& glyphs, const std::vector<FdDraft>& fds,
                     const ByteList& fdSelect) {
    ByteList name = indexOf({{'C'}}), strings = indexOf({}), globals = indexOf({});
    ByteList charstrings = indexOf(glyphs);
    // The operator 12 30 is what marks the font as CID-keyed, and it has to come first in the Top
    // DICT. Its three zero operands are the two string ids and the supplement.
    ByteList ros = Cs().n(0).n(0).n(0).esc(30).b;
    // CharStrings takes 6 bytes; the glyph count, FDArray and FDSelect take 7 each because their
    // operators are escaped. With the 11 bytes of ros the DICT is 38 bytes long.
    uint32_t topSize = uint32_t(ros.size() + 6 + 7 + 7 + 7);
    uint32_t charStringsAt =
        uint32_t(4 + name.size() + 2 + 1 + 8 + topSize + strings.size() + globals.size());
    uint32_t fdSelectAt = charStringsAt + uint32_t(charstrings.size());
    uint32_t fdArrayAt = fdSelectAt + uint32_t(fdSelect.size());
    // The size of the FDArray INDEX before it exists: each FD dictionary holds only a Private
    // entry of 11 bytes. Two FDs give 2 + 1 + 12 + 22 = 37. Another entry in an FD dictionary
    // would change the 11.
    uint32_t fdArraySize = uint32_t(2 + 1 + 4 * (fds.size() + 1) + 11 * fds.size());
    uint32_t privateAt = fdArrayAt + fdArraySize;
    std::vector<ByteList> fdDicts;
    ByteList privates;
    for (const FdDraft& fd : fds) {
        ByteList priv = privateWithSubrs(fd.privateDict, fd.localSubrs);
        uint32_t size = uint32_t(fd.privateDict.size() + (fd.localSubrs.empty() ? 0 : 6));
        // privates.size() is the distance of this FD's data from the first one. It already
        // includes the subroutines of the FDs before it, while size covers just the DICT.
        fdDicts.push_back(sizeOffsetOp(size, privateAt + uint32_t(privates.size()), 18));
        privates.insert(privates.end(), priv.begin(), priv.end());
    }
    ByteList top = ros;
    for (auto [value, op] : {std::pair{charStringsAt, 17}}) {
        ByteList v = dictInt(int32_t(value));
        top.insert(top.end(), v.begin(), v.end());
        top.push_back(uint8_t(op));
    }
    ByteList count = dictInt(int32_t(glyphs.size()));
    top.insert(top.end(), count.begin(), count.end());
    top.insert(top.end(), {12, 34});
    for (auto [value, op] : {std::pair{fdArrayAt, 36}, std::pair{fdSelectAt, 37}}) {
        ByteList v = dictInt(int32_t(value));
        top.insert(top.end(), v.begin(), v.end());
        top.insert(top.end(), {12, uint8_t(op)});
    }
    Bytes out;
    out.bytes({1, 0, 4, 4}).bytes(name).bytes(indexOf({top})).bytes(strings).bytes(globals);
    out.bytes(charstrings).bytes(fdSelect).bytes(indexOf(fdDicts)).bytes(privates);
    return out.data;
}

// An OpenType font around a CFF table, readable by both libraries.
std::vector<uint8_t> otfAround(const ByteList& cff, const std::vector<uint32_t>& advances) {
    // The number of advances is taken as the glyph count in maxp and hhea, so the list needs one
    // entry for each charstring in the CFF table.
    uint32_t glyphs = uint32_t(advances.size());
    Tables tables = minimalTables();
    tables["CFF "] = cff;
    tables["hhea"] = hheaTable(800, -200, 0, glyphs);
    Bytes hmtx;
    for (uint32_t advance : advances) hmtx.u16(advance).u16(0);
    tables["hmtx"] = hmtx.data;
    Bytes maxp;
    // Version 0.5 of maxp, the one for CFF outlines, holds nothing but the glyph count.
    maxp.u32(0x5000).u16(glyphs);
    tables["maxp"] = maxp.data;
    std::vector<uint8_t> file = buildSfnt(tables);
    // The tag OTTO at the start of the file announces CFF outlines instead of TrueType ones.
    file[0] = 'O', file[1] = 'T', file[2] = 'T', file[3] = 'O';
    return file;
}

// The calls a charstring makes on its path, in font units.
struct PathText {
    // Must stay the first member: of() casts the CharstringPath pointer that the callbacks receive
    // straight back to the PathText around it.
    CharstringPath path;
    std::string text;
    // Overwritten at each path call while hints are attached, so it ends up as the stem count at
    // the last call, horizontal and vertical stems together.
    uint32_t stemsAtDrawing = 0;

    static PathText* of(CharstringPath* p) { return reinterpret_cast<PathText*>(p); }
    // Values arrive in 16.16 and are written in font units. A comma goes before each y and a space
    // before each later x, so six values come out as "C1,2 4,6 9,12". %g leaves out trailing
    // zeros, which keeps whole numbers short.
    void add(const char* kind, std::initializer_list<int32_t> values) {
        if (!text.empty()) text += ' ';
        text += kind;
        int index = 0;
        for (int32_t v : values) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, index == 0 ? "%g" : index & 1 ? ",%g" : " %g", v / 65536.0);
            text += buffer;
            ++index;
        }
        if (path.hints) stemsAtDrawing = path.hints->horizontal.count + path.hints->vertical.count;
    }
    // The callbacks are plain function pointers, so the lambdas capture nothing and find their
    // object through the pointer argument. Coordinates come in as absolute positions, not as the
    // deltas of the charstring.
    PathText() {
        path.moveTo = [](CharstringPath* p, int32_t x, int32_t y) { of(p)->add("M", {x, y}); };
        path.lineTo = [](CharstringPath* p, int32_t x, int32_t y) { of(p)->add("L", {x, y}); };
        path.curveTo = [](CharstringPath* p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                          int32_t f) {
            of(p)->add("C", {a, b, c, d, e, f});
        };
        path.closePath = [](CharstringPath* p) { of(p)->add("Z", {}); };
    }
};

// Opens a bare CFF table and interprets its glyphs. The stream and the cursor hold the address of
// status, so the object has to stay in place while it is used.
struct OpenedCff {
    ByteList bytes;
    FontStatus status = 0;
    FontStream* stream = nullptr;
    CffFont* font = nullptr;
    explicit OpenedCff(ByteList data) : bytes(std::move(data)) {
        stream = fontCreateMemoryStream(processFontAllocator(), &status, bytes.data(), int64_t(bytes.size()));
        font = cffOpen(processFontAllocator(), &status, CffCursor{stream, &status, 0});
    }
    // The font goes first because it was opened on the stream. This also runs when opening failed
    // and font is null, as in the tests of refused data.
    ~OpenedCff() {
        cffClose(font);
        fontReleaseStream(stream);
    }
    struct Run {
        std::string path;
        // 16.16, like the operands; the tests compare it with whole widths shifted left by 16.
        int32_t width = 0;
        HintMask mask;
        uint32_t stems = 0;
        FontStatus status = 0;
    };
    Run run(uint32_t glyph) {
        Run result;
        // An error of an earlier glyph would otherwise stop this one, since the interpreter runs
        // only while status is 0.
        status = 0;
        PathText text;
        CharstringReader reader;
        // The FD has to be chosen before the charstring runs, because it brings the default and
        // nominal widths and the local subroutines. When this fails the charstring is skipped, and
        // the result keeps the error code with an empty path.
        cffSelectFdForGlyph(font, glyph);
        if (!status && !cffCharstringReader(font, glyph, reader))
            interpretCharstring(font, reader, &text.path, &result.mask, &result.width);
        result.path = text.text;
        result.stems = text.stemsAtDrawing;
        result.status = status;
        return result;
    }
};

// Wraps the charstring as glyph 0 of a font with the default widths of CffDraft. If the font does
// not open, the expectation fails and an empty Run comes back; its status 0 then says nothing
// about the charstring.
OpenedCff::Run runCharstring(const ByteList& charstring, const std::vector<ByteList>& localSubrs = {},
                             const std::vector<ByteList>& globalSubrs = {}) {
    CffDraft draft;
    draft.charstrings = {charstring};
    draft.localSubrs = localSubrs;
    draft.globalSubrs = globalSubrs;
    OpenedCff cff(buildCff(draft));
    EXPECT_NE(cff.font, nullptr) << std::hex << cff.status;
    if (!cff.font) return {};
    return cff.run(0);
}

// Each case compares the whole path as text, the width and a zero status. The path is closed once
// at the end, with or without endchar, so even a charstring that draws nothing gives "Z"; a move
// directly after a move adds no "Z" between them.
TEST(CffCharstring, OperatorsDrawTheirPathsAndWidths) {
    struct Case {
        const char* name;
        ByteList charstring;
        const char* path;
        int width;  // 500 is the default width, explicit widths add the nominal 100
    };
    // Starts a contour at the origin and settles the width, so surplus operands of the operator
    // under test cannot be taken for one.
    Cs move = Cs().n(0).n(0).op(21);
    // The deltas add up to absolute points. For hvcurveto with 10 20 30 40 50 the first control
    // point is 10,0, the second 10 + 20, 30 = 30,30, and the end adds the cross delta 50 to x and
    // 40 to y, giving 80,70. For flex1 the first five pairs sum to 50,5; x is the larger, so the
    // last 10 goes to x and y returns to 0.
    const Case cases[] = {
        {"rmoveto with three operands takes the bottom one as the width",
         Cs().n(10).n(20).n(30).op(21).n(5).n(0).op(5).op(14).b, "M20,30 L25,30 Z", 110},
        {"hmoveto and vmoveto", Cs().n(7).op(22).n(3).op(4).n(1).n(1).op(5).b, "M7,0 M7,3 L8,4 Z", 500},
        {"endchar with one operand sets the width", Cs().n(42).op(14).b, "Z", 142},
        {"a charstring without endchar ends at its last byte", Cs(move).n(10).op(6).b, "M0,0 L10,0 Z", 500},
        {"hlineto alternates starting horizontal", Cs(move).n(10).n(20).n(30).op(6).b,
         "M0,0 L10,0 L10,20 L40,20 Z", 500},
        {"vlineto alternates starting vertical", Cs(move).n(10).n(20).op(7).b, "M0,0 L0,10 L20,10 Z", 500},
        {"rrcurveto takes whole groups of six", Cs(move).n(1).n(2).n(3).n(4).n(5).n(6).n(9).op(8).b,
         "M0,0 C1,2 4,6 9,12 Z", 500},
        {"rcurveline", Cs(move).n(1).n(2).n(3).n(4).n(5).n(6).n(10).n(0).op(24).b,
         "M0,0 C1,2 4,6 9,12 L19,12 Z", 500},
        {"rlinecurve", Cs(move).n(10).n(0).n(1).n(2).n(3).n(4).n(5).n(6).op(25).b,
         "M0,0 L10,0 C11,2 14,6 19,12 Z", 500},
        {"hvcurveto of four", Cs(move).n(10).n(20).n(30).n(40).op(31).b, "M0,0 C10,0 30,30 30,70 Z", 500},
        {"hvcurveto of five ends with the cross delta", Cs(move).n(10).n(20).n(30).n(40).n(50).op(31).b,
         "M0,0 C10,0 30,30 80,70 Z", 500},
        {"vhcurveto of eight alternates", Cs(move).n(10).n(1).n(1).n(10).n(10).n(1).n(1).n(10).op(30).b,
         "M0,0 C0,10 1,11 11,11 C21,11 22,12 22,22 Z", 500},
        {"vvcurveto with a leading dx", Cs(move).n(5).n(10).n(20).n(30).n(40).op(26).b,
         "M0,0 C5,10 25,40 25,80 Z", 500},
        {"hhcurveto with a leading dy", Cs(move).n(5).n(10).n(20).n(30).n(40).op(27).b,
         "M0,0 C10,5 30,35 70,35 Z", 500},
        {"flex", Cs(move).n(1).n(2).n(3).n(4).n(5).n(6).n(7).n(8).n(9).n(10).n(11).n(12).n(50).esc(35).b,
         "M0,0 C1,2 4,6 9,12 C16,20 25,30 36,42 Z", 500},
        {"hflex", Cs(move).n(10).n(20).n(5).n(30).n(30).n(20).n(10).esc(34).b,
         "M0,0 C10,0 30,5 60,5 C90,5 110,0 120,0 Z", 500},
        {"hflex1", Cs(move).n(10).n(1).n(20).n(4).n(30).n(30).n(20).n(-5).n(10).esc(36).b,
         "M0,0 C10,1 30,5 60,5 C90,5 110,0 120,0 Z", 500},
        {"flex1 wider than tall ends at the start y",
         Cs(move).n(10).n(1).n(10).n(1).n(10).n(1).n(10).n(1).n(10).n(1).n(10).esc(37).b,
         "M0,0 C10,1 20,2 30,3 C40,4 50,5 60,0 Z", 500},
        {"flex1 taller than wide ends at the start x",
         Cs(move).n(1).n(10).n(1).n(10).n(1).n(10).n(1).n(10).n(1).n(10).n(10).esc(37).b,
         "M0,0 C1,10 2,20 3,30 C4,40 5,50 0,60 Z", 500},
        {"arithmetic operators clear the stack", Cs().n(1).n(2).esc(10).n(5).n(6).op(21).b, "M5,6 Z", 500},
        {"every other escaped operator clears the stack too",
         Cs().n(1).esc(3).n(1).esc(18).n(1).n(2).esc(30).n(9).n(9).op(21).b, "M9,9 Z", 500},
        {"reserved operators clear the stack", Cs().n(3).op(2).n(3).op(9).n(4).n(4).op(21).b, "M4,4 Z", 500},
        {"16.16 operands keep their fraction", Cs().fixed(0x18000).fixed(0x8000).op(21).b, "M1.5,0.5 Z", 500},
        {"a zero-stem hintmask reads no mask byte", Cs().op(19).n(0).n(0).op(21).n(3).op(6).b, "M0,0 L3,0 Z",
         500},
    };
    for (const Case& c : cases) {
        OpenedCff::Run run = runCharstring(c.charstring);
        EXPECT_EQ(run.status, 0u) << c.name;
        EXPECT_EQ(run.path, c.path) << c.name;
        EXPECT_EQ(run.width, c.width << 16) << c.name;
    }
}

TEST(CffCharstring, SubroutinesLeaveTheirOperandsToTheCaller) {
    // Local and global subroutines are numbered from −bias (107 for small INDEXes).
    std::vector<ByteList> locals = {Cs().n(7).n(8).op(11).b, Cs().n(-107).op(10).op(11).b};
    // The global subroutine both pushes an operand and draws with it, so the path shows that it
    // shares the stack and the current point with its caller.
    std::vector<ByteList> globals = {Cs().n(2).op(6).op(11).b};
    // −106 + 107 is local subroutine 1, which calls number 0; that one leaves 7 and 8 on the stack
    // through both returns, and rmoveto then uses them. Global subroutine 0 draws a horizontal
    // line of 2, from 7,8 to 9,8.
    OpenedCff::Run run = runCharstring(Cs().n(-106).op(10).op(21).n(-107).op(29).op(14).b, locals, globals);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.path, "M7,8 L9,8 Z");
    // The bias depends on the number of subroutines. The four counts lie on both sides of the two
    // steps, 1240 and 33900.
    EXPECT_EQ(cffSubrBias(1239), 107u);
    EXPECT_EQ(cffSubrBias(1240), 1131u);
    EXPECT_EQ(cffSubrBias(33899), 1131u);
    EXPECT_EQ(cffSubrBias(33900), 32768u);
}

TEST(CffCharstring, StemsAndMasksAreCollectedUntilTheFirstDrawing) {
    // Two horizontal stems, one implied vertical stem before the mask and its byte.
    OpenedCff::Run run = runCharstring(Cs().n(0)
                                           .n(10)
                                           .n(20)
                                           .n(10)
                                           .op(18)
                                           .n(50)
                                           .n(10)
                                           .op(19)
                                           .raw({0xE0})
                                           .n(0)
                                           .n(0)
                                           .op(21)
                                           .n(30)
                                           .n(5)
                                           .op(1)
                                           .n(4)
                                           .op(6)
                                           .b);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.path, "M0,0 L4,0 Z");
    EXPECT_EQ(run.stems, 3u);  // the hstem after the move added none
    EXPECT_TRUE(run.mask.valid);
    // Four operands before operator 18 are two stems, and the pair 50 10 in front of the mask is
    // the third.
    EXPECT_EQ(run.mask.count, 3u);
    // One bit for each stem, rounded up to whole bytes: (3 + 7) / 8 = 1.
    EXPECT_EQ(run.mask.byteCount, 1u);
    // The first stem has the highest bit, so 0xE0, binary 1110 0000, switches on all three.
    EXPECT_EQ(run.mask.bytes[0], 0xE0);
    // A stem operator with an odd count gives the width; without a mask the first
    // drawing operator makes one over all stems.
    run =
        runCharstring(Cs().n(60).n(0).n(10).op(1).n(0).n(0).n(10).n(10).op(3).n(0).n(0).op(21).n(1).op(6).b);
    // Three operands for a stem operator are one pair and a width: the nominal 100 plus 60.
    EXPECT_EQ(run.width, 160 << 16);
    EXPECT_EQ(run.mask.count, 3u);
    EXPECT_EQ(run.mask.bytes[0], 0xE0);
    // A mask after the first drawing reads its bytes; values before it add no stems.
    run = runCharstring(Cs().n(0).n(10).op(1).n(0).n(0).op(21).n(1).n(2).op(19).raw({0x80}).n(5).op(6).b);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.path, "M0,0 L5,0 Z");
    // If the 1 and 2 before the late mask had counted as a stem pair, this would be 2.
    EXPECT_EQ(run.mask.count, 1u);
}

// Each expected code is exact, so a charstring refused for some other reason fails its case.
TEST(CffCharstring, HostileCharstringsEndWithTheirCodes) {
    // −107 plus the bias of 107 is 0, the number of this very subroutine.
    std::vector<ByteList> selfCalling = {Cs().n(-107).op(10).b};
    // Subroutine k calls subroutine k − 1 ten times: 10^10 calls, stopped by the budget.
    std::vector<ByteList> fanOut = {Cs().op(11).b};
    // The operand for subroutine k − 1 is k − 1 minus the bias 107, so k = 1 calls with −107. The
    // calls nest through ten subroutines at the deepest, 9 down to 0, which is why the expected
    // code is that of the budget and not of the nesting limit.
    for (int k = 1; k < 10; ++k) fanOut.push_back(Cs().repeat(10, Cs().n(k - 1 - 107).op(10)).op(11).b);
    struct Case {
        const char* name;
        ByteList charstring;
        std::vector<ByteList> locals;
        uint32_t code;
    };
    // Some cases sit just past a limit. The stack holds 48 operands, so the 49th fails, with a
    // code that depends on the kind of number. A mask covers 96 stems: 8 operators with 12 pairs
    // each reach that, and one more pair makes 97.
    const Case cases[] = {
        {"49 operands overflow the stack", Cs().repeat(49, Cs().n(1)).b, {}, 0x463302},
        {"a 16.16 value overflows as fixed", Cs().repeat(48, Cs().n(1)).fixed(0x10000).b, {}, 0x543302},
        {"a subroutine calling itself stops at ten levels", Cs().n(-107).op(10).b, selfCalling, 0x31F2C0F},
        {"calls fanning out spend the budget", Cs().n(9 - 107).op(10).op(14).b, fanOut, 0x26A2C0F},
        {"a missing local subroutine", Cs().n(5).op(10).b, {}, 0x3382C0F},
        {"a missing global subroutine", Cs().n(5).op(29).b, {}, 0x3322C0F},
        {"a call with a 16.16 operand", Cs().fixed(-107 << 16).op(10).b, selfCalling, 0x703302},
        {"return at the top level", Cs().op(11).b, {}, 0x3412C0F},
        {"endchar with four operands (no accent is composed)",
         Cs().n(1).n(2).n(3).n(4).op(14).b,
         {},
         0x54B2C0F},
        {"endchar with five operands", Cs().n(1).n(2).n(3).n(4).n(5).op(14).b, {}, 0x54B2C0F},
        {"a mask over 97 stems",
         Cs().repeat(8, Cs().repeat(24, Cs().n(1)).op(1)).n(1).n(1).op(1).op(19).b,
         {},
         0x742C0F},
        {"a number cut by the charstring's end", Cs().n(0).n(0).op(21).raw({28, 1}).b, {}, 0x783207},
        {"an escape at the very end", Cs().op(12).b, {}, 0x783207},
        {"rmoveto on an empty stack", Cs().op(21).b, {}, 0x7E3302},
        {"flex short of its operands", Cs().n(0).n(0).op(21).n(1).esc(35).b, {}, 0xBE3302},
    };
    for (const Case& c : cases) {
        // Only the status is compared. Several charstrings draw a move before they fail, and that
        // part of the path is not looked at.
        OpenedCff::Run run = runCharstring(c.charstring, c.locals);
        EXPECT_EQ(run.status, c.code) << c.name << ": " << std::hex << run.status;
    }
}

TEST(CffCharstring, ManyStemsWithoutAMaskDrawAndKeepNoMoreThanAMaskCovers) {
    Cs stems;
    // 24 operands per operator stay below the stack limit of 48, and an even count leaves none to
    // be read as a width. The loop declares 12,000 stems in all.
    for (int i = 0; i < 1000; ++i) stems.repeat(12, Cs().n(1).n(1)).op(1);
    OpenedCff::Run run = runCharstring(stems.n(0).n(0).op(21).n(1).op(6).b);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.path, "M0,0 L1,0 Z");
    // 96 stems are what 12 mask bytes can hold. A hintmask operator over more stems is an error in
    // the test above; without one the surplus is dropped and the glyph still draws.
    EXPECT_EQ(run.stems, 96u);
}

// One real-number operand read from its nibble bytes.
struct RealRead {
    bool ok = false;
    FontStatus status = 0;
    uint32_t count = 0;
    CffOperandStack::Entry entry{};
};
RealRead readReal(const ByteList& bytes) {
    RealRead read;
    FontStream* stream =
        fontCreateMemoryStream(processFontAllocator(), &read.status, bytes.data(), int64_t(bytes.size()));
    CffCursor cursor{stream, &read.status, 0};
    CffOperandStack stack;
    // The stack reports its own errors through this pointer, so it is set before the number is
    // read.
    stack.status = &read.status;
    read.ok = cffReadReal(cursor, bytes.size(), stack);
    read.count = stack.count();
    // Copies the entry out while the stack is still alive, and only if the read pushed one; after
    // a failed read entry stays zeroed.
    if (read.count) read.entry = stack.entries[0];
    fontReleaseStream(stream);
    return read;
}

// In the nibbles, a is the decimal point, b is E, c is E−, e is the minus sign and f the end. The
// type tells the scale of the value: .001 is kept as a fraction, 0.001 × 2^30 = 1073742, −2.25 as
// 16.16, and 40000, too large for 16.16, as a plain integer. 1E−19 is too small for any of them
// and becomes 0.
TEST(CffDict, RealNumbersTakeTheirPrecisionAndType) {
    struct Case {
        ByteList nibbles;
        int32_t value;
        uint32_t type;
    };
    const Case cases[] = {
        {{0xA0, 0x01, 0xFF}, 1073742, kCffFraction},  // .001
        {{0xE2, 0xA2, 0x5F}, -147456, kCffFixed},     // -2.25
        {{0x1B, 0x3F}, 1000 << 16, kCffFixed},        // 1E3
        {{0x40, 0x00, 0x0F}, 40000, kCffInteger},     // 40000
        {{0x5C, 0x3F}, 5368709, kCffFraction},        // 5E-3
        {{0x1C, 0x19, 0xFF}, 0, kCffFixed},           // 1E-19
    };
    for (const Case& c : cases) {
        RealRead read = readReal(c.nibbles);
        ASSERT_TRUE(read.ok) << std::hex << read.status;
        ASSERT_EQ(read.count, 1u);
        EXPECT_EQ(read.entry.value, c.value);
        EXPECT_EQ(read.entry.type, c.type);
    }
    // In order: the reserved nibble d, two decimal points, a minus sign after a digit, no end
    // nibble, a decimal point inside the exponent, and an exponent of five digits. They share one
    // code.
    for (const ByteList& bad :
         {ByteList{0x1D, 0xFF}, ByteList{0xAA, 0xFF}, ByteList{0x1E, 0xFF}, ByteList{0x12},
          ByteList{0x1B, 0xA1, 0xFF}, ByteList{0x1B, 0x12, 0x34, 0x5F}}) {
        RealRead read = readReal(bad);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.status, 0x2DF2D07u);
    }
}

TEST(CffDict, PrivateValuesArraysAndRefusedOperators) {
    CffDraft draft;
    draft.charstrings = {Cs().op(14).b};
    // 16 BlueValues deltas (14 kept), an odd OtherBlues (the last lost), StdHW, StdVW.
    Cs priv;
    // BlueValues are stored as differences, so the first value is −20 and each further one is 10
    // higher. The last one kept, number 13 counted from 0, is −20 + 13 × 10 = 110.
    for (int i = 0; i < 16; ++i) priv.n(i == 0 ? -20 : 10);
    priv.op(6).n(-250).n(10).n(5).op(7).n(40).op(10).n(90).op(11).n(0).op(20).n(0).op(21);
    draft.privateDict = priv.b;
    OpenedCff cff(buildCff(draft));
    ASSERT_NE(cff.font, nullptr);
    EXPECT_EQ(cff.font->blueValueCount, 14u);
    EXPECT_EQ(cff.font->blueValues[0], -20 << 16);
    EXPECT_EQ(cff.font->blueValues[13], 110 << 16);
    EXPECT_EQ(cff.font->otherBlueCount, 2u);
    // −250 + 10. The third delta has no partner to form a zone with, so the count stays at 2.
    EXPECT_EQ(cff.font->otherBlues[1], -240 << 16);
    EXPECT_EQ(cffStdVW(cff.font), 90 << 16);
    EXPECT_TRUE(cffHasWideVerticalStems(cff.font));
    // The DICT sets no BlueScale, so this is the default 0.039625 in 16.16: 0.039625 × 65536 =
    // 2597 rounded.
    EXPECT_EQ(cff.font->blueScale, 2597);
    // No FontMatrix is given either; the default 0.001 is held with 30 fraction bits, not 16.
    EXPECT_EQ(cffFontMatrix(cff.font)[0], 1073742);

    struct Case {
        const char* name;
        // Goes in front of the CharStrings and Private entries that buildCff adds.
        ByteList top;
        uint32_t code;
    };
    const Case cases[] = {
        {"CharstringType 1", Cs().n(1).esc(6).b, 0x34D2D07},
        {"lenIV 4", Cs().n(4).esc(16).b, 0x3C72D07},
        {"a multiple-master operator", Cs().n(1).esc(24).b, 0x3D02D07},
        {"an unknown escaped operator", Cs().n(1).esc(99).b, 0x3EA2D07},
        {"a reserved operand byte", Cs().op(255).b, 0x4382D07},
        {"an integer operator given a real number", Cs().raw({30, 0x1A, 0x5F}).op(0).b, 0x703302},
        {"CIDFontType 1", Cs().n(1).esc(33).b, 0x3A52D07},
    };
    for (const Case& c : cases) {
        CffDraft bad;
        // The glyph is a lone endchar and the rest of the font uses the defaults, so the extra Top
        // DICT entry is the one thing that differs between the cases.
        bad.charstrings = {Cs().op(14).b};
        bad.topDict = c.top;
        OpenedCff refused(buildCff(bad));
        EXPECT_EQ(refused.font, nullptr) << c.name;
        EXPECT_EQ(refused.status, c.code) << c.name << ": " << std::hex << refused.status;
    }
    ByteList badMajor = buildCff(draft);
    // The same draft opened above, so the major version in the first byte is the only reason left
    // for refusing it.
    badMajor[0] = 2;
    EXPECT_EQ(OpenedCff(badMajor).status, 0xD02D07u);
}

// Glyph 0 and 1 in FD 0, glyph 2 in FD 1; each FD has its own widths and local subrs.
ByteList twoFdFont(const ByteList& fdSelect) {
    // hlineto alternates its direction: 100 right, 100 up, 100 left. Closing the path draws the
    // fourth side.
    ByteList drawSquare = Cs().n(0).n(0).op(21).n(100).n(100).n(-100).op(6).b;
    // Glyph 0 gives no width. Glyphs 1 and 2 have the same bytes, so any difference between them
    // comes from their FD: 40 + 10 = 50 in FD 0 and 40 + 20 = 60 in FD 1. The 40 waits on the
    // stack until the rmoveto inside the subroutine finds three operands.
    std::vector<ByteList> glyphs = {Cs().n(-107).op(10).op(14).b, Cs().n(40).n(-107).op(10).op(14).b,
                                    Cs().n(40).n(-107).op(10).op(14).b};
    std::vector<FdDraft> fds = {
        {Cs().n(300).op(20).n(10).op(21).b, {Cs(drawSquare).op(11).b}},
        {Cs().n(700).op(20).n(20).op(21).b, {Cs().n(5).n(5).op(21).n(50).n(50).n(-50).op(6).op(11).b}}};
    return buildCidCff(glyphs, fds, fdSelect);
}

TEST(CffCid, GlyphsUseTheirFdsPrivateValuesAndSubrs) {
    // Format 3 lists ranges by their first glyph: glyph 0 onwards is FD 0 and glyph 2 onwards is
    // FD 1. The final 3 ends the last range and equals the glyph count.
    ByteList format3 = Bytes().u8(3).u16(2).u16(0).u8(0).u16(2).u8(1).u16(3).data;
    // Format 0 is the format byte followed by one FD number for each glyph, here the same
    // assignment as the ranges above.
    ByteList format0 = {0, 0, 0, 1};
    for (const ByteList& select : {format3, format0}) {
        OpenedCff cff(twoFdFont(select));
        ASSERT_NE(cff.font, nullptr) << std::hex << cff.status;
        EXPECT_EQ(cff.font->cidKeyed, 1u);
        OpenedCff::Run run = cff.run(0);
        EXPECT_EQ(run.path, "M0,0 L100,0 L100,100 L0,100 Z");
        EXPECT_EQ(run.width, 300 << 16);
        run = cff.run(2);
        EXPECT_EQ(run.path, "M5,5 L55,5 L55,55 L5,55 Z");
        EXPECT_EQ(run.width, 60 << 16);
        EXPECT_EQ(cff.font->currentFd, 1);
        // Glyph 2 has just loaded FD 1, so glyph 1 has to bring back the values of FD 0. Left-over
        // values would give 60 instead of 50.
        run = cff.run(1);
        EXPECT_EQ(run.width, 50 << 16);
        EXPECT_EQ(cffSelectFdForGlyph(cff.font, 1), 0u);  // already loaded
    }
    // A format-3 FDSelect that stops short of glyph 2, and an unknown format.
    OpenedCff shortSelect(twoFdFont(Bytes().u8(3).u16(1).u16(0).u8(0).u16(2).data));
    // The font opens although its FDSelect covers too few glyphs; the gap shows up only when the
    // uncovered glyph is selected, and glyph 0 still works.
    ASSERT_NE(shortSelect.font, nullptr);
    EXPECT_EQ(shortSelect.run(0).status, 0u);
    EXPECT_EQ(shortSelect.run(2).status, 0x1662D07u);
    OpenedCff unknown(twoFdFont({1, 0, 0, 0}));
    EXPECT_EQ(unknown.run(0).status, 0x16D2D07u);
}

// FreeType's advance is the hmtx one, which for glyph 0 of two of the Debian fonts is
// not the charstring's width; their other glyphs agree.
void expectMatchesFreeType(FontInstance* instance, FreeTypeFace& ft, uint32_t glyph, const std::string& what,
                           bool checkAdvance, FT_Int32 loadFlags) {
    FontStatus status = 0;
    GlyphRequest request;
    // The scale is taken from the size set on the FreeType face, as pixels per em in 16.16, so the
    // caller has to call FT_Set_Pixel_Sizes first. b and c keep their defaults.
    request.a = request.d = int32_t(ft.face->size->metrics.y_ppem) << 16;
    ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, loadFlags), 0) << what;
    Outline outline;
    instance->getOutline(&status, glyph, request, outline);
    ASSERT_EQ(status, 0u) << what << std::hex << " " << status;
    std::vector<Element> ours = elementsOf(outline), theirs = freeTypeElements(ft.face->glyph->outline);
    // The elements are copies, so the buffer can go before the assertions, which may leave the
    // function early.
    std::free(outline.buffer);
    // The loops below index both lists with the same i, so the lengths must agree before they
    // start. A failed ASSERT leaves only this function, and the caller goes on with its next
    // glyph.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ours[i].type, theirs[i].type) << what << " element " << i;
        for (size_t p = 0; p < ours[i].points.size(); ++p) {
            // Hinting off or on, the allowed difference is one 26.6 unit, 1/64 pixel.
            ASSERT_NEAR(ours[i].points[p].x, theirs[i].points[p].x, 1) << what << " element " << i;
            ASSERT_NEAR(ours[i].points[p].y, theirs[i].points[p].y, 1) << what << " element " << i;
        }
    }
    if (checkAdvance) {
        // Both advances are 16.16 pixels. Dividing by 1024 turns them into 1/64 pixels, so the
        // tolerance 1.0 is the same as for the points.
        ASSERT_NEAR(outline.advance.x / 1024.0, ft.face->glyph->linearHoriAdvance / 1024.0, 1.0) << what;
    }
}

void expectFontMatchesFreeType(const std::vector<uint8_t>& file, const std::string& name,
                               std::initializer_list<int> sizes, uint32_t step,
                               bool hmtxNotdefDiffers = false, bool hinted = false, uint32_t face = 0) {
    OpenedFont opened(file, face);
    ASSERT_NE(opened.font, nullptr) << name;
    // Reads the same bytes as the font under test, so opened has to outlive it. Being declared
    // later, ft is destroyed first.
    FreeTypeFace ft(opened.bytes, FT_Long(face));
    ASSERT_NE(ft.face, nullptr) << name;
    FontStatus status = 0;
    // The last argument turns hinting on (1) or off (0). The FreeType load flags below are chosen
    // to match: unhinted outlines, or hinting with the automatic hinter kept out.
    FontInstance* instance = FontInstance::create(processFontAllocator(), &status, opened.font,
                                                  processFontAllocator(), 1, hinted ? 1 : 0);
    ASSERT_NE(instance, nullptr) << name << std::hex << " " << status;
    EXPECT_EQ(instance->kind(), FontEngineKind::Cff);
    EXPECT_EQ(instance->glyphCount(), uint32_t(ft.face->num_glyphs));
    for (int pixels : sizes) {
        FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixels));
        // A step of 1 covers every glyph; a larger one takes a sample that begins with glyph 0.
        // The advance is left unchecked for glyph 0 alone, and only if hmtxNotdefDiffers is set.
        for (uint32_t glyph = 0; glyph < uint32_t(ft.face->num_glyphs); glyph += step)
            expectMatchesFreeType(instance, ft, glyph,
                                  name + " " + std::to_string(pixels) + "px glyph " + std::to_string(glyph),
                                  glyph != 0 || !hmtxNotdefDiffers,
                                  hinted ? FT_LOAD_NO_AUTOHINT : FT_LOAD_NO_HINTING);
    }
    FontInstance::destroy(instance);
}

TEST(CffGlyph, DebianCffFontsMatchFreeTypesUnhintedOutlines) {
    for (const std::string& path : debianCffFonts()) {
        // For these two fonts glyph 0 skips the advance comparison; its outline is still compared.
        bool notdefDiffers =
            path.find("StandardSymbolsPS") != std::string::npos || path.find("D050000L") != std::string::npos;
        expectFontMatchesFreeType(readFontFile(path), path, {11, 24, 97}, 1, notdefDiffers);
    }
}

// Hinted outlines: FreeType's own CFF hinting (not its automatic one) fits the same
// stems to the same zones, so every point agrees within one 26.6 unit.
TEST(CffGlyph, HintedOutlinesMatchFreeTypesCffHinting) {
    for (const std::string& path : debianCffFonts()) {
        bool notdefDiffers =
            path.find("StandardSymbolsPS") != std::string::npos || path.find("D050000L") != std::string::npos;
        // The last argument asks for hinting on both sides. 16 pixels is added to the unhinted
        // test's sizes.
        expectFontMatchesFreeType(readFontFile(path), path, {11, 16, 24, 97}, 1, notdefDiffers, true);
    }
}

// The path without lines that are empty at 26.6 precision: where a darkened join lands
// a fraction of a unit from the contour's start, one library draws that line and the
// other does not.
std::vector<Element> withoutEmptyLines(const std::vector<Element>& elements) {
    std::vector<Element> kept;
    FT_Vector current{0, 0};
    for (const Element& e : elements) {
        // A line counts as empty when it moves by at most one unit in both x and y: from 100,50 to
        // 101,50 is dropped, to 102,50 is kept. Moves and curves are kept however short they are.
        bool empty = e.type == kPathLine && std::abs(e.points[0].x - current.x) <= 1 &&
                     std::abs(e.points[0].y - current.y) <= 1;
        if (!empty) kept.push_back(e);
        // Also moves on past a dropped line, so each line is measured from its own start and not
        // from the last point kept. Each element needs at least one point for this.
        current = e.points.back();
    }
    return kept;
}

// Darkened and hinted outlines (the bitmaps the display draws) against FreeType's CFF
// hinting with its stem darkening: nearly every glyph agrees within a 26.6 unit; the
// others differ by a short join segment or by two units, where the libraries round the
// darkening amounts apart.
TEST(CffGlyph, DarkenedHintedOutlinesFollowFreeTypesStemDarkening) {
    // Needs at least two fonts in the list.
    for (const std::string& path : {debianCffFonts()[0], debianCffFonts()[1]}) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr);
        // The property below applies to a whole FreeType library, so the test uses one of its own
        // and leaves the faces of the other tests without darkening.
        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Bool darken = 0;  // "no-stem-darkening" off
        FT_Property_Set(library, "cff", "no-stem-darkening", &darken);
        FT_Face face = nullptr;
        // FreeType reads from this memory for as long as the face lives and makes no copy, so
        // opened.bytes must stay until FT_Done_Face.
        ASSERT_EQ(FT_New_Memory_Face(library, opened.bytes.data(), FT_Long(opened.bytes.size()), 0, &face),
                  0);
        FontStatus status = 0;
        FontInstance* instance =
            FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 1, 3);
        ASSERT_NE(instance, nullptr);
        instance->setOutlineFormat(&status, 2);
        for (int pixels : {9, 11, 16, 24}) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
            uint32_t close = 0, glyphs = instance->glyphCount();
            for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
                ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_AUTOHINT), 0);
                GlyphRequest request;
                request.a = request.d = pixels << 16;
                Outline outline;
                instance->getOutline(&status, glyph, request, outline);
                ASSERT_EQ(status, 0u);
                std::vector<Element> ours = withoutEmptyLines(elementsOf(outline)),
                                     theirs = withoutEmptyLines(freeTypeElements(face->glyph->outline));
                std::free(outline.buffer);
                // Such a glyph is not compared point by point, but it is not added to close
                // either, so it counts against the 97 percent below.
                if (ours.size() != theirs.size()) continue;  // a short join segment more or less
                FT_Pos worst = 0;
                for (size_t i = 0; i < ours.size(); ++i)
                    for (size_t p = 0; p < ours[i].points.size(); ++p)
                        worst = std::max({worst, std::abs(ours[i].points[p].x - theirs[i].points[p].x),
                                          std::abs(ours[i].points[p].y - theirs[i].points[p].y)});
                // No compared glyph may be off by more than 2 units, whatever share of the others
                // agrees.
                ASSERT_LE(worst, 2) << path << " " << pixels << "px glyph " << glyph;
                close += worst <= 1;
            }
            // Multiplied out to stay in integers: of 1000 glyphs at least 970 must have the same
            // elements and differ by at most one unit.
            EXPECT_GE(close * 100, glyphs * 97) << path << " " << pixels << "px";
        }
        FontInstance::destroy(instance);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
}

TEST(CffGlyph, CidKeyedFontsMatchFreeType) {
    ByteList select = Bytes().u8(3).u16(2).u16(0).u8(0).u16(2).u8(1).u16(3).data;
    // The hmtx advances repeat the widths that the charstrings give, 300 by default, 10 + 40 and
    // 20 + 40. FreeType reports the hmtx values, so other numbers here would fail the advance
    // check.
    expectFontMatchesFreeType(otfAround(twoFdFont(select), {300, 50, 60}), "two-FD CID font", {10, 33}, 1);
}

// The Debian CJK collections: CID-keyed CFF tables of 65535 glyphs in many FDs, each
// shared by the collection's faces; a spread of glyphs of the first and last face.
TEST(CffGlyph, CidKeyedCollectionFacesMatchFreeType) {
    for (const char* path : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                             "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc"}) {
        std::vector<uint8_t> file = readFontFile(path);
        // The collection header has the face count in bytes 8 to 11, so the file must at least
        // reach past them. This also stops the test when the font could not be read.
        ASSERT_GT(file.size(), 12u) << path;
        // The count is stored high byte first.
        uint32_t faces =
            uint32_t(file[8]) << 24 | uint32_t(file[9]) << 16 | uint32_t(file[10]) << 8 | file[11];
        ASSERT_GT(faces, 1u) << path;
        // With a step of 97 the 65535 glyphs give 676 samples for each face and size.
        for (uint32_t face : {0u, faces - 1})
            expectFontMatchesFreeType(file, std::string(path) + " face " + std::to_string(face), {13, 40}, 97,
                                      false, false, face);
    }
}

TEST(CffGlyph, TheNotdefFontOpensAsACffFace) {
    EXPECT_EQ(notdefFontLength(), 632u);
    FontStatus status = 0;
    // The container has to outlive the font, which is opened on its source. The end of the test
    // releases them in reverse: instance, font, container.
    SfntContainer* container = sfntCreateNotdefContainer(processFontAllocator(), &status);
    ASSERT_NE(container, nullptr);
    SfntFont* font = openFont(processFontAllocator(), &status, &container->source, 0, nullptr);
    ASSERT_NE(font, nullptr) << std::hex << status;
    EXPECT_EQ(unitsPerEm(font), 1000u);
    EXPECT_TRUE(hasCff(font));
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, font, processFontAllocator(), 1, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->glyphCount(), 1u);
    GlyphRequest request;
    request.a = request.d = 100 << 16;
    Outline outline;
    instance->getOutline(&status, 7, request, outline);  // beyond the count: glyph 0
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(outline.moves, 5u);  // the rectangle and the four triangles between its diagonals
    // The closing edge of each contour counts as a line: four for the rectangle and three for each
    // triangle.
    EXPECT_EQ(outline.lines, 4u + 4 * 3);
    // 0.001 × 100 px is 6554 in 16.16: 1/64 pixel off at most over the em.
    EXPECT_NEAR(outline.box.xMin, 5 << 16, 1024);
    // At 100 px an em of 1000 units makes 10 units one pixel, so the box reaches from 50 to 450
    // units across and up to 700, and the advance is 500.
    EXPECT_NEAR(outline.box.xMax, 45 << 16, 1024);
    EXPECT_NEAR(outline.box.yMax, 70 << 16, 1024);
    EXPECT_NEAR(outline.advance.x, 50 << 16, 1024);
    std::free(outline.buffer);
    GlyphBitmap bitmap;
    instance->renderGlyph(&status, 0, request, bitmap);
    EXPECT_EQ(status, 0u);
    // The box is 45 − 5 = 40 pixels wide and 70 high; rounding to whole pixels may add or take
    // one.
    EXPECT_NEAR(bitmap.width, 40, 1);
    EXPECT_NEAR(bitmap.height, 70, 1);
    std::free(bitmap.buffer);
    // Monochrome bits take the threshold of the nominal stems at the size: at 12 px a
    // 75-unit vertical stem is 0.45 pixel wide, half of it against 255 gives 115.
    GlyphRequest small;
    small.a = small.d = 12 << 16;
    GlyphBitmap gray, mono;
    // The same glyph is drawn as gray levels and then as single bits, so each bit can be checked
    // against the level of its pixel.
    instance->setRenderKind(&status, 1);
    instance->renderGlyph(&status, 0, small, gray);
    instance->setRenderKind(&status, 0);
    instance->renderGlyph(&status, 0, small, mono);
    ASSERT_EQ(status, 0u);
    // The loop below takes its bounds from the gray bitmap and uses them to index the monochrome
    // one.
    ASSERT_EQ(mono.width, gray.width);
    int between = 0;
    for (int y = 0; y < gray.height; ++y)
        for (int x = 0; x < gray.width; ++x) {
            int level = gray.buffer[y * gray.rowBytes + x];
            // Counts the pixels from 115 to 127, which a plain threshold of half, 128, would leave
            // off.
            between += level >= 115 && level < 128;
            // Eight pixels share a byte, the leftmost in the highest bit: pixel 10 is in byte 1,
            // shifted right by 7 − 2 = 5.
            ASSERT_EQ((mono.buffer[y * mono.rowBytes + x / 8] >> (7 - x % 8)) & 1, level >= 115 ? 1 : 0);
        }
    // Without a pixel between the two thresholds the loop would pass for either of them and prove
    // nothing about which one is used.
    EXPECT_GT(between, 0);
    std::free(gray.buffer);
    std::free(mono.buffer);
    FontInstance::destroy(instance);
    closeFont(font, nullptr);
    sfntDestroyContainer(container);
    // The helper takes a vector, so the built-in data is copied. The comparison then covers the
    // font's single glyph, its advance included.
    std::vector<uint8_t> bytes(notdefFontData(), notdefFontData() + notdefFontLength());
    expectFontMatchesFreeType(bytes, "notdef", {12, 50}, 1);
}

}  // namespace
}  // namespace coreplayer
