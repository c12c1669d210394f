#pragma once
// The CFF table of a font with PostScript outlines: its header, INDEX structures, Top
// DICT and Private DICT, CID-keyed fonts with their FDArray and FDSelect, and the global
// and local subroutines. `cffOpen` parses the table once; afterwards only the Private
// DICT values change, when `cffSelectFdForGlyph` loads another FD of a CID-keyed font.
// Charstrings are read in place through windows on the CFF stream.
//
// DICT operands and charstring operands share `CffOperandStack`: 48 typed entries
// (16.16 fixed, 2.30 fraction or integer) that convert on the way out.

#include <cstdint>

#include "text/layout/fonts/FontStream.h"

namespace coreplayer {

enum CffOperandType : uint32_t { kCffFixed = 0, kCffFraction = 1, kCffInteger = 2 };

struct CffOperandStack {
    static constexpr uint32_t kDepth = 48;
    struct Entry {
        int32_t value;
        uint32_t type;
    };
    FontStatus* status = nullptr;
    Entry entries[kDepth];
    uint32_t top = 0;

    // A push onto a full stack records kind 0x02 and drops the value.
    void push(int32_t value, uint32_t type);
    int32_t popFixed();
    int32_t popFraction();
    // Only values pushed as integers pop as integers (else 0x703302).
    int32_t popInteger();
    // The n-th value from the bottom as 16.16.
    int32_t at(uint32_t n) const;
    void remove(uint32_t count);
    void clear() { top = 0; }
    uint32_t count() const { return top; }
};

struct CffCursor {
    FontStream* stream = nullptr;
    FontStatus* status = nullptr;
    uint64_t position = 0;

    uint32_t u8();
    uint32_t u16();
    uint32_t u32();
    // An n-byte big-endian offset (n = 1 to 4); n = 0 reads nothing and gives 0.
    uint32_t offset(uint32_t size);
};

struct CffIndex {
    uint32_t count = 0;
    uint32_t offSize = 0;
    uint64_t offsets = 0;   // position of the offset array
    uint64_t dataBase = 0;  // element i spans dataBase + offset[i] − 1 to dataBase + offset[i+1] − 1
};

// A charstring's bytes (the glyph's or a subroutine's), mapped in place.
struct CharstringReader {
    FontStream* stream = nullptr;
    FontStatus* status = nullptr;
    StreamWindow window;
    uint32_t length = 0;
    uint32_t position = 0;

    bool atEnd() const { return position >= length; }
    // The next byte; past the end 0x783207 and 0.
    uint32_t next();
};
void releaseCharstringReader(CharstringReader& reader);

struct CffFont {
    FontAllocator* allocator = nullptr;
    FontStatus* status = nullptr;
    CffCursor cursor;
    uint32_t cidKeyed = 0;
    uint32_t version = 0, notice = 0, fullName = 0, familyName = 0, weight = 0, copyright = 0;
    uint32_t isFixedPitch = 0;
    int32_t italicAngle = 0, underlinePosition = 0, underlineThickness = 0;
    int32_t fontMatrix[6] = {};
    int32_t topFontMatrix[6] = {};
    int32_t uniqueId = 0;
    int32_t fontBox[4] = {};
    int32_t strokeWidth = 0;
    uint32_t postScript = 0, baseFontName = 0;
    uint32_t cidRegistry = 0, cidOrdering = 0, cidSupplement = 0;
    int32_t cidFontVersion = 0, cidFontRevision = 0;
    uint32_t cidCount = 0, uidBase = 0;
    uint8_t header[4] = {};
    CffIndex nameIndex, topDictIndex, stringIndex, globalSubrIndex;
    uint32_t globalBias = 0;
    CffIndex fdArrayIndex;
    CffIndex charStringsIndex;
    uint64_t charStrings = 0, fdSelect = 0, fdArray = 0;
    uint64_t privateOffset = 0, privateSize = 0, subrsOffset = 0;
    int32_t currentFd = -1;
    // The Private DICT values, reset whenever another FD is loaded.
    CffIndex localSubrIndex;
    uint32_t localBias = 0;
    int32_t defaultWidthX = 0, nominalWidthX = 0;
    uint32_t paintType = 0, fontName = 0;
    uint32_t blueValueCount = 0, otherBlueCount = 0, familyBlueCount = 0, familyOtherBlueCount = 0;
    int32_t blueValues[14] = {}, otherBlues[10] = {}, familyBlues[14] = {}, familyOtherBlues[10] = {};
    uint32_t stemSnapHCount = 0, stemSnapVCount = 0;
    int32_t stemSnapH[12] = {}, stemSnapV[12] = {};
    int32_t blueScale = 0, blueShift = 0, blueFuzz = 0;
    int32_t stdHW = 0, stdVW = 0;
    uint32_t languageGroup = 0;
    uint64_t start = 0;
};

// Parses the CFF table under `cursor` (its position is the table's first byte); null
// with the status set when the table is refused.
CffFont* cffOpen(FontAllocator* allocator, FontStatus* status, const CffCursor& cursor);
void cffClose(CffFont* font);

uint32_t cffGlyphCount(const CffFont* font);
const int32_t* cffFontMatrix(const CffFont* font);
int32_t cffStdVW(const CffFont* font);
bool cffHasWideVerticalStems(const CffFont* font);
// CID-keyed fonts: loads the FD of `glyph` when it is not the current one; 1 when
// another FD was loaded, else 0 (and 0 with the status set on failure).
uint32_t cffSelectFdForGlyph(CffFont* font, uint32_t glyph);
int32_t cffDefaultWidthX(const CffFont* font);
int32_t cffNominalWidthX(const CffFont* font);

// 0 when `reader` is ready on the glyph's charstring, 1 on failure.
uint32_t cffCharstringReader(CffFont* font, uint32_t glyph, CharstringReader& reader);
// The subroutine whose unbiased number is `operand`.
uint32_t cffGlobalSubrReader(CffFont* font, int32_t operand, CharstringReader& reader);
uint32_t cffLocalSubrReader(CffFont* font, int32_t operand, CharstringReader& reader);

// The bias of a subroutine INDEX of `count` entries: 107, 1131 or 32768.
uint32_t cffSubrBias(uint32_t count);

// Parses one real-number operand (the bytes after operator 30) at `cursor`, reading no
// byte at or beyond `end`, and pushes its value; false with 0x2DF2D07 when it is
// malformed.
bool cffReadReal(CffCursor& cursor, uint64_t end, CffOperandStack& stack);

}  // namespace coreplayer
