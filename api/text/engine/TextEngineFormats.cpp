/*
 * Backs the script-visible text formatting objects: a setter turns a script string into a small
 * numeric code through a static name table, and the matching getter turns the code back into an
 * interned string. Two shared lookups do the searching, and thin templates over them supply each
 * table's length. Descriptions and formats also carry a one-way lock that is tested before a new
 * value is looked at, and handing a description to a format sets the description's lock. Tab stops
 * and justifiers have no lock, so they stay editable. The class objects at the end tie each script
 * class to the native type its instances are made from.
 */
#include "api/text/engine/TextEngineFormats.h"

#include <cmath>

#include "player/script/PlayerErrorId.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// Searches the table from the front and returns the entry's stored code, not its index, so tables
// may have gaps in their codes. The throw helpers must not return: `value` is dereferenced right
// after the null test, and the function ends on a throw with no return value.
uint32_t engineNameCode(Toplevel* toplevel, String* value, const EngineName* names, size_t count,
                        const char* property) {
    if (!value) toplevel->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, property);
    for (size_t k = 0; k < count; ++k)
        if (value->equalsLatin1(names[k].name)) return names[k].code;
    toplevel->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, property);
}

// The reverse search, also by code and not by index. With the ligature table, code 3 is found at
// index 2 and gives "common", while code 2 matches no entry and gives null.
String* engineCodeName(AvmCore* core, uint32_t code, const EngineName* names, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (names[k].code == code) return core->internStringLatin1(names[k].name);
    return nullptr;
}

namespace {

// In these tables the position of an entry carries no meaning for the lookups; the number beside
// each name is what gets stored and compared. Changing a number therefore changes what readers of
// the public code fields see, while reordering is harmless except in the baseline table.
constexpr EngineName kEngineRenderingModes[] = {{0, "cff"}, {1, "normal"}};
constexpr EngineName kEngineFontLookups[] = {{0, "device"}, {1, "embeddedCFF"}};
constexpr EngineName kEnginePostures[] = {{0, "normal"}, {1, "italic"}};
constexpr EngineName kEngineWeights[] = {{0, "normal"}, {1, "bold"}};
constexpr EngineName kEngineHintings[] = {{0, "none"}, {1, "horizontalStem"}};
// One table serves both baseline properties. "useDominantBaseline" has to stay last, because the
// dominant baseline setter searches just a prefix of the table.
constexpr EngineName kEngineBaselines[] = {
    {0, "ideographicTop"}, {1, "ideographicCenter"}, {2, "ideographicBottom"},   {3, "roman"},
    {4, "ascent"},         {5, "descent"},           {6, "useDominantBaseline"},
};
// Passed as the search length: the loop stops after index 5 ("descent"), so "useDominantBaseline"
// at index 6 is refused as an invalid name for the dominant baseline but accepted for the
// alignment baseline. A baseline added before the last entry needs this count raised too.
constexpr int kEngineDominantBaselineCount = 6;  // the first six; not "useDominantBaseline"
constexpr EngineName kEngineCases[] = {
    {0, "default"},          {1, "title"}, {2, "caps"}, {3, "smallCaps"}, {4, "uppercase"}, {5, "lowercase"},
    {6, "capsAndSmallCaps"},
};
constexpr EngineName kEngineBreaks[] = {{0, "auto"}, {1, "none"}, {2, "any"}, {3, "all"}};
constexpr EngineName kEngineDigitCases[] = {{0, "default"}, {1, "lining"}, {2, "oldStyle"}};
constexpr EngineName kEngineDigitWidths[] = {{0, "default"}, {1, "proportional"}, {2, "tabular"}};
// Each level's bits include those of the levels below it: 7 is binary 111 and contains 3 (11) and
// 1. Codes and indexes part ways here, so the table can't be indexed by code.
constexpr EngineName kEngineLigatures[] = {
    {0, "none"}, {1, "minimum"}, {3, "common"}, {7, "uncommon"}, {15, "exotic"},
};
constexpr EngineName kEngineKernings[] = {{0, "off"}, {1, "on"}, {2, "auto"}};
// The codes run against the angles in the names: for 1 to 3 the angle is 360 - 90 * code, so code
// 1 is 270 degrees and code 3 is 90.
constexpr EngineName kEngineRotations[] = {
    {0, "rotate0"}, {1, "rotate270"}, {2, "rotate180"}, {3, "rotate90"}, {4, "auto"},
};
constexpr EngineName kEngineLineJustifications[] = {
    {0, "unjustified"}, {1, "allButLast"}, {2, "allIncludingLast"}, {3, "allButMandatoryBreak"}};
constexpr EngineName kEngineJustificationStyles[] = {
    {0, "pushInKinsoku"}, {1, "pushOutOnly"}, {2, "prioritizeLeastAdjustment"}};
constexpr EngineName kEngineTabAlignments[] = {{0, "start"}, {1, "center"}, {2, "end"}, {3, "decimal"}};

// The lookups over a whole table (or its first `count` names).
template <size_t N>
uint32_t engineCodeOf(Toplevel* toplevel, String* value, const EngineName (&names)[N], const char* property,
                      size_t count = N) {
    // N is deduced from the array reference, so the default search covers the full table and can't
    // drift from its size. An explicit `count` must not exceed N, as nothing here checks it.
    return engineNameCode(toplevel, value, names, count, property);
}

// Takes no prefix length: a name barred from a setter by a shorter count would still be found here
// by its code.
template <size_t N>
String* engineNameOf(AvmCore* core, uint32_t code, const EngineName (&names)[N]) {
    return engineCodeName(core, code, names, N);
}

// Maps NaN to 0 and passes other values through, infinities and negatives included; range checks
// are left to the caller.
double engineNotNaN(double value) {
    return std::isnan(value) ? 0 : value;
}

}  // namespace

// ----- FontDescription

FontDescriptionObject::FontDescriptionObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

// Reports the string this object holds to the collector, then lets the base class report its own.
// A further collector-managed member would need its own line here.
bool FontDescriptionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_fontName);
    return ScriptObject::gcTrace(gc, cursor);
}

// Called first in each setter of this class, so a locked description answers with the lock error
// even when the new value is null or an unknown name.
void FontDescriptionObject::checkUnlocked() {
    if (locked) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FontDescriptionLocked);
}

String* FontDescriptionObject::get_cffHinting() {
    return engineNameOf(core(), cffHinting, kEngineHintings);
}

void FontDescriptionObject::set_cffHinting(String* value) {
    checkUnlocked();
    // The lookup finishes before the assignment, so a throw leaves the old code in place. The
    // other enumerated setters rely on the same order.
    cffHinting = engineCodeOf(toplevel(), value, kEngineHintings, "cffHinting");
}

String* FontDescriptionObject::get_fontLookup() {
    return engineNameOf(core(), fontLookup, kEngineFontLookups);
}

void FontDescriptionObject::set_fontLookup(String* value) {
    checkUnlocked();
    fontLookup = engineCodeOf(toplevel(), value, kEngineFontLookups, "fontLookup");
}

String* FontDescriptionObject::get_fontName() {
    return m_fontName;
}

void FontDescriptionObject::set_fontName(String* value) {
    checkUnlocked();
    if (!value) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "fontName");
    // Keeps the string object as it was given, without interning it, unlike the tab stop's token
    // and the justifier's locale.
    m_fontName = value;
}

String* FontDescriptionObject::get_fontPosture() {
    return engineNameOf(core(), fontPosture, kEnginePostures);
}

void FontDescriptionObject::set_fontPosture(String* value) {
    checkUnlocked();
    fontPosture = engineCodeOf(toplevel(), value, kEnginePostures, "fontPosture");
}

String* FontDescriptionObject::get_fontWeight() {
    return engineNameOf(core(), fontWeight, kEngineWeights);
}

void FontDescriptionObject::set_fontWeight(String* value) {
    checkUnlocked();
    fontWeight = engineCodeOf(toplevel(), value, kEngineWeights, "fontWeight");
}

void FontDescriptionObject::set_locked(bool value) {
    // Tests the current lock, not the new value: false on an unlocked object does nothing, true
    // locks it, and after that both true and false throw.
    checkUnlocked();
    locked = value;
}

String* FontDescriptionObject::get_renderingMode() {
    return engineNameOf(core(), renderingMode, kEngineRenderingModes);
}

void FontDescriptionObject::set_renderingMode(String* value) {
    checkUnlocked();
    renderingMode = engineCodeOf(toplevel(), value, kEngineRenderingModes, "renderingMode");
}

// ----- ElementFormat

ElementFormatObject::ElementFormatObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

// Traces the description as well as the locale, since a format may be what keeps its description
// reachable.
bool ElementFormatObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_fontDescription);
    gc->traceObjectPointer(m_locale);
    return ScriptObject::gcTrace(gc, cursor);
}

void ElementFormatObject::checkUnlocked() {
    if (locked) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::ElementFormatLocked);
}

String* ElementFormatObject::get_alignmentBaseline() {
    return engineNameOf(core(), alignmentBaseline, kEngineBaselines);
}

void ElementFormatObject::set_alignmentBaseline(String* value) {
    checkUnlocked();
    alignmentBaseline = engineCodeOf(toplevel(), value, kEngineBaselines, "alignmentBaseline");
}

void ElementFormatObject::set_alpha(double value) {
    checkUnlocked();
    // Clamps to 0..1 instead of throwing: -0.5 becomes 0, 1.7 becomes 1. NaN is replaced first
    // because fmax and fmin return their other operand when one is NaN, which would make the
    // outcome depend on the nesting.
    alpha = std::fmin(std::fmax(engineNotNaN(value), 0.0), 1.0);
}

void ElementFormatObject::set_baselineShift(double value) {
    checkUnlocked();
    baselineShift = value;
}

String* ElementFormatObject::get_breakOpportunity() {
    return engineNameOf(core(), breakOpportunity, kEngineBreaks);
}

void ElementFormatObject::set_breakOpportunity(String* value) {
    checkUnlocked();
    breakOpportunity = engineCodeOf(toplevel(), value, kEngineBreaks, "breakOpportunity");
}

void ElementFormatObject::set_color(uint32_t value) {
    checkUnlocked();
    color = value;
}

String* ElementFormatObject::get_digitCase() {
    return engineNameOf(core(), digitCase, kEngineDigitCases);
}

void ElementFormatObject::set_digitCase(String* value) {
    checkUnlocked();
    digitCase = engineCodeOf(toplevel(), value, kEngineDigitCases, "digitCase");
}

String* ElementFormatObject::get_digitWidth() {
    return engineNameOf(core(), digitWidth, kEngineDigitWidths);
}

void ElementFormatObject::set_digitWidth(String* value) {
    checkUnlocked();
    digitWidth = engineCodeOf(toplevel(), value, kEngineDigitWidths, "digitWidth");
}

String* ElementFormatObject::get_dominantBaseline() {
    return engineNameOf(core(), dominantBaseline, kEngineBaselines);
}

void ElementFormatObject::set_dominantBaseline(String* value) {
    checkUnlocked();
    // The only setter that passes a shortened count to the lookup.
    dominantBaseline =
        engineCodeOf(toplevel(), value, kEngineBaselines, "dominantBaseline", kEngineDominantBaselineCount);
}

void ElementFormatObject::set_fontDescription(FontDescriptionObject* value) {
    checkUnlocked();
    if (!value)
        toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "fontDescription");
    // Stored only after the lock and null tests, so a refused call changes neither this format nor
    // the description.
    m_fontDescription = value;
    // Uses lock() and not set_locked(true), which would throw on a description that is already
    // locked. This is what lets several formats share one description.
    value->lock();
}

void ElementFormatObject::set_fontSize(double value) {
    checkUnlocked();
    // NaN becomes 0 before the sign test, so it is stored as size 0 and does not throw. Zero
    // itself is accepted; -1 throws and the former size stays.
    value = engineNotNaN(value);
    if (value < 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    fontSize = value;
}

String* ElementFormatObject::get_kerning() {
    return engineNameOf(core(), kerning, kEngineKernings);
}

void ElementFormatObject::set_kerning(String* value) {
    checkUnlocked();
    kerning = engineCodeOf(toplevel(), value, kEngineKernings, "kerning");
}

String* ElementFormatObject::get_ligatureLevel() {
    return engineNameOf(core(), ligatureLevel, kEngineLigatures);
}

void ElementFormatObject::set_ligatureLevel(String* value) {
    checkUnlocked();
    ligatureLevel = engineCodeOf(toplevel(), value, kEngineLigatures, "ligatureLevel");
}

void ElementFormatObject::set_locale(String* value) {
    checkUnlocked();
    if (!value) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "locale");
    // Accepts a string of any length, whereas the justifier's setLocale asks for at least two
    // characters.
    m_locale = value;
}

void ElementFormatObject::set_locked(bool value) {
    checkUnlocked();
    locked = value;
}

String* ElementFormatObject::get_textRotation() {
    return engineNameOf(core(), textRotation, kEngineRotations);
}

void ElementFormatObject::set_textRotation(String* value) {
    checkUnlocked();
    textRotation = engineCodeOf(toplevel(), value, kEngineRotations, "textRotation");
}

void ElementFormatObject::set_trackingLeft(double value) {
    checkUnlocked();
    // Negative tracking is kept as given; just NaN is turned into 0.
    trackingLeft = engineNotNaN(value);
}

void ElementFormatObject::set_trackingRight(double value) {
    checkUnlocked();
    trackingRight = engineNotNaN(value);
}

String* ElementFormatObject::get_typographicCase() {
    return engineNameOf(core(), typographicCase, kEngineCases);
}

void ElementFormatObject::set_typographicCase(String* value) {
    checkUnlocked();
    typographicCase = engineCodeOf(toplevel(), value, kEngineCases, "typographicCase");
}

// ----- TabStop

TabStopObject::TabStopObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool TabStopObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_token);
    return ScriptObject::gcTrace(gc, cursor);
}

String* TabStopObject::get_alignment() {
    return engineNameOf(core(), alignment, kEngineTabAlignments);
}

void TabStopObject::set_alignment(String* value) {
    // No lock test comes first here: a tab stop has no locked state, so this can be set at any
    // time.
    alignment = engineCodeOf(toplevel(), value, kEngineTabAlignments, "alignment");
}

void TabStopObject::set_decimalAlignmentToken(String* value) {
    if (!value)
        toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "decimalAlignmentToken");
    // Interned on the way in, so the getter hands back the interned string and not necessarily the
    // object the script passed.
    m_token = core()->internString(value);
}

void TabStopObject::set_position(double value) {
    if (value < 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    position = value;
}

// ----- justifiers

TextJustifierObject::TextJustifierObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

// Covers the space and East Asian justifiers too, which inherit it; their own fields are numbers
// and flags with nothing to trace.
bool TextJustifierObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_locale);
    return ScriptObject::gcTrace(gc, cursor);
}

// The null test must come before the length test, which dereferences the string. "e" is refused
// and "en" passes; beyond its length the content isn't examined.
void TextJustifierObject::setLocale(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "locale");
    if (value->length() < 2) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    m_locale = core()->internString(value);
}

String* TextJustifierObject::get_lineJustification() {
    return engineNameOf(core(), lineJustification, kEngineLineJustifications);
}

void TextJustifierObject::set_lineJustification(String* value) {
    lineJustification = engineCodeOf(toplevel(), value, kEngineLineJustifications, "lineJustification");
}

// The field defaults 0.5, 1.0 and 1.5 already satisfy the ordering that the spacing setters
// compare against, so the first call to any of them starts from a valid state.
SpaceJustifierObject::SpaceJustifierObject(VTable* vtable, ScriptObject* delegate)
    : TextJustifierObject(vtable, delegate) {}

// The condition is written as a negated range so that NaN, for which each comparison is false, is
// refused as well. The same form is used in the two setters below.
void SpaceJustifierObject::set_minimumSpacing(double value) {
    if (!(value >= 0 && value <= optimumSpacing)) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    minimumSpacing = value;
}

void SpaceJustifierObject::set_optimumSpacing(double value) {
    if (!(value >= minimumSpacing && value <= maximumSpacing))
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    optimumSpacing = value;
}

void SpaceJustifierObject::set_maximumSpacing(double value) {
    if (!(value >= optimumSpacing)) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    maximumSpacing = value;
}

// Copies the three fields directly, because going through the setters could fail halfway: with
// 0.5/1/1.5 here and 2/3/4 in the source, set_minimumSpacing(2) would throw. The letter spacing
// flag is not copied.
void SpaceJustifierObject::cloneSpacing(SpaceJustifierObject* source) {
    if (!source) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "source");
    minimumSpacing = source->minimumSpacing;
    optimumSpacing = source->optimumSpacing;
    maximumSpacing = source->maximumSpacing;
}

EastAsianJustifierObject::EastAsianJustifierObject(VTable* vtable, ScriptObject* delegate)
    : TextJustifierObject(vtable, delegate) {}

String* EastAsianJustifierObject::get_justificationStyle() {
    return engineNameOf(core(), justificationStyle, kEngineJustificationStyles);
}

void EastAsianJustifierObject::set_justificationStyle(String* value) {
    justificationStyle = engineCodeOf(toplevel(), value, kEngineJustificationStyles, "justificationStyle");
}

// ----- classes

FontDescriptionClass::FontDescriptionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FontDescriptionObject>) {
    // The creation function handed to ClassClosure above fixes the native type of the instances.
    // It has to match the type whose natives the script class calls; the constructors below follow
    // the same pattern.
    createVanillaPrototype();
}

ElementFormatClass::ElementFormatClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ElementFormatObject>) {
    createVanillaPrototype();
}

TabStopClass::TabStopClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TabStopObject>) {
    createVanillaPrototype();
}

TextJustifierClass::TextJustifierClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextJustifierObject>) {
    createVanillaPrototype();
}

// Instances are made as SpaceJustifierObject, not as the base justifier, so they carry the spacing
// fields.
SpaceJustifierClass::SpaceJustifierClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SpaceJustifierObject>) {
    createVanillaPrototype();
}

EastAsianJustifierClass::EastAsianJustifierClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<EastAsianJustifierObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
