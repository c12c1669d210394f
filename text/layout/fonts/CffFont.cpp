/*
 * Opens a CFF font program and hands out readers for its charstrings and subroutines. `cffOpen`
 * reads the header and the INDEX tables, which follow one another, then lets `DictParser` turn the
 * Top DICT into fields of `CffFont`. A plain font gets its Private DICT at once, while a CID-keyed
 * font gets one when `cffSelectFdForGlyph` picks the glyph's font DICT. All parsing shares the
 * font's single cursor and status, so code that looks something up midway has to restore the
 * position. After an error the font's fields may be partly filled, and callers go by the status.
 */
#include "text/layout/fonts/CffFont.h"

#include <cstring>

#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {

namespace {

constexpr uint32_t kFontNoMemoryCode = fontErrorCode(0xB0, kModuleCffParser, kFontNoMemory);
constexpr uint32_t kBadMajorVersion = fontErrorCode(0xD0, kModuleCffParser, kFontMalformed);
constexpr uint32_t kNotOneFont = fontErrorCode(0xD9, kModuleCffParser, kFontMalformed);
constexpr uint32_t kNoCharStrings = fontErrorCode(0xE6, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadFdCount = fontErrorCode(0xFF, kModuleCffParser, kFontMalformed);
constexpr uint32_t kNoPrivate = fontErrorCode(0x1E0, kModuleCffParser, kFontMalformed);
constexpr uint32_t kNoFdPrivate = fontErrorCode(0x1E9, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadOffSize = fontErrorCode(0x1F7, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadIndexElement = fontErrorCode(0x20D, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadIndexOffsets = fontErrorCode(0x211, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadFdSelectRange = fontErrorCode(0x166, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadFdSelectFormat = fontErrorCode(0x16D, kModuleCffParser, kFontMalformed);
constexpr uint32_t kFdOutOfRange = fontErrorCode(0x172, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadReal = fontErrorCode(0x2DF, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadCharstringType = fontErrorCode(0x34D, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadCidFontType = fontErrorCode(0x3A5, kModuleCffParser, kFontMalformed);
constexpr uint32_t kRefusedOperator = fontErrorCode(0x3C0, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadLenIV = fontErrorCode(0x3C7, kModuleCffParser, kFontMalformed);
constexpr uint32_t kRefusedMultipleMaster = fontErrorCode(0x3D0, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadEscapedOperator = fontErrorCode(0x3EA, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadOperandByte = fontErrorCode(0x438, kModuleCffParser, kFontMalformed);
constexpr uint32_t kDictOverrun = fontErrorCode(0x442, kModuleCffParser, kFontMalformed);
constexpr uint32_t kBadPosition = fontErrorCode(0x446, kModuleCffParser, kFontMalformed);
constexpr uint32_t kShortWindow = fontErrorCode(0x58, kModuleCharstringReader, kFontMalformed);
constexpr uint32_t kReadPastCharstring = fontErrorCode(0x78, kModuleCharstringReader, kFontMalformed);
constexpr uint32_t kCursorOutside = fontErrorCode(0x7C, kModuleCharstringReader, kFontReadOutside);

constexpr uint32_t kPushIntegerFull = fontErrorCode(0x46, kModuleOperandStack, kFontBadIndex);
constexpr uint32_t kPushFixedFull = fontErrorCode(0x54, kModuleOperandStack, kFontBadIndex);
constexpr uint32_t kPushFractionFull = fontErrorCode(0x62, kModuleOperandStack, kFontBadIndex);
// Covers both an empty stack and a top entry that is not an integer.
constexpr uint32_t kPopInteger = fontErrorCode(0x70, kModuleOperandStack, kFontBadIndex);
constexpr uint32_t kPopFixedEmpty = fontErrorCode(0x7E, kModuleOperandStack, kFontBadIndex);
constexpr uint32_t kPopFractionEmpty = fontErrorCode(0x93, kModuleOperandStack, kFontBadIndex);
constexpr uint32_t kStackAtBeyondTop = fontErrorCode(0xBE, kModuleOperandStack, kFontBadIndex);
constexpr uint32_t kRemoveTooMany = fontErrorCode(0xE2, kModuleOperandStack, kFontBadIndex);

constexpr int32_t kDefaultFontMatrixScale = 1073742;  // 0.001 in 2.30
constexpr int32_t kDefaultBlueScale = 2597;           // 0.039625
constexpr uint32_t kMostFds = 256;

int32_t saturate64(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// Gives an entry as 16.16 whatever its type. A 2.30 fraction is rounded by adding half of the 14
// bits it loses, in 64 bits so that the addition cannot overflow.
int32_t asFixed(const CffOperandStack::Entry& entry) {
    switch (entry.type) {
        case kCffInteger:
            return shiftUpSaturated(entry.value, 16);
        case kCffFraction:
            return static_cast<int32_t>((int64_t{entry.value} + 8192) >> 14);
        default:
            return entry.value;
    }
}

// Puts back what a Private DICT may set. `loadFd` reuses the same `CffFont`, so without this reset
// values of the previous font DICT would show through wherever the new one is silent. Arrays are
// emptied through their counts.
void setPrivateDefaults(CffFont* font) {
    font->localSubrIndex = CffIndex{};
    font->localBias = 0;
    font->subrsOffset = 0;
    font->defaultWidthX = font->nominalWidthX = 0;
    font->paintType = font->fontName = 0;
    font->blueValueCount = font->otherBlueCount = font->familyBlueCount = font->familyOtherBlueCount = 0;
    font->stemSnapHCount = font->stemSnapVCount = 0;
    font->blueScale = kDefaultBlueScale;
    font->blueShift = 7 * kFixedOne;
    font->blueFuzz = kFixedOne;
    // A negative width marks a stem width the DICT did not give; `cffHasWideVerticalStems` relies
    // on it.
    font->stdHW = font->stdVW = -kFixedOne;
    font->languageGroup = 0;
}

void setDefaultMatrix(int32_t* matrix) {
    matrix[0] = matrix[3] = kDefaultFontMatrixScale;
    matrix[1] = matrix[2] = matrix[4] = matrix[5] = 0;
}

// Reads an INDEX at the cursor and leaves the cursor just after it.
CffIndex readIndex(CffCursor& cursor) {
    CffIndex index;
    index.count = cursor.u16();
    // An empty INDEX is just its two count bytes, with no offset size or offsets after them.
    if (failed(cursor.status) || index.count == 0) {
        index.offsets = index.dataBase = cursor.position;
        return index;
    }
    index.offSize = cursor.u8();
    if (index.offSize < 1 || index.offSize > 4) {
        setFirstError(cursor.status, kBadOffSize);
        index.offSize = 1;
    }
    index.offsets = cursor.position;
    index.dataBase = index.offsets + uint64_t{index.count + 1} * index.offSize;
    // There are `count` + 1 offsets; the last one marks the end of the data and is the one needed
    // to step over it.
    cursor.position = index.offsets + uint64_t{index.count} * index.offSize;
    uint32_t last = cursor.offset(index.offSize);
    if (last == 0) setFirstError(cursor.status, kBadIndexOffsets);
    cursor.position = index.dataBase + last - 1;
    return index;
}

// The position and length of element `i`; false (and nothing recorded when `quiet`) for
// an element the INDEX does not have.
bool indexElement(CffCursor& cursor, const CffIndex& index, uint64_t i, uint64_t& position, uint32_t& length,
                  bool quiet = false) {
    // The outputs are cleared first, so a caller sees 0 and 0 on failure. `quiet` covers just an
    // index out of range; broken offsets are still recorded as errors.
    position = 0;
    length = 0;
    if (failed(cursor.status)) return false;
    if (i >= index.count) {
        if (!quiet) setFirstError(cursor.status, kBadIndexElement);
        return false;
    }
    // The lookup borrows the shared cursor and puts it back, so it can be used in the middle of
    // other parsing.
    uint64_t saved = cursor.position;
    cursor.position = index.offsets + i * index.offSize;
    uint32_t first = cursor.offset(index.offSize);
    uint32_t next = cursor.offset(index.offSize);
    cursor.position = saved;
    if (failed(cursor.status)) return false;
    if (first == 0 || next < first) {
        setFirstError(cursor.status, kBadIndexOffsets);
        return false;
    }
    // Offsets 1 and 5 give the first element at `dataBase` with length 4. Equal offsets are a
    // valid empty element.
    position = index.dataBase + first - 1;
    length = next - first;
    return true;
}

// A position from a DICT operand: the table start plus a non-negative offset.
uint64_t positionFrom(CffFont* font, uint64_t base, int32_t operand) {
    if (operand < 0) {
        setFirstError(font->status, kBadPosition);
        return 0;
    }
    // The sum is 64 bits wide and cannot wrap; a position too large for the stream is refused when
    // it is read.
    return base + static_cast<uint32_t>(operand);
}

// Stores the stack as an array of at most `most` values, delta-decoded, with an even
// count when `even`.
void storeArray(CffOperandStack& stack, int32_t* values, uint32_t& count, uint32_t most, bool even) {
    uint32_t n = stack.count() < most ? stack.count() : most;
    // Values that come in pairs lose an unpaired last one.
    if (even) n &= ~1u;
    int32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Operands are differences from the value before: -15 15 400 10 becomes -15, 0, 400, 410,
        // stored as 16.16.
        sum = addSaturated(sum, stack.at(i));
        values[i] = sum;
    }
    count = n;
}

// Reads one DICT into the font's fields. Operands come before their operator, so they gather on
// the stack until an operator byte uses them. Top, font and Private DICTs share this parser;
// `privatePosition` matters just for the Subrs offset, and the other two pass 0.
class DictParser {
public:
    DictParser(CffFont* font, uint64_t privatePosition) : m_font(font), m_privatePosition(privatePosition) {
        m_stack.status = font->status;
    }

    void parse(uint64_t position, uint64_t size) {
        CffCursor& cursor = m_font->cursor;
        cursor.position = position;
        // `size` comes from the font, so the end is checked twice: before each token here, and
        // after the loop for a token whose bytes ran past it.
        uint64_t end = position + size;
        while (cursor.position < end && !failed(m_font->status)) {
            uint32_t b0 = cursor.u8();
            if (failed(m_font->status)) break;
            if (b0 <= 21) {
                // Two-byte operators become 1200 plus their second byte, which keeps them apart
                // from the one-byte ones.
                operate(b0 == 12 ? 1200 + cursor.u8() : b0);
                // Operands an operator did not take are dropped here, so they cannot leak into the
                // next one.
                m_stack.clear();
            } else if (b0 >= 32 && b0 <= 246) {
                m_stack.push(int32_t(b0) - 139, kCffInteger);
            } else if (b0 >= 247 && b0 <= 250) {
                m_stack.push(int32_t(b0 - 247) * 256 + int32_t(cursor.u8()) + 108, kCffInteger);
            } else if (b0 >= 251 && b0 <= 254) {
                m_stack.push(-int32_t(b0 - 251) * 256 - int32_t(cursor.u8()) - 108, kCffInteger);
            } else if (b0 == 28) {
                m_stack.push(static_cast<int16_t>(cursor.u16()), kCffInteger);
            } else if (b0 == 29) {
                m_stack.push(static_cast<int32_t>(cursor.u32()), kCffInteger);
            } else if (b0 == 30) {
                cffReadReal(cursor, end, m_stack);
            } else {
                // Reached by 22 to 27, 31 and 255, which start neither an operator nor a number in
                // a DICT.
                setFirstError(m_font->status, kBadOperandByte);
            }
        }
        if (cursor.position > end) setFirstError(m_font->status, kDictOverrun);
    }

private:
    void operate(uint32_t op) {
        CffFont* f = m_font;
        CffOperandStack& s = m_stack;
        switch (op) {
            case 0:
                f->version = s.popInteger();
                break;
            case 1:
                f->notice = s.popInteger();
                break;
            case 2:
                f->fullName = s.popInteger();
                break;
            case 3:
                f->familyName = s.popInteger();
                break;
            case 4:
                f->weight = s.popInteger();
                break;
            case 5:
                // The last operand is on top, so the box is filled from its end.
                for (int i = 3; i >= 0; --i) f->fontBox[i] = s.popFixed();
                break;
            case 6:
                storeArray(s, f->blueValues, f->blueValueCount, 14, true);
                break;
            case 7:
                storeArray(s, f->otherBlues, f->otherBlueCount, 10, true);
                break;
            case 8:
                storeArray(s, f->familyBlues, f->familyBlueCount, 14, true);
                break;
            case 9:
                storeArray(s, f->familyOtherBlues, f->familyOtherBlueCount, 10, true);
                break;
            case 10:
                f->stdHW = s.popFixed();
                break;
            case 11:
                f->stdVW = s.popFixed();
                break;
            case 13:
                f->uniqueId = s.popInteger();
                break;
            // Accepted without effect; the caller's clear drops their operands.
            case 14:
            case 15:
            case 16:
                break;
            case 17:
                f->charStrings = positionFrom(f, f->start, s.popInteger());
                break;
            case 18: {
                // The operands are written size first, so the offset is popped first.
                int32_t offset = s.popInteger();
                int32_t size = s.popInteger();
                if (size < 0) setFirstError(f->status, kBadPosition);
                f->privateSize = static_cast<uint32_t>(size < 0 ? 0 : size);
                f->privateOffset = positionFrom(f, f->start, offset);
                break;
            }
            case 19:
                // Local subroutines are placed relative to the Private DICT, unlike the other
                // offsets, which count from the start of the font.
                f->subrsOffset = positionFrom(f, m_privatePosition, s.popInteger());
                break;
            case 20:
                f->defaultWidthX = s.popFixed();
                break;
            case 21:
                f->nominalWidthX = s.popFixed();
                break;
            case 1200:
                f->copyright = s.popInteger();
                break;
            case 1201:
                f->isFixedPitch = s.popInteger();
                break;
            case 1202:
                f->italicAngle = s.popFixed();
                break;
            case 1203:
                f->underlinePosition = s.popFixed();
                break;
            case 1204:
                f->underlineThickness = s.popFixed();
                break;
            case 1205:
                f->paintType = s.popInteger();
                break;
            case 1206: {
                int32_t type = s.popInteger();
                if (type != 2 && type != 3) setFirstError(f->status, kBadCharstringType);
                break;
            }
            case 1207:
                // Read as 2.30 because the usual 0.001 would be about 65.5 units in 16.16 and lose
                // most of its precision.
                for (int i = 5; i >= 0; --i) f->fontMatrix[i] = s.popFraction();
                break;
            case 1208:
                f->strokeWidth = s.popFixed();
                break;
            case 1209: {
                int32_t scale = s.popFixed();
                // A negative scale is ignored, and the value set before stays.
                if (scale >= 0) f->blueScale = scale;
                break;
            }
            case 1210:
                f->blueShift = s.popFixed();
                break;
            case 1211:
                f->blueFuzz = s.popFixed();
                break;
            case 1212:
                storeArray(s, f->stemSnapH, f->stemSnapHCount, 12, false);
                break;
            case 1213:
                storeArray(s, f->stemSnapV, f->stemSnapVCount, 12, false);
                break;
            case 1214:
            case 1218:
            case 1219:
            case 1223:
            case 1240:
            case 1241:
                break;
            case 1215:
                s.remove(1);
                break;
            case 1216:
                // Accepts just -1; any other value, or an operand that is not an integer, fails
                // the font.
                if (s.popInteger() != -1) setFirstError(f->status, kBadLenIV);
                break;
            case 1217:
                f->languageGroup = s.popInteger();
                break;
            case 1220:
            case 1239:
                setFirstError(f->status, kRefusedOperator);
                break;
            case 1221:
                f->postScript = s.popInteger();
                break;
            case 1222:
                f->baseFontName = s.popInteger();
                break;
            case 1224:
                setFirstError(f->status, kRefusedMultipleMaster);
                break;
            case 1230:
                // Popped in reverse of the written order: registry, ordering, supplement. This
                // operator is what makes the font CID-keyed.
                f->cidSupplement = s.popInteger();
                f->cidOrdering = s.popInteger();
                f->cidRegistry = s.popInteger();
                f->cidKeyed = 1;
                break;
            case 1231:
                f->cidFontVersion = s.popFixed();
                break;
            case 1232:
                f->cidFontRevision = s.popFixed();
                break;
            case 1233:
                if (s.popInteger() != 0) setFirstError(f->status, kBadCidFontType);
                break;
            case 1234:
                f->cidCount = s.popInteger();
                break;
            case 1235:
                f->uidBase = s.popInteger();
                break;
            case 1236:
                f->fdArray = positionFrom(f, f->start, s.popInteger());
                break;
            case 1237:
                f->fdSelect = positionFrom(f, f->start, s.popInteger());
                break;
            case 1238:
                f->fontName = s.popInteger();
                break;
            default:
                if (op >= 1200) setFirstError(f->status, kBadEscapedOperator);
                break;
        }
    }

    CffFont* m_font;
    uint64_t m_privatePosition;
    CffOperandStack m_stack;
};

// Parses the Private DICT named by privateOffset and privateSize and its local Subrs.
void parsePrivate(CffFont* font) {
    DictParser(font, font->privateOffset).parse(font->privateOffset, font->privateSize);
    if (failed(font->status) || font->subrsOffset == 0) return;
    font->cursor.position = font->subrsOffset;
    font->localSubrIndex = readIndex(font->cursor);
    font->localBias = cffSubrBias(font->localSubrIndex.count);
}

// Replaces the font's current Private values and matrix with those of one font DICT. A failure can
// leave them partly replaced, which is why the caller then forgets the current one.
bool loadFd(CffFont* font, uint32_t fd) {
    setPrivateDefaults(font);
    // A font DICT without its own matrix uses the Top DICT's, not that of the previously loaded
    // font DICT.
    std::memcpy(font->fontMatrix, font->topFontMatrix, sizeof font->fontMatrix);
    // Cleared so that the check below can tell that this DICT named no Private DICT.
    font->privateOffset = font->privateSize = 0;
    uint64_t position = 0;
    uint32_t length = 0;
    if (!indexElement(font->cursor, font->fdArrayIndex, fd, position, length)) return false;
    DictParser(font, 0).parse(position, length);
    if (!failed(font->status) && font->privateOffset == 0) setFirstError(font->status, kNoFdPrivate);
    if (failed(font->status)) return false;
    parsePrivate(font);
    return !failed(font->status);
}

// Opens a window of the stream over one charstring; returns 0 on success and 1 on failure. On
// failure any window is already released, so the caller must not keep the reader open.
uint32_t openReader(CffFont* font, uint64_t position, uint32_t length, CharstringReader& reader) {
    reader = CharstringReader{};
    reader.stream = font->cursor.stream;
    reader.status = font->status;
    // Window offsets have 32 bits, so a larger position has to be refused before it is narrowed.
    if (position > UINT32_MAX) {
        setFirstError(font->status, kCursorOutside);
        return 1;
    }
    reader.window.offset = static_cast<uint32_t>(position);
    reader.window.length = length;
    reader.stream->acquire(reader.stream, font->status, &reader.window);
    if (failed(font->status)) {
        releaseCharstringReader(reader);
        return 1;
    }
    // The stream may grant less than was asked for; a shorter window would let `next` read beyond
    // its data.
    if (reader.window.length < length) {
        setFirstError(font->status, kShortWindow);
        releaseCharstringReader(reader);
        return 1;
    }
    reader.length = length;
    return 0;
}

uint32_t subrReader(CffFont* font, const CffIndex& index, uint32_t bias, int32_t operand,
                    CharstringReader& reader) {
    // Added in 64 bits, so a negative operand cannot wrap. With bias 107, operand -107 is element
    // 0 and -108 is refused.
    int64_t number = int64_t{operand} + bias;
    uint64_t position = 0;
    uint32_t length = 0;
    if (number < 0 ||
        !indexElement(font->cursor, index, static_cast<uint64_t>(number), position, length, true))
        return 1;
    return openReader(font, position, length, reader);
}

}  // namespace

// A full stack drops the value and records an error that depends on the type.
void CffOperandStack::push(int32_t value, uint32_t type) {
    if (top >= kDepth) {
        setFirstError(status, type == kCffInteger ? kPushIntegerFull
                              : type == kCffFixed ? kPushFixedFull
                                                  : kPushFractionFull);
        return;
    }
    entries[top++] = {value, type};
}

int32_t CffOperandStack::popFixed() {
    if (top == 0) {
        setFirstError(status, kPopFixedEmpty);
        return 0;
    }
    return asFixed(entries[--top]);
}

// Gives the top entry as 2.30, which holds less than 2 in size: the integer 1 becomes 1 << 30,
// while 2 saturates.
int32_t CffOperandStack::popFraction() {
    if (top == 0) {
        setFirstError(status, kPopFractionEmpty);
        return 0;
    }
    const Entry& entry = entries[--top];
    switch (entry.type) {
        case kCffFixed:
            return shiftUpSaturated(entry.value, 14);
        case kCffInteger:
            return shiftUpSaturated(entry.value, 30);
        default:
            return entry.value;
    }
}

// Does not convert: a fixed or fraction entry is an error, is still removed, and counts as 0.
int32_t CffOperandStack::popInteger() {
    if (top == 0 || entries[top - 1].type != kCffInteger) {
        setFirstError(status, kPopInteger);
        if (top) --top;
        return 0;
    }
    return entries[--top].value;
}

int32_t CffOperandStack::at(uint32_t n) const {
    if (n >= top) {
        setFirstError(status, kStackAtBeyondTop);
        return 0;
    }
    return asFixed(entries[n]);
}

void CffOperandStack::remove(uint32_t count) {
    if (count > top) {
        setFirstError(status, kRemoveTooMany);
        top = 0;
        return;
    }
    top -= count;
}

uint32_t CffCursor::u8() {
    // `position` is 64 bits wide while the stream takes 32, so the check has to come before the
    // cast.
    if (position > UINT32_MAX) {
        setFirstError(status, kCursorOutside);
        return 0;
    }
    uint32_t value = stream->readU8(stream, status, static_cast<uint32_t>(position));
    position += 1;
    return value;
}

uint32_t CffCursor::u16() {
    // Separate statements keep the byte order; within one expression the two reads could happen in
    // either order.
    uint32_t high = u8();
    return high << 8 | u8();
}

uint32_t CffCursor::u32() {
    uint32_t high = u16();
    return high << 16 | u16();
}

// Reads a big-endian value of `size` bytes, at most 4 so that no byte is shifted out.
uint32_t CffCursor::offset(uint32_t size) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < size && i < 4; ++i) value = value << 8 | u8();
    return value;
}

uint32_t CharstringReader::next() {
    if (position >= length) {
        setFirstError(status, kReadPastCharstring);
        return 0;
    }
    return window.data[position++];
}

// A reader without a stream is left alone. The stream pointer is not cleared, so a reader should
// be released once.
void releaseCharstringReader(CharstringReader& reader) {
    if (reader.stream) reader.stream->releaseWindow(reader.stream, &reader.window);
}

// The bias centres subroutine numbers on zero so that more of them fit short operands: with 107,
// the one-byte numbers -107 to 107 reach subroutines 0 to 214.
uint32_t cffSubrBias(uint32_t count) {
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// Reads a packed decimal number, two nibbles a byte, and pushes it in the type that holds it best.
// Digits gather in `mantissa` while `exponent` tracks the decimal point: 0.001 ends as 1 and -3. A
// malformed number, or one still open at `end`, is an error and pushes nothing.
bool cffReadReal(CffCursor& cursor, uint64_t end, CffOperandStack& stack) {
    uint32_t mantissa = 0;
    int32_t exponent = 0, exponentValue = 0, exponentDigits = 0;
    bool negative = false, exponentNegative = false, inExponent = false, point = false, full = false;
    bool first = true, ended = false, bad = false;
    while (!ended && !bad) {
        if (cursor.position >= end) {
            bad = true;
            break;
        }
        uint32_t byte = cursor.u8();
        if (failed(cursor.status)) return false;
        for (uint32_t nibble : {byte >> 4, byte & 15u}) {
            if (nibble <= 9) {
                if (inExponent) {
                    // Four exponent digits at most, which also keeps `exponentValue` from
                    // overflowing.
                    bad = ++exponentDigits > 4;
                    exponentValue = exponentValue * 10 + int32_t(nibble);
                } else if (!full && mantissa <= 214748363) {
                    mantissa = mantissa * 10 + nibble;
                    if (point) --exponent;
                } else {
                    // The first digit that no longer fits rounds the mantissa and the rest are
                    // dropped; those before the point still raise the exponent to keep the
                    // magnitude.
                    if (!full && nibble >= 5) ++mantissa;
                    full = true;
                    if (!point) ++exponent;
                }
            } else if (nibble == 0xA) {
                bad = point || inExponent;
                point = true;
            } else if (nibble == 0xB || nibble == 0xC) {
                bad = inExponent;
                inExponent = true;
                exponentNegative = nibble == 0xC;
            } else if (nibble == 0xE) {
                // A minus sign is accepted just as the very first nibble.
                bad = !first;
                negative = true;
            } else if (nibble == 0xF) {
                ended = true;
                break;
            } else {
                bad = true;
            }
            first = false;
            if (bad) break;
        }
    }
    if (!bad) exponent += exponentNegative ? -exponentValue : exponentValue;
    uint64_t value = 0;  // 32.32
    // Below -18 the value stays 0: even the largest mantissa times ten to the -19 is smaller than
    // one unit of 32.32.
    if (!bad && exponent >= -18) {
        for (; exponent > 0 && !bad; --exponent) {
            // A number whose digits would outgrow the 32-bit mantissa is refused instead of
            // wrapping.
            bad = mantissa > 214748363;
            mantissa *= 10;
        }
        value = uint64_t{mantissa} << 32;
        static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000};
        // Stops at -5 or above, so the index into `kPowers` stays within 0 to 5.
        for (; exponent < -5; exponent += 5) value /= 100000;
        if (exponent < 0) value /= kPowers[-exponent];
    }
    if (bad) {
        setFirstError(cursor.status, kBadReal);
        return false;
    }
    // 32767.99999 in 32.32.
    constexpr uint64_t kIntegerFrom = (uint64_t{32768} << 32) - 42950;
    int32_t sign = negative ? -1 : 1;
    // From here on 16.16 has no room, so the value is rounded to an integer.
    if (value >= kIntegerFrom) {
        stack.push(sign * saturate64(static_cast<int64_t>((value + (uint64_t{1} << 31)) >> 32)), kCffInteger);
    } else if (value < (uint64_t{2} << 32) && (value & 0xFFFF) != 0) {
        stack.push(sign * saturate64(static_cast<int64_t>((value + 2) >> 2)), kCffFraction);
    } else {
        stack.push(sign * saturate64(static_cast<int64_t>((value + 0x8000) >> 16)), kCffFixed);
    }
    return true;
}

// Returns a font that the caller closes with `cffClose`, or null with the error in `status`. The
// font keeps `allocator` and `status` as pointers, so both must outlive it.
CffFont* cffOpen(FontAllocator* allocator, FontStatus* status, const CffCursor& cursor) {
    if (failed(status)) return nullptr;
    CffFont* font = fontNew<CffFont>(allocator);
    if (!font) {
        setFirstError(status, kFontNoMemoryCode);
        return nullptr;
    }
    font->allocator = allocator;
    font->status = status;
    font->cursor = cursor;
    font->cursor.status = status;
    // Offsets in the Top DICT count from here, so a font embedded within a larger stream works
    // too.
    font->start = cursor.position;
    setDefaultMatrix(font->fontMatrix);
    // Must come before the Top DICT is parsed, since it also clears `paintType` and `fontName`,
    // which that DICT can set.
    setPrivateDefaults(font);
    CffCursor& c = font->cursor;
    for (uint8_t& byte : font->header) byte = static_cast<uint8_t>(c.u8());
    if (!failed(status) && font->header[0] != 1) setFirstError(status, kBadMajorVersion);
    if (!failed(status)) {
        c.position = font->start + font->header[2];
        font->nameIndex = readIndex(c);
        if (!failed(status) && font->nameIndex.count != 1) setFirstError(status, kNotOneFont);
    }
    if (!failed(status)) {
        // These INDEX tables have no offsets of their own; each is found where `readIndex` left
        // the cursor, so the order of the calls is fixed.
        font->topDictIndex = readIndex(c);
        font->stringIndex = readIndex(c);
        font->globalSubrIndex = readIndex(c);
        font->globalBias = cffSubrBias(font->globalSubrIndex.count);
    }
    uint64_t position = 0;
    uint32_t length = 0;
    if (indexElement(c, font->topDictIndex, 0, position, length)) DictParser(font, 0).parse(position, length);
    // Saved because `loadFd` overwrites `fontMatrix` for each font DICT it loads.
    std::memcpy(font->topFontMatrix, font->fontMatrix, sizeof font->fontMatrix);
    if (!failed(status) && font->charStrings == 0) setFirstError(status, kNoCharStrings);
    if (!failed(status)) {
        c.position = font->charStrings;
        font->charStringsIndex = readIndex(c);
    }
    // For a CID-keyed font just the list of font DICTs is read here; widths and local subroutines
    // hold defaults until one is selected.
    if (!failed(status) && font->cidKeyed) {
        if (font->fdArray) {
            c.position = font->fdArray;
            font->fdArrayIndex = readIndex(c);
        }
        if (!failed(status) && (font->fdArrayIndex.count < 1 || font->fdArrayIndex.count > kMostFds))
            setFirstError(status, kBadFdCount);
    } else if (!failed(status)) {
        if (font->privateOffset == 0)
            setFirstError(status, kNoPrivate);
        else
            parsePrivate(font);
    }
    if (failed(status)) {
        cffClose(font);
        return nullptr;
    }
    return font;
}

void cffClose(CffFont* font) {
    if (font) fontDelete(font->allocator, font);
}

uint32_t cffGlyphCount(const CffFont* font) {
    return font ? font->charStringsIndex.count : 0;
}

const int32_t* cffFontMatrix(const CffFont* font) {
    return font->fontMatrix;
}

int32_t cffStdVW(const CffFont* font) {
    return font->stdVW;
}

// True when the standard vertical stem is more than twice the horizontal one: 101 against 50 is,
// 100 is not. A horizontal width below 1, such as the default -1, gives false, and the doubling is
// done in 64 bits to avoid overflow.
bool cffHasWideVerticalStems(const CffFont* font) {
    return font->stdHW >= kFixedOne && int64_t{font->stdVW} > 2 * int64_t{font->stdHW};
}

int32_t cffDefaultWidthX(const CffFont* font) {
    return font->defaultWidthX;
}

int32_t cffNominalWidthX(const CffFont* font) {
    return font->nominalWidthX;
}

// Loads the font DICT that `glyph` belongs to. Returns 1 just when another one was loaded, so that
// callers can renew what they derived from the old one; 0 can mean no change, a font that is not
// CID-keyed, or an error in the status.
uint32_t cffSelectFdForGlyph(CffFont* font, uint32_t glyph) {
    if (failed(font->status) || !font->cidKeyed) return 0;
    uint32_t fd = 0;
    CffCursor& c = font->cursor;
    if (font->fdSelect) {
        c.position = font->fdSelect;
        uint32_t format = c.u8();
        if (format == 0) {
            // Format 0 is one byte for each glyph after the format byte.
            c.position = font->fdSelect + 1 + glyph;
            fd = c.u8();
        } else if (format == 3) {
            uint32_t ranges = c.u16();
            bool found = false;
            for (uint32_t r = 0; r < ranges && !failed(font->status); ++r) {
                uint32_t first = c.u16();
                uint32_t rangeFd = c.u8();
                // A range ends where the next begins, so the next start is read ahead and the
                // cursor set back for the following turn. With starts 0 and 50 and an end mark of
                // 100, glyph 70 falls in the second range.
                uint64_t saved = c.position;
                uint32_t next = c.u16();
                c.position = saved;
                if (first >= cffGlyphCount(font)) break;
                if (first <= glyph && glyph < next) {
                    fd = rangeFd;
                    found = true;
                    break;
                }
            }
            if (!failed(font->status) && !found) setFirstError(font->status, kBadFdSelectRange);
        } else if (!failed(font->status)) {
            setFirstError(font->status, kBadFdSelectFormat);
        }
    }
    if (failed(font->status)) return 0;
    // Also covers a font without an FDSelect, where `fd` is still 0.
    if (fd >= font->fdArrayIndex.count) {
        setFirstError(font->status, kFdOutOfRange);
        return 0;
    }
    if (int32_t(fd) == font->currentFd) return 0;
    if (!loadFd(font, fd)) {
        // The fields may be half replaced, so no font DICT counts as loaded.
        font->currentFd = -1;
        return 0;
    }
    font->currentFd = int32_t(fd);
    return 1;
}

uint32_t cffCharstringReader(CffFont* font, uint32_t glyph, CharstringReader& reader) {
    // Cleared before the lookup so that a failure does not leave an earlier, already released
    // window in the reader.
    reader = CharstringReader{};
    uint64_t position = 0;
    uint32_t length = 0;
    if (!indexElement(font->cursor, font->charStringsIndex, glyph, position, length)) return 1;
    return openReader(font, position, length, reader);
}

// `operand` is the number as the charstring gives it, before the bias. Returns 1 for a missing
// subroutine without recording that itself.
uint32_t cffGlobalSubrReader(CffFont* font, int32_t operand, CharstringReader& reader) {
    reader = CharstringReader{};
    return subrReader(font, font->globalSubrIndex, font->globalBias, operand, reader);
}

// Uses the subroutines of the Private DICT loaded last, so in a CID-keyed font the same number can
// mean different code for different glyphs.
uint32_t cffLocalSubrReader(CffFont* font, int32_t operand, CharstringReader& reader) {
    reader = CharstringReader{};
    return subrReader(font, font->localSubrIndex, font->localBias, operand, reader);
}

}  // namespace coreplayer
