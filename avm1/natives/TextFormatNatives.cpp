// The TextFormat natives (class id 110): the constructor, the accessors of the 19
// properties and getTextExtent. A property is either set or absent; an absent one reads
// null, and a setter given undefined or null makes it absent again (the stored value
// stays). Wrong arguments do nothing. The transfers between a format and a text field's
// cells are the text engine's (TextFormatRanges.h).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyTextFormat.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"
#include "text/classic/TextFormatRanges.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"

namespace avm1 {

namespace {

using coreplayer::CorePlayer;
using coreplayer::SObject;
using storage::TextFormatBit;
using storage::TextFormatRecord;

// Accessor indexes come in pairs, the getter odd and the setter even right after it: 1 and 2 are
// font, 37 and 38 letterSpacing. The handler recovers the property from the index by arithmetic,
// so the pairs must stay dense and in the order of the Property enum.
enum TextFormatIndex : uint64_t {
    kFormatConstruct = 0,
    kFirstFormatAccessor = 1,
    kLastFormatAccessor = 38,
    kGetTextExtent = 43,
};

// The accessor names; the last two only from SWF 8.
constexpr char kFormatAccessorNames[] =
    "font\0size\0color\0url\0target\0bold\0italic\0underline\0align\0leftMargin\0rightMargin\0"
    "indent\0leading\0blockIndent\0tabStops\0bullet\0display\0kerning\0letterSpacing\0";
// The same list ending after "display".
std::string namesBeforeSwf8() {
    // The explicit length keeps the zero bytes between the names, which a plain C string
    // constructor would stop at. One is subtracted for the terminator that the compiler adds to
    // the literal.
    const std::string all(kFormatAccessorNames, sizeof kFormatAccessorNames - 1);
    // The cut falls after the zero that ends "display"; the added zero makes an empty name there,
    // so the shortened list ends in two zeros just as the full literal does.
    return all.substr(0, all.find("kerning")) + '\0';
}

// The order is shared by three tables: the accessor names, kPropertyBits, and the index pairs that
// the handler divides by two. A property added or moved here has to move in all of them, and
// kerning and letterSpacing have to stay last because the list for older movies is cut off before
// them.
enum Property : int {
    kFormatFont,
    kFormatSize,
    kFormatColor,
    kFormatUrl,
    kFormatTarget,
    kFormatBold,
    kFormatItalic,
    kFormatUnderline,
    kFormatAlign,
    kFormatLeftMargin,
    kFormatRightMargin,
    kFormatIndent,
    kFormatLeading,
    kFormatBlockIndent,
    kFormatTabStops,
    kFormatBullet,
    kFormatDisplay,
    kFormatKerning,
    kFormatLetterSpacing,
};

// Indexed by the stored TextAlign value, so right comes before center here.
constexpr const char* kFormatAlignNames[] = {"left", "right", "center", "justify"};
// Indexed by the stored TextDisplay value when it is read; the setter compares against its own
// literals, so a new name needs both places.
constexpr const char* kFormatDisplayNames[] = {"block", "inline", "none"};

// The bit of each property (display has none).
constexpr uint32_t kPropertyBits[] = {
    storage::kFontSet,
    storage::kSizeSet,
    storage::kColorSet,
    storage::kUrlSet,
    storage::kTargetSet,
    storage::kBoldSet,
    storage::kItalicSet,
    storage::kUnderlineSet,
    storage::kAlignSet,
    storage::kLeftMarginSet,
    storage::kRightMarginSet,
    storage::kIndentSet,
    storage::kLeadingSet,
    storage::kBlockIndentSet,
    storage::kTabStopsSet,
    storage::kBulletSet,
    0,
    storage::kKerningSet,
    storage::kLetterSpacingSet,
};

// Zero, false and the empty string count as defined: they set a property, while undefined and null
// are what clears it or skips a constructor argument.
bool isDefinedFormatValue(ScriptAtom value) {
    return !value.isUndefined() && !value.isNull();
}

// Font, url and target are kept as strings of the record's own core, so the script string is
// copied unit by unit as UTF-16. A value without a string form yields the core's empty string,
// never a null pointer.
Quenvar::String* coreStringOf(ScriptRuntime& player, Quenvar::AvmCore* core, ScriptAtom value) {
    Zunder::StringRep16* rep = player.atomToStringRep(value);
    if (!rep) return core->emptyString;
    return core->newStringUTF16(rep->getBuffer(), int32_t(rep->length()));
}

// The record's string as a script string (Unicode text).
ScriptAtom scriptStringOf(ScriptRuntime& player, Quenvar::String* value) {
    // The text goes through UTF-8, and the fixed version 6 makes setCString read it as Unicode
    // whatever the movie's own version is. The align and display names pass the effective version
    // instead.
    ScriptAtom out = ScriptAtom::undefined();
    const Quenvar::Utf8StringHolder utf8(value);
    const std::string text(utf8.data, size_t(utf8.length));
    out.setCString(player.strings(), text.c_str(), 6);
    return out;
}

// Ties to even; NaN gives 0 and the 32-bit limits hold.
int32_t roundedToEven(ScriptRuntime& player, ScriptAtom value) {
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double number = std::nearbyint(player.atomToNumber(value, 0));
    // NaN has to be caught before the clamp, which would let it through to the cast.
    if (std::isnan(number)) return 0;
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined; 1e12 ends as 2147483647.
    return int32_t(std::clamp(number, double(INT32_MIN), double(INT32_MAX)));
}

// Case-insensitive; a match stores the alignment and sets its bit.
void setAlign(TextFormatRecord& record, const char* text) {
    constexpr int kOrder[] = {0, 2, 1, 3};  // left, center, right, justify
    // Text that matches no name, or a null pointer, falls out of the loop with both the old
    // alignment and its bit untouched.
    for (int code : kOrder) {
        if (text && strcasecmp(text, kFormatAlignNames[code]) == 0) {
            record.align = storage::TextAlign(code);
            record.setMask |= storage::kAlignSet;
            return;
        }
    }
}

// The set bit is not touched here, and setProperty returns straight after this call, so marking
// the font as set is left to the record's own setFont.
void setFont(ScriptRuntime& player, TextFormatRecord& record, ScriptAtom value) {
    record.setFont(coreStringOf(player, record.core, value));
}

// The converted text belongs to the caller and must be released with systemFree. setAlign only
// compares it and keeps no pointer, so it can be freed at once.
void setAlignFromValue(ScriptRuntime& player, TextFormatRecord& record, ScriptAtom value) {
    char* text = player.atomToCString(value);
    setAlign(record, text);
    Zunder::systemFree(text);
}

// The tab stops from an Array of numbers (or nothing for a value that gives no object).
void setTabStops(ScriptRuntime& player, TextFormatRecord& record, ScriptAtom value, bool belowSwf8) {
    if (!isDefinedFormatValue(value)) {
        record.setMask &= ~uint32_t(storage::kTabStopsSet);
        return;
    }
    ScriptObject* list = player.atomToObject(value);
    if (!list) return;
    const int32_t count = list->getLength();
    // An empty list goes through clearTabStops, which also keeps a zero or negative count away
    // from the vector size below.
    if (count < 1) {
        record.clearTabStops();
        return;
    }
    std::vector<int32_t> stops(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // A fresh undefined for each round means that an index the list has no value for is
        // converted from undefined and does not repeat the previous stop.
        ScriptAtom element = ScriptAtom::undefined();
        list->getElementAt(i, element);
        // From SWF 8 on a stop of 2.5 is stored as 2 and one of 3.5 as 4; older content goes
        // through atomToInt.
        stops[size_t(i)] = belowSwf8 ? player.atomToInt(element) : roundedToEven(player, element);
    }
    // The vector dies at the end of this function, so the record has to take the numbers over
    // during this call.
    record.setTabStops(stops.data(), count);
}

ScriptAtom tabStopsValue(ScriptRuntime& player, const TextFormatRecord& record) {
    // Each read builds a new array from the record. A script that changes the returned array does
    // not change the format until it assigns the array back.
    ScriptAtom out = ScriptAtom::undefined();
    out.setNewArray(player);
    ScriptObject* list = objectOf(out);
    for (int32_t i = 0; list && i < record.tabCount; ++i)
        list->setMember(player.indexName(i), ScriptAtom::fromInt(player.collector(), record.tabStops[i]), 0);
    return out;
}

// The getter of a property; `result` stays undefined for an alignment outside the table.
void getProperty(ScriptRuntime& player, const TextFormatRecord& record, int property, ScriptAtom& result) {
    const uint32_t bit = kPropertyBits[property];
    // Display has to be handled before the mask test: its bit is 0, so the test would find it
    // absent every time. A format therefore always has a display value, and null is never read for
    // it.
    if (property == kFormatDisplay) {
        const auto display = size_t(record.display);
        if (display < std::size(kFormatDisplayNames))
            result.setCString(player.strings(), kFormatDisplayNames[display],
                              player.getEffectiveSwfVersion());
        return;
    }
    if (!(record.setMask & bit)) {
        result.setNull();
        return;
    }
    Zunder::GC* gc = player.collector();
    switch (property) {
        case kFormatFont:
            result = scriptStringOf(player, record.font);
            break;
        case kFormatUrl:
            result = scriptStringOf(player, record.url);
            break;
        case kFormatTarget:
            result = scriptStringOf(player, record.target);
            break;
        case kFormatSize:
            result.setNumber(gc, record.size);
            break;
        case kFormatColor:
            // The colour is stored as a signed integer. Going through uint32_t gives scripts the
            // unsigned number: a stored -1 reads as 4294967295.
            result.setNumber(gc, double(uint32_t(record.color)));
            break;
        case kFormatBold:
            result.setBoolean(record.bold);
            break;
        case kFormatItalic:
            result.setBoolean(record.italic);
            break;
        case kFormatUnderline:
            result.setBoolean(record.underline);
            break;
        case kFormatBullet:
            result.setBoolean(record.bullet);
            break;
        case kFormatKerning:
            result.setBoolean(record.kerning);
            break;
        case kFormatAlign: {
            const auto align = size_t(record.align);
            if (align < std::size(kFormatAlignNames))
                result.setCString(player.strings(), kFormatAlignNames[align],
                                  player.getEffectiveSwfVersion());
            break;
        }
        case kFormatLeftMargin:
            result.setNumber(gc, record.leftMargin);
            break;
        case kFormatRightMargin:
            result.setNumber(gc, record.rightMargin);
            break;
        case kFormatIndent:
            result.setNumber(gc, record.indent);
            break;
        case kFormatLeading:
            result.setNumber(gc, record.leading);
            break;
        case kFormatBlockIndent:
            result.setNumber(gc, record.blockIndent);
            break;
        case kFormatTabStops:
            // The array is built only when the bit is set; after the property has been cleared,
            // null is read even though the stops are still in the record.
            result = tabStopsValue(player, record);
            break;
        case kFormatLetterSpacing:
            result.setNumber(gc, record.letterSpacing);
            break;
        default:
            break;
    }
}

// A margin-like setter: below SWF 8 the integer, else the roundedToEven number; margins are
// never negative, and below SWF 8 nothing is.
int32_t lengthValue(ScriptRuntime& player, ScriptAtom value, bool belowSwf8, bool clampAtZero) {
    // For example -5 becomes 0 for every length below SWF 8. From SWF 8 on a margin of -5 is still
    // 0, while an indent, leading or block indent keeps -5.
    if (belowSwf8) return std::max(player.atomToInt(value), 0);
    const int32_t number = roundedToEven(player, value);
    return clampAtZero ? std::max(number, 0) : number;
}

void setProperty(ScriptRuntime& player, TextFormatRecord& record, int property, ScriptAtom value) {
    const bool belowSwf8 = player.getEffectiveSwfVersion() < 8;
    const uint32_t bit = kPropertyBits[property];
    // Align, tabStops and display leave before the common test for undefined and null, because
    // each treats such values in its own helper or branch. The other properties share that test
    // and the mask update at the end.
    if (property == kFormatAlign) {
        setAlignFromValue(player, record, value);
        return;
    }
    if (property == kFormatTabStops) {
        setTabStops(player, record, value, belowSwf8);
        return;
    }
    if (property == kFormatDisplay) {
        // Unlike align, the comparison is case-sensitive, and any text other than "inline" and
        // "none" gives block. Undefined and null end up there too, since display has no absent
        // state to return to.
        char* text = player.atomToCString(value);
        const std::string name = text ? text : "";
        Zunder::systemFree(text);
        record.display = name == "inline" ? storage::TextDisplay::Inline
                         : name == "none" ? storage::TextDisplay::None
                                          : storage::TextDisplay::Block;
        return;
    }
    if (!isDefinedFormatValue(value)) {
        // Only the bit goes. A reader of the record must therefore test the mask before using a
        // field, as getProperty does.
        record.setMask &= ~bit;
        return;
    }
    switch (property) {
        case kFormatFont:
            setFont(player, record, value);
            // Returns instead of breaking, so the shared mask update below is skipped for the
            // font.
            return;
        case kFormatUrl:
            record.url = coreStringOf(player, record.core, value);
            break;
        case kFormatTarget:
            record.target = coreStringOf(player, record.core, value);
            break;
        case kFormatSize:
            // The size has no lower limit here, unlike the margins.
            record.size = belowSwf8 ? player.atomToInt(value) : roundedToEven(player, value);
            break;
        case kFormatColor:
            // Taken as a 32-bit integer with no mask to 24 bits; the getter turns it back into an
            // unsigned number.
            record.color = player.atomToInt(value);
            break;
        case kFormatBold:
            record.bold = player.atomToBoolean(value);
            break;
        case kFormatItalic:
            record.italic = player.atomToBoolean(value);
            break;
        case kFormatUnderline:
            record.underline = player.atomToBoolean(value);
            break;
        case kFormatBullet:
            record.bullet = player.atomToBoolean(value);
            break;
        case kFormatKerning:
            record.kerning = player.atomToBoolean(value);
            break;
        case kFormatLeftMargin:
            record.leftMargin = lengthValue(player, value, belowSwf8, true);
            break;
        case kFormatRightMargin:
            record.rightMargin = lengthValue(player, value, belowSwf8, true);
            break;
        case kFormatIndent:
            record.indent = lengthValue(player, value, belowSwf8, false);
            break;
        case kFormatLeading:
            record.leading = lengthValue(player, value, belowSwf8, false);
            break;
        case kFormatBlockIndent:
            record.blockIndent = lengthValue(player, value, belowSwf8, false);
            break;
        case kFormatLetterSpacing:
            // The only numeric property stored straight from atomToNumber: a spacing of 0.5 is
            // neither rounded nor limited here, at any version.
            record.letterSpacing = player.atomToNumber(value, 0);
            break;
        default:
            // A property without a case must not reach the mask update, or its bit would be set
            // with no value stored.
            return;
    }
    // Reached by each case that breaks, so the bit is set only after the field holds the new
    // value.
    record.setMask |= bit;
}

// The argument conversions before dispatch; only objects change.
void convertTextFormatArguments(NativeCallInfo& call) {
    const uint64_t index = call.nativeData;
    // Script objects are turned into strings or numbers here, once and up front, so the setters
    // that follow work on plain values. The labels are raw native indexes and have to follow the
    // Property order: the setter of property p is 2p + 2.
    switch (index) {
        case kFormatConstruct:
            // Font, url, target and align are text; size, colour, the four lengths and
            // letterSpacing are numbers. The flags at 3, 4, 5 and 14 are left as they are, since
            // atomToBoolean takes them directly.
            for (uint32_t i : {0u, 6u, 7u, 8u}) argumentToStringRep(call, i);
            for (uint32_t i : {1u, 2u, 9u, 10u, 11u, 12u, 13u}) argumentToNumber(call, i);
            break;
        // The text setters: font, url, target, align and display.
        case 2:
        case 8:
        case 10:
        case 18:
        case 34:
            argumentToStringRep(call, 0);
            break;
        // The numeric setters: size, color, leftMargin, rightMargin, indent, leading, blockIndent
        // and letterSpacing.
        case 4:
        case 6:
        case 20:
        case 22:
        case 24:
        case 26:
        case 28:
        case 38:
            argumentToNumber(call, 0);
            break;
        // The tabStops setter takes a whole array, so it has a conversion of its own. Undefined
        // and null are left alone because they mean that the property is cleared.
        case 30:
            if (call.argc >= 1 && isDefinedFormatValue(call.args[0]))
                copyNumberArray(*call.player, call.args[0], -1);
            break;
        case kGetTextExtent:
            argumentToStringRep(call, 0);
            argumentToNumber(call, 1);
            break;
        // Getters need no conversion, nor do the setters of bold, italic, underline, bullet and
        // kerning.
        default:
            break;
    }
}

// Builds the record first, fills it from the positional arguments and attaches it last. Fifteen
// properties can be given this way; blockIndent, tabStops, bullet and display can only be set
// through their accessors.
void constructTextFormat(NativeCallInfo& call) {
    ScriptObject* self = objectOf(call.thisValue);
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    if (!self || !player || !self->isPlainObject()) return;
    // Created before the object is touched, so a failed allocation leaves a plain object behind
    // and not one marked as a format without a record.
    TextFormatData* data = TextFormatData::create(*player);
    if (!data) return;
    initTextFormatObject(self, *player);
    TextFormatRecord& record = data->record;
    // A missing, undefined or null argument leaves its property absent: (null, 12) sets the size
    // and nothing else. The bounds test must come first, since args holds only argc values.
    const auto defined = [&](uint32_t i) { return i < call.argc && isDefinedFormatValue(call.args[i]); };
    const auto set = [&](uint32_t i, int property) {
        if (defined(i)) setProperty(*player, record, property, call.args[i]);
    };
    if (defined(0)) setFont(*player, record, call.args[0]);
    if (defined(1)) {
        // The constructor goes through atomToInt at every version. The size setter differs from
        // SWF 8 on, where it rounds 12.7 to 13.
        record.size = player->atomToInt(call.args[1]);
        record.setMask |= storage::kSizeSet;
    }
    set(2, kFormatColor);
    set(3, kFormatBold);
    set(4, kFormatItalic);
    set(5, kFormatUnderline);
    set(6, kFormatUrl);
    set(7, kFormatTarget);
    if (defined(8)) setAlignFromValue(*player, record, call.args[8]);
    // The four lengths are taken as integers, negative ones too.
    constexpr int kLengths[] = {kFormatLeftMargin, kFormatRightMargin, kFormatIndent, kFormatLeading};
    // Runs parallel to kLengths, and the argument number is 9 + k: k = 2 is argument 11, the
    // indent field and the indent bit. All three must keep the same order.
    int32_t* fields[] = {&record.leftMargin, &record.rightMargin, &record.indent, &record.leading};
    for (uint32_t k = 0; k < 4; ++k) {
        if (!defined(9 + k)) continue;
        *fields[k] = player->atomToInt(call.args[9 + k]);
        // The fields are written directly, past setProperty and its clamping, so the bit has to be
        // set here.
        record.setMask |= kPropertyBits[kLengths[k]];
    }
    set(13, kFormatLetterSpacing);
    set(14, kFormatKerning);
    // From here on textFormatRecordOf finds the record; until now the object had the format kind
    // but no data.
    self->setNativeDataObject(data);
}

// ----- getTextExtent

struct TextExtent {
    // All four are in pixels. Zero also stands for "nothing measured", and getTextExtent relies on
    // that when it derives the field sizes.
    double width = 0;
    double height = 0;
    double ascent = 0;
    double descent = 0;
};

// The format a measured text is set in.
textclassic::ECharFormat measuringFormat(CorePlayer& player, const TextFormatRecord& record) {
    textclassic::ECharFormat format;
    const int32_t version = player.getEffectiveSwfVersion();
    textclassic::applyStyleToCharFormat(record, format, version, version > 11);
    return format;
}

TextExtent extentOfField(textclassic::RichEdit& field) {
    TextExtent extent;
    field.updateTextMatrix();
    // Lays the whole text out again from its start, so that the sizes and line metrics read below
    // belong to the current text, format and bounds.
    field.relayoutFrom(0, 0);
    extent.width = field.toPixels(field.getTextWidth());
    extent.height = field.toPixels(field.getTextHeight());
    // Ascent and descent describe the first line only, however many lines the text wraps to; with
    // no line at all they stay 0.
    if (field.lineCount() > 0) {
        const textclassic::RichEdit::LineMetrics metrics = field.lineMetrics(0);
        extent.ascent = field.toPixels(metrics.ascent);
        extent.descent = field.toPixels(metrics.descent);
    }
    return extent;
}

// Content below SWF 7 measures in a field of its own, off the stage.
TextExtent measureDetached(CorePlayer& player, NativeCallInfo& call, const TextFormatRecord& record,
                           const std::string& text) {
    // The calling movie is preferred, and the player's root movie stands in when the call has
    // none.
    coreplayer::ScriptPlayer* movie =
        call.movie && call.movie->movie ? call.movie->movie.get() : player.rootMovie;
    // A local object that is gone when the function returns, so the display list is not involved.
    // A width given by the script has no effect on this path.
    textclassic::RichEdit field(movie, measuringFormat(player, record));
    field.setText(text, false);
    TextExtent extent;
    // Ascent and descent stay 0 here, which is harmless because getTextExtent does not report them
    // below SWF 7.
    extent.width = field.toPixels(field.getTextWidth());
    extent.height = field.toPixels(field.getTextHeight());
    return extent;
}

// Later content lays the text out in a field placed for the measure under the calling
// timeline, and takes it away again.
TextExtent measureOnStage(CorePlayer& player, NativeCallInfo& call, TextFormatRecord& record,
                          const std::string& text, int32_t width) {
    // The field is placed at this depth and removed by the same number, so both calls must keep
    // using the one constant.
    constexpr int32_t kMeasuringDepth = 0x7EFFFFF0;
    TextExtent extent;
    SObject* parent = call.movie ? call.movie->rootObject.get() : nullptr;
    // Each early return gives an extent of zeros, so the script still receives a result object,
    // with every size 0.
    if (!parent) return extent;
    coreplayer::SCharacter* character = scriptTextFieldCharacter(player, call.movie->movie.get(), true);
    if (!character) return extent;
    SObject* placed = placeScriptTextField(player, parent, character, kMeasuringDepth, "tempMetrics");
    if (!placed) return extent;
    if (textclassic::RichEdit* field = textFieldOf(placed)) {
        // Bounds are in twips, 20 to a pixel: a width of 150 gives 3000. Without a width the field
        // is only one pixel wide, which does no harm because word wrap is then off.
        field->bounds = {0, width > 0 ? width * 20 : 20, 0, 2000};
        field->recordBounds = field->bounds;
        // The format is applied twice: as the default before the text is put in, and to the whole
        // range once the text is there. The second call needs textLength, so it cannot move before
        // setText.
        textclassic::applyRecordAsDefault(record, *field);
        if (width > 0) field->editFlags |= textclassic::kWordWrap;
        field->setText(text, false);
        textclassic::applyRecordToRange(record, *field, 0, field->textLength);
        // The field has to be measured before it is taken off the stage below.
        extent = extentOfField(*field);
    }
    // Outside the branch on purpose of cleanup: the object is on the stage even if it yields no
    // text field, and it must not stay there after the call.
    player.removeObjectAtDepth(parent, kMeasuringDepth);
    return extent;
}

void getTextExtent(NativeCallInfo& call, TextFormatRecord& record) {
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    // Without a text the result stays untouched, which differs from an empty text: that one gives
    // an object full of zeros.
    if (!player || call.argc < 1 || !isDefinedFormatValue(call.args[0])) return;
    const int32_t width = call.argc >= 2 ? player->atomToInt(call.args[1]) : 0;
    const int32_t version = player->getEffectiveSwfVersion();
    char* converted = player->atomToCString(call.args[0]);
    const std::string text = converted ? converted : "";
    // The buffer can go because the text was copied into a std::string the line before; a null
    // conversion counts as empty text.
    Zunder::systemFree(converted);
    TextExtent extent;
    // Empty text skips the measuring altogether, so no field is created or placed for it.
    if (!text.empty()) {
        extent = version < 7 ? measureDetached(*player, call, record, text)
                             : measureOnStage(*player, call, record, text, width);
    }
    // Truncated before the field sizes are derived from these values: a width of 45.9 becomes 45,
    // and textFieldWidth is then 49 and not 49.9.
    if (version < 8) {
        extent.width = std::trunc(extent.width);
        extent.height = std::trunc(extent.height);
        extent.ascent = std::trunc(extent.ascent);
        extent.descent = std::trunc(extent.descent);
    }
    ScriptAtom out = ScriptAtom::undefined();
    out.setNewObject(*player);
    ScriptObject* result = objectOf(out);
    if (!result) return;
    call.result = out;
    Zunder::GC* gc = player->collector();
    const auto number = [&](const char* name, double value) {
        ScriptAtom atom = ScriptAtom::undefined();
        atom.setNumber(gc, value);
        result->setMember(player->nameOf(name), atom, 0);
    };
    number("width", extent.width);
    number("height", extent.height);
    // Below SWF 7 the object has width and height only.
    if (version < 7) return;
    // The 4 is the field's gutter of 2 pixels on each side. A measured width of 45 gives 49, or
    // 100 if the script asked for a width of 100; with nothing measured it is 0 in both cases.
    number("textFieldWidth", extent.width == 0 ? 0 : width != 0 ? width : extent.width + 4);
    number("textFieldHeight", extent.height == 0 ? 0 : extent.height + 4);
    number("ascent", extent.ascent);
    number("descent", extent.descent);
}

}  // namespace

void textFormatNativeHandler(NativeCallInfo& call) {
    // Conversion runs before the record is looked up, so the record pointer used below is fetched
    // after any effect the conversion has on the object.
    convertTextFormatArguments(call);
    const uint64_t index = call.nativeData;
    if (index == kFormatConstruct) {
        // Calling the class as a function, without new, builds nothing.
        if (call.constructing) constructTextFormat(call);
        return;
    }
    TextFormatRecord* record = textFormatRecordOf(call.thisValue);
    if (!record) return;
    if (index == kGetTextExtent) {
        getTextExtent(call, *record);
        return;
    }
    // Drops the unused indexes between the accessors and getTextExtent, which would otherwise run
    // past the end of kPropertyBits.
    if (index < kFirstFormatAccessor || index > kLastFormatAccessor) return;
    // Index 20, for example, gives (20 - 1) / 2 = 9, the left margin, and the odd remainder of 19
    // marks it as the setter.
    const int property = int((index - kFirstFormatAccessor) / 2);
    if ((index - kFirstFormatAccessor) % 2 == 0) {
        getProperty(*call.player, *record, property, call.result);
    } else if (call.argc >= 1) {
        setProperty(*call.player, *record, property, call.args[0]);
    }
}

// ----- shared with the text field natives

TextFormatData* TextFormatData::create(CorePlayer& player) {
    Zunder::GC* gc = player.collector();
    // Callers have to expect null: without a collector there is nothing to allocate from.
    if (!gc) return nullptr;
    // The core passed in is the one the record later creates its font, url and target strings
    // with.
    return new (gc, kAllocFlags) TextFormatData(player.ensureAvmCore());
}

// The record is embedded, so its collected strings have to be reported here. A string field added
// to the record but not traced could be collected while the format still points to it.
bool TextFormatData::gcTrace(Zunder::GC* gc, size_t) {
    gc->traceObjectPointer(record.font);
    gc->traceObjectPointer(record.url);
    gc->traceObjectPointer(record.target);
    return false;
}

TextFormatRecord* textFormatRecordOf(ScriptAtom value) {
    ScriptObject* object = objectOf(value);
    // The kind is what justifies the static_cast below: only objects marked by
    // initTextFormatObject are taken to carry a TextFormatData.
    if (!object || object->kind != kTextFormatObjectKind) return nullptr;
    auto* data = static_cast<TextFormatData*>(object->auxiliaryData()->nativeObject.get());
    // Null is possible even for the right kind, in the time between initTextFormatObject and
    // setNativeDataObject.
    return data ? &data->record : nullptr;
}

// Marks the object and gives it its members, but no record; both callers attach that afterwards.
// The accessors are put on each object itself, and the effective version at that moment decides
// which list it gets.
void initTextFormatObject(ScriptObject* object, CorePlayer& player) {
    object->kind = kTextFormatObjectKind;
    if (player.getEffectiveSwfVersion() >= 8) {
        ScriptObject::addNativeAccessors(object, kFormatAccessorNames, textFormatNativeHandler,
                                         kFirstFormatAccessor);
    } else {
        // The shorter list leaves indexes 35 to 38 without an accessor, so the numbering of the
        // remaining ones does not shift.
        const std::string names = namesBeforeSwf8();
        ScriptObject::addNativeAccessors(object, names.c_str(), textFormatNativeHandler,
                                         kFirstFormatAccessor);
    }
    player.addNativeMethod(object, "getTextExtent", textFormatNativeHandler, kGetTextExtent);
}

// Wraps an already filled record for a native that returns a format, without running the script
// constructor. The object takes over data itself and not a copy, so later writes through the
// object change that same record.
void buildTextFormatResult(NativeCallInfo& call, TextFormatData* data) {
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    if (!player || !data) return;
    ScriptAtom out = ScriptAtom::undefined();
    out.setNewObject(*player);
    ScriptObject* object = objectOf(out);
    if (!object) return;
    // The class is set explicitly because setNewObject was not told of any; the accessors and the
    // record come on top of it.
    player->setObjectClass(object, "TextFormat", false);
    initTextFormatObject(object, *player);
    object->setNativeDataObject(data);
    // Stored last, so any early return above leaves the call's result as it was.
    call.result = out;
}

}  // namespace avm1
