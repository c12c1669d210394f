// The display-object side of the text snapshot: a static text object's selection, the
// walk over its glyphs and what scripts read back through it (the characters, glyph
// boxes and the glyph at a point).

#include <algorithm>
#include <cassert>
#include <new>

#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/node/SObject.h"
#include "display/node/StaticTextRecords.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

// Tests the character as well as the type, since the callers build a StaticTextReader from it
// straight after this check.
bool isStaticText(const SObject& object) {
    return object.character && object.characterType == int32_t(CharacterType::Text);
}

// The highlight is part of the render cache, which is built again.
void markSelectionChanged(SObject& object) {
    object.freeCache();
    object.setDirty();
}

// Both ends are inclusive, so for 5 glyphs 0..4 passes and 2..5 fails; with a count of 0 nothing
// passes.
bool validRange(const StaticTextSelection& selection, uint32_t start, uint32_t end) {
    return start < selection.count && start <= end && end < selection.count;
}

}  // namespace

// Keeps a selection whose count already matches. With another count the old flags no longer fit
// the glyphs, so a new unselected one replaces it and only the colour carries over.
bool SObject::ensureStaticTextSelection(uint32_t count) {
    if (!isStaticText(*this)) return false;
    const StaticTextSelection* existing = staticTextSelection();
    if (existing && existing->count == count) return true;
    // Read before the clear below, which destroys the object that existing points to.
    const uint32_t colour = existing ? existing->color : StaticTextSelection::kInitialColour;
    clearStaticTextSelection();
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own) return false;
    try {
        // Filled completely before it is stored, so a failed allocation never leaves flags shorter
        // than the count; the old selection is gone by then.
        auto selection = std::make_unique<StaticTextSelection>();
        selection->color = colour;
        selection->count = count;
        selection->selected.assign(count, 0);
        own->staticTextSelection = std::move(selection);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void SObject::clearStaticTextSelection() {
    // Asked first because ensureOwnAuxiliaryData would allocate a record just to find no selection
    // in it.
    if (!hasOwnAuxiliaryData()) return;
    SObjectAuxiliaryData* own = ensureOwnAuxiliaryData();
    if (!own->staticTextSelection) return;
    // Taken before the reset. Dropping a selection with nothing highlighted changes no pixels, so
    // the render cache can stay.
    const bool hadSelected = own->staticTextSelection->hasSelectedGlyphs();
    own->staticTextSelection.reset();
    if (hadSelected) markSelectionChanged(*this);
}

void SObject::setSelectColor(uint32_t count, uint32_t color) {
    if (!ensureStaticTextSelection(count)) return;
    // No null checks are needed here: ensureStaticTextSelection returned true, so both the record
    // and its selection exist.
    ensureOwnAuxiliaryData()->staticTextSelection->color = color;
    markSelectionChanged(*this);
}

// Sets the flag of the glyphs start..end inclusive. The selection is made to fit count before the
// range is tested, so even a rejected range can replace a selection of another size.
void SObject::setSelected(uint32_t count, uint32_t start, uint32_t end, uint8_t value) {
    if (!ensureStaticTextSelection(count)) return;
    StaticTextSelection& selection = *ensureOwnAuxiliaryData()->staticTextSelection;
    if (!validRange(selection, start, end)) return;
    bool changed = false;
    for (uint32_t i = start; i <= end; ++i) {
        changed |= selection.selected[i] != value;
        selection.selected[i] = value;
    }
    if (!changed) return;
    // The flags were written directly, so the selection must recount before anything relies on its
    // total.
    selection.recount();
    assert(selection.entriesMatchCount());
    markSelectionChanged(*this);
}

// True when at least one glyph of the inclusive range is selected, not only when all are: with
// flags 0, 1, 0 the range 0..2 gives true and 2..2 false. Never creates a selection.
bool SObject::getSelected(uint32_t start, uint32_t end) const {
    const StaticTextSelection* selection = staticTextSelection();
    if (!isStaticText(*this) || !selection || !validRange(*selection, start, end)) return false;
    for (uint32_t i = start; i <= end; ++i)
        if (selection->selected[i]) return true;
    return false;
}

// Calls back for each glyph in text order. False can mean malformed data, an unusable font or a
// callback that stopped the walk, and glyphs may already have been reported by then, so a caller
// that must tell these apart keeps its own state in context.
bool SObject::forEachGlyph(const Zunder::MATRIX* m, GlyphCallback callback, void* context) {
    if (!isStaticText(*this)) return false;
    StaticTextReader reader(*character);
    if (reader.malformed()) return false;
    // Without a matrix the object's own is used, which puts the glyphs in the parent's space. A
    // glyph goes through its scale and pen position, then the text matrix, then this one.
    Zunder::MATRIX outer = m ? *m : matrix;
    Zunder::MATRIX base;
    Zunder::MATRIX::concat(reader.textMatrix, outer, base);
    const StaticTextSelection* selection = staticTextSelection();
    const bool withSelection = selection && selection->hasSelectedGlyphs();
    const bool floatForm = player && player->isSwf8OrLater();
    // One structure serves the whole walk and is overwritten for each glyph, so a callback must
    // copy what it wants to keep. Font and height deliberately survive from record to record.
    GlyphInfo glyph;
    glyph.object = this;
    while (reader.nextRecord()) {
        if (reader.recordFlags & StaticTextReader::kHasFont) {
            if (!isTextFont(reader.font)) return false;
            glyph.font = reader.font;
            glyph.height = reader.height;
        }
        std::copy(reader.colour, reader.colour + 4, glyph.colour);
        glyph.indexInRecord = 0;
        uint32_t index = 0;
        int32_t advance = 0;
        while (reader.nextGlyph(index, advance)) {
            Zunder::MATRIX scale;
            // The em falls back to 1024 units while no record has named a font yet.
            setGlyphScale(scale, glyph.height, glyph.font ? fontEmSquare(*glyph.font) : 1024, floatForm);
            scale.tx = reader.x;
            scale.ty = reader.y;
            Zunder::MATRIX::concat(scale, base, glyph.matrix);
            glyph.glyphIndex = index;
            glyph.advance = advance;
            // The selection's count came from a caller and may be smaller than the number of
            // glyphs here; those beyond it read as unselected.
            glyph.selected = withSelection && glyph.runningIndex < selection->count
                                 ? selection->selected[glyph.runningIndex]
                                 : 0;
            if (!callback(glyph, context)) return false;
            // Moved on only after the callback, so a glyph is reported at its own origin and its
            // advance places the next one.
            reader.x += advance;
            ++glyph.runningIndex;
            ++glyph.indexInRecord;
        }
    }
    // The loops end in the same way on the last record and on broken data; only this test tells
    // them apart.
    return !reader.malformed();
}

bool SObject::getGlyphBounds(const SObject* owner, const SCharacter* font, uint32_t glyph,
                             Zunder::SRECT& out) {
    if (!owner || !isStaticText(*owner) || !isTextFont(font) ||
        !(font->fontFlags & SCharacter::kFontHasLayout) || !font->layout ||
        glyph >= font->layout->advances.size())
        return false;
    // The box is in font units with y pointing down, and spans the advance rather than the
    // outline: advance 600, ascent 800 and descent 200 give x 0..600 and y -800..200.
    out = {0, font->layout->advances[glyph], -font->layout->ascent, font->layout->descent};
    return true;
}

// The code of each glyph of a second- or third-form font is its code-table entry; a
// first-form font keeps its codes in its font info, wide when the info's flags say.
bool fontGlyphCode(const SCharacter& font, uint32_t glyph, char16_t& code) {
    if (font.tagCode == TagCode::DefineFont2 || font.tagCode == TagCode::DefineFont3) {
        if (glyph >= font.glyphCodes.size()) return false;
        code = char16_t(font.glyphCodes[glyph]);
        return true;
    }
    if (font.tagCode != TagCode::DefineFont || !font.fontInfo.isSet() || !font.movie) return false;
    const SParser& source = font.movie->parser;
    // The flags byte lies just before the codes, or one byte further back in the second form,
    // which has a language byte between: codes at 100 put it at 99 or 98.
    const int32_t flagsPos = font.fontInfo.pos - (font.fontInfoCode == TagCode::DefineFontInfo2 ? 2 : 1);
    const int64_t infoEnd = int64_t(font.fontInfo.pos) + font.fontInfo.length;
    // Both ends are checked before the buffer is read, in 64 bits so that position plus length
    // cannot wrap.
    if (flagsPos < 0 || infoEnd > source.bufferLength()) return false;
    const uint8_t* bytes = source.buffer->data;
    const bool wide = bytes[flagsPos] & 0x01;
    // With wide codes starting at 100, glyph 3 takes bytes 106 and 107, low byte first; both must
    // lie before the end of the info.
    const int64_t at = int64_t(font.fontInfo.pos) + int64_t(glyph) * (wide ? 2 : 1);
    if (at + (wide ? 2 : 1) > infoEnd) return false;
    code = wide ? char16_t(bytes[at] | bytes[at + 1] << 8) : char16_t(bytes[at]);
    return true;
}

bool SObject::getStaticText(uint32_t start, uint32_t end, const std::u16string* separator,
                            std::u16string& text, bool& hadSeparator) {
    text.clear();
    hadSeparator = false;
    if (!isStaticText(*this)) return false;
    // The first walk counts the glyphs and the line breaks so that the range can be
    // clamped to the whole text.
    uint32_t glyphs = 0;
    if (!forEachGlyph(
            nullptr, [](const GlyphInfo&, void* count) { return ++*static_cast<uint32_t*>(count), true; },
            &glyphs) ||
        glyphs == 0)
        return false;
    // At least one glyph exists here, so the subtraction cannot wrap. Of 10 glyphs, 4..50 becomes
    // 4..9, and a reversed 7..3 becomes 7..7.
    end = std::min(end, glyphs - 1);
    start = std::min(start, glyphs - 1);
    end = std::max(end, start);

    // The previous run's baseline and height, and whether a line starts at the next glyph.
    struct {
        int32_t lineY = 0;
        uint16_t lineHeight = 0;
        bool anyRecord = false;
        bool pendingBreak = false;
    } gather;
    // The second walk drives the reader itself because line breaks show between records, in their
    // y and height.
    StaticTextReader reader(*character);
    if (reader.malformed()) return false;
    uint32_t running = 0;
    const SCharacter* font = nullptr;
    while (reader.nextRecord()) {
        if (reader.recordFlags & StaticTextReader::kHasFont) {
            if (!isTextFont(reader.font)) return false;
            font = reader.font;
        }
        // A line starts when a record lies more than the previous height below the previous
        // baseline: after y 400 and height 240, 640 continues the line and 641 breaks it.
        // hadSeparator reports a break anywhere in the text, even outside the range.
        if (separator && gather.anyRecord && reader.y > gather.lineY + gather.lineHeight) {
            gather.pendingBreak = true;
            hadSeparator = true;
        }
        gather.lineY = reader.y;
        gather.lineHeight = reader.height;
        gather.anyRecord = true;
        uint32_t index = 0;
        int32_t advance = 0;
        while (reader.nextGlyph(index, advance)) {
            // No separator comes before the first character taken. The end + 1 admits a break
            // right after the last one: for 0..4 with a new line at glyph 5, the text ends with
            // the separator.
            if (gather.pendingBreak && running > start && running <= end + 1 && !text.empty())
                text += *separator;
            gather.pendingBreak = false;
            if (running >= start && running <= end) {
                char16_t code = 0;
                // One glyph without a character code voids the whole result, so the text never has
                // silent gaps.
                if (!font || !fontGlyphCode(*font, index, code)) {
                    if (font && player) player->signalResourceLimitHit();
                    text.clear();
                    return false;
                }
                text += code;
            }
            ++running;
        }
    }
    if (reader.malformed()) {
        text.clear();
        return false;
    }
    return !text.empty();
}

// Returns indexBase plus the index of the first glyph whose box holds the point, or -1. When best
// is given it must be set beforehand: it is lowered to the smallest squared distance to a glyph
// centre, so one minimum can run through several calls.
int32_t SObject::hitTestTextNearPos(int32_t x, int32_t y, int32_t indexBase, int32_t* nearest,
                                    int32_t* best) {
    if (!isStaticText(*this)) return -1;
    struct Search {
        SObject* object;
        Zunder::SPOINT point;
        int32_t indexBase;
        int32_t* nearest;
        int32_t* best;
        int32_t found;
    } search{this, {x, y}, indexBase, nearest, best, -1};
    // The result is ignored because a hit also ends the walk with false; found holds the answer.
    forEachGlyph(
        nullptr,
        [](const GlyphInfo& glyph, void* context) {
            Search& search = *static_cast<Search*>(context);
            Zunder::SRECT box;
            if (!getGlyphBounds(search.object, glyph.font, glyph.glyphIndex, box)) return true;
            const int32_t index = search.indexBase + int32_t(glyph.runningIndex);
            if (search.best) {
                Zunder::SPOINT centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2}, mapped;
                glyph.matrix.transformPoint(centre, mapped);
                const int64_t dx = int64_t(mapped.x) - search.point.x,
                              dy = int64_t(mapped.y) - search.point.y;
                // The limits keep the sum of squares inside 32 bits: twice 32766 squared is
                // 2147221512. Glyphs farther away are not considered for nearest.
                if (dx > -32767 && dx < 32767 && dy > -32767 && dy < 32767) {
                    const int32_t d2 = int32_t(dx * dx + dy * dy);
                    if (d2 < *search.best) {
                        *search.best = d2;
                        if (search.nearest) *search.nearest = index;
                    }
                }
            }
            Zunder::MATRIX inverse;
            if (!glyph.matrix.invert(inverse, search.object->player)) return true;
            Zunder::SPOINT local;
            // The point is taken into glyph space instead of the box out of it, so rotated and
            // skewed glyphs are tested exactly; the edges count as inside.
            inverse.transformPoint(search.point, local);
            if (local.x >= box.xmin && local.x <= box.xmax && local.y >= box.ymin && local.y <= box.ymax) {
                search.found = index;
                return false;
            }
            return true;
        },
        &search);
    return search.found;
}

namespace {

// The name a second- or third-form font carries after its flags and language bytes; the
// first form's name lies before its font info and is not kept.
bool fontName(const SCharacter& font, std::string& name) {
    if ((font.tagCode != TagCode::DefineFont2 && font.tagCode != TagCode::DefineFont3) ||
        !font.fontBody.isSet() || !font.movie)
        return false;
    const SParser& source = font.movie->parser;
    const int64_t lengthAt = int64_t(font.fontBody.pos) + 2;
    const int64_t bodyEnd =
        std::min<int64_t>(int64_t(font.fontBody.pos) + font.fontBody.length, source.bufferLength());
    if (lengthAt >= bodyEnd) return false;
    const uint8_t* bytes = source.buffer->data;
    const int64_t length = bytes[lengthAt];
    // With the body at 50 the length byte is at 52, and a length of 5 takes bytes 53 to 57, so the
    // body must reach at least 58.
    if (lengthAt + 1 + length > bodyEnd) return false;
    name.assign(reinterpret_cast<const char*>(bytes + lengthAt + 1), size_t(length));
    return true;
}

struct RunInfo {
    CorePlayer* player;
    avm1::ScriptObject* array;
    uint32_t begin, end;
    int32_t length;
};

// Appends one object to the array for a glyph in the range. Glyphs outside it return true to keep
// the walk going; false is only for an object that could not be created.
bool appendRunInfo(const GlyphInfo& glyph, void* context) {
    RunInfo& info = *static_cast<RunInfo*>(context);
    if (glyph.runningIndex < info.begin || glyph.runningIndex > info.end) return true;
    avm1::ScriptObject* entry = info.player->createObject(16);
    if (!entry) return false;
    std::string name;
    if (glyph.font && fontName(*glyph.font, name)) entry->setStringMember("font", name.c_str());
    // Packed with the fourth byte on top: bytes 11, 22, 33, FF in hexadecimal give FF332211. The
    // cast keeps the top byte from becoming a sign.
    entry->setNumberMember("color", double(uint32_t(glyph.colour[3]) << 24 | glyph.colour[2] << 16 |
                                           glyph.colour[1] << 8 | glyph.colour[0]));
    entry->setNumberMember("indexInRun", glyph.indexInRecord);
    entry->setNumberMember("height", twipsToPixels(glyph.height));
    // The linear part per unit of height, 1024 units to the em: the 16.16 entries times
    // 1024 / (height x 65536).
    const Zunder::MATRIX& m = glyph.matrix;
    const double perHeight = glyph.height ? 1024.0 / glyph.height : 0;
    entry->setNumberMember("matrix_a", m.getA() * perHeight);
    entry->setNumberMember("matrix_b", m.getB() * perHeight);
    entry->setNumberMember("matrix_c", m.getC() * perHeight);
    entry->setNumberMember("matrix_d", m.getD() * perHeight);
    entry->setNumberMember("matrix_tx", twipsToPixels(m.tx));
    entry->setNumberMember("matrix_ty", twipsToPixels(m.ty));
    entry->setBooleanMember("selected", glyph.selected != 0);
    Zunder::SRECT box;
    if (SObject::getGlyphBounds(glyph.object, glyph.font, glyph.glyphIndex, box)) {
        // From the bottom left through bottom right and top right to top left, as ymax is the
        // lower edge.
        const Zunder::SPOINT corners[] = {
            {box.xmin, box.ymax}, {box.xmax, box.ymax}, {box.xmax, box.ymin}, {box.xmin, box.ymin}};
        for (int i = 0; i < 4; ++i) {
            Zunder::SPOINT mapped;
            m.transformPoint(corners[i], mapped);
            std::string property = "corner0x";
            // Position 6 holds the corner's digit and position 7 the axis letter, giving corner2x
            // and then corner2y.
            property[6] = char('0' + i);
            entry->setNumberMember(property.c_str(), twipsToPixels(mapped.x));
            property[7] = 'y';
            entry->setNumberMember(property.c_str(), twipsToPixels(mapped.y));
        }
    }
    avm1::ScriptAtom element = entry->atom();
    // The old length names the new element and is then raised: at length 3 the entry becomes
    // member 3 and length 4. Updating it each time keeps the array consistent if the walk stops
    // early.
    info.array->setMember(info.player->nameOf(std::to_string(info.length).c_str()), element, 0);
    avm1::ScriptAtom length;
    length.setInt(Zunder::GC::gcOf(info.array), ++info.length);
    info.array->setMember(info.player->nameOf("length"), length,
                          avm1::kMemberDontEnum | avm1::kMemberDontDelete);
    return true;
}

}  // namespace

bool SObject::getTextRunInfo(uint32_t begin, uint32_t end, avm1::ScriptObject* array) {
    if (!isStaticText(*this) || !player || !array || array->kind != avm1::kArrayObjectKind) return false;
    avm1::ScriptAtom length = avm1::ScriptAtom::undefined();
    player->getMemberByName(array, "length", length, 0);
    // Entries are added after those already in the array; a length that is not an integer counts
    // as 0.
    RunInfo info{player, array, begin, end, length.kind() == avm1::kIntegerKind ? length.intValue() : 0};
    return forEachGlyph(nullptr, appendRunInfo, &info);
}

}  // namespace coreplayer
