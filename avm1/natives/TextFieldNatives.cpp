// The TextField natives (class id 104): the accessors of a text field's script face,
// its text, format and removal methods, and the creation of a text field inside a movie
// clip, its anti-aliasing settings and filters, and the list of device fonts. Every
// property works on the field of the face's node (`RichEdit`) or on the node itself.
// Calls on anything but a text field's face do nothing; so do the text-changing methods
// while a style sheet is attached.

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyFilterArrays.h"
#include "avm1/natives/LegacyStyleSheet.h"
#include "avm1/natives/LegacyTextFormat.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextFormatRanges.h"
#include "text/classic/TextRenderSettings.h"
#include "text/layout/CTTextDevice.h"

namespace avm1 {

namespace {

using coreplayer::CorePlayer;
using coreplayer::SObject;
using textclassic::RichEdit;

// Indexes 1 to 60 are the accessors in pairs, odd for the getter and even for the setter. From 300
// on it is the other way round: even values read and odd values write, which renderSettings uses
// to tell them apart.
enum TextFieldIndex : uint64_t {
    kFieldConstruct = 0,
    kLastFieldAccessor = 60,
    kReplaceSelection = 100,
    kGetTextFormat = 101,
    kSetTextFormat = 102,
    kRemoveField = 103,
    kGetNewTextFormat = 104,
    kSetNewTextFormat = 105,
    kGetDepth = 106,
    kReplaceText = 107,
    kCreateField = 200,
    kFieldDeviceFontList = 201,
    kFieldGetGridFitType = 300,
    kFieldSetGridFitType = 301,
    kFieldGetAntiAliasType = 302,
    kFieldSetAntiAliasType = 303,
    kFieldGetThickness = 304,
    kFieldSetThickness = 305,
    kFieldGetSharpness = 306,
    kFieldSetSharpness = 307,
    kFieldGetFilters = 308,
    kFieldSetFilters = 309,
};

// Names separated by zeros, with the literal's own terminator closing the list. The order is a
// contract with FieldAccessor: the name at position n, counted from 0, gets getter index 2n + 1
// and setter index 2n + 2.
constexpr char kFieldAccessorNames[] =
    "scroll\0maxscroll\0borderColor\0backgroundColor\0textColor\0tabIndex\0autoSize\0text\0type\0"
    "htmlText\0variable\0hscroll\0maxhscroll\0maxChars\0embedFonts\0html\0border\0background\0"
    "wordWrap\0password\0multiline\0selectable\0length\0bottomScroll\0textWidth\0textHeight\0"
    "restrict\0condenseWhite\0mouseWheelEnabled\0styleSheet\0";

// Computed from the native index as (index - 1) / 2. Text color is at position 4, so 9 reads it
// and 10 writes it. An entry added in the middle shifts the later ones and the raw setter numbers
// used in the conversions.
enum FieldAccessor : int {
    kFieldScroll,
    kMaxScroll,
    kBorderColor,
    kBackgroundColor,
    kTextColor,
    kTabIndex,
    kAutoSize,
    kText,
    kType,
    kHtmlText,
    kVariable,
    kHScroll,
    kMaxHScroll,
    kMaxChars,
    kEmbedFonts,
    kHtml,
    kBorder,
    kBackground,
    kWordWrap,
    kPassword,
    kMultiline,
    kSelectable,
    kLength,
    kBottomScroll,
    kTextWidth,
    kTextHeight,
    kRestrict,
    kCondenseWhite,
    kMouseWheelEnabled,
    kStyleSheet,
};

// The position is the stored autoSizeMode, so the order cannot change without changing what stored
// modes mean.
constexpr const char* kFieldAutoSizeNames[] = {"none", "left", "center", "right"};
// The positions in this list and the next are the values kept in the field's render settings.
constexpr const char* kGridFitNames[] = {"none", "pixel", "subpixel"};
constexpr const char* kAntiAliasNames[] = {"normal", "advanced"};
// Exclusive upper ends for the internal depth, which already includes kScriptDepthOffset. The
// removal method picks one by the running SWF version.
constexpr int32_t kFieldRemovableDepthEndBefore9 = 0x104000;
constexpr int32_t kFieldRemovableDepthEnd = 0x7EFFFFF0;

// Null and undefined are alike for the setters that have a reset value, such as the tab index and
// the character limit.
bool isDefinedFieldValue(ScriptAtom value) {
    return !value.isUndefined() && !value.isNull();
}

// Copies the converted text and releases the player's buffer, so callers have nothing to free. A
// failed conversion gives empty text.
std::string fieldTextOf(ScriptRuntime& player, ScriptAtom value) {
    char* converted = player.atomToCString(value);
    std::string text = converted ? converted : "";
    Zunder::systemFree(converted);
    return text;
}

void setFieldResultText(ScriptRuntime& player, ScriptAtom& out, const std::string& text, int32_t version) {
    out.setCString(player.strings(), text.c_str(), version);
}

void markFieldChanged(SObject* node) {
    node->setDirty(SObject::kDirty);
}

// The setter of a flag accessor.
void setFieldFlag(RichEdit& field, uint32_t flag, bool on) {
    field.editFlags = on ? field.editFlags | flag : field.editFlags & ~flag;
}

// Text metrics and horizontal scroll from SWF 9: pixels of the field's device space.
int32_t pixelRule(RichEdit& field, double length) {
    // Cuts toward zero, so 12.9 becomes 12 and -12.9 becomes -12.
    return int32_t(std::trunc(field.toPixels(length)));
}

// Runs before the handler looks up the field, because converting an object can run script that
// alters or removes it. Later reads of the same arguments then work on primitive values.
void convertTextFieldArguments(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    const uint64_t index = call.nativeData;
    // The bare numbers below 100 are accessor setters, 2 times the position plus 2. Numbers are
    // wanted by 2 (scroll) through 12 (tabIndex), 24 (hscroll) and 28 (maxChars); text by 14
    // (autoSize), 16 (text), 18 (type), 20 (htmlText) and 54 (restrict).
    switch (index) {
        case 2:
        case 4:
        case 6:
        case 8:
        case 10:
        case 12:
        case 24:
        case 28:
        case 305:
        case 307:
            argumentToNumber(call, 0);
            break;
        case 14:
        case 16:
        case 18:
        case 20:
        case 54:
        case 100:
        case 301:
        case 303:
            argumentToStringRep(call, 0);
            break;
        case kGetTextFormat:
            argumentToNumber(call, 0);
            argumentToNumber(call, 1);
            break;
        case kSetTextFormat:
        case kSetNewTextFormat: {
            // The format is the last of at most three arguments and the ones before it are
            // indexes. The format is converted first and the indexes after it, a visible order
            // when the conversions run script.
            const uint32_t n = std::min(call.argc, 3u);
            if (n >= 1) player.coerceToObject(call.args[n - 1]);
            if (n >= 2) argumentToNumber(call, 0);
            if (n == 3) argumentToNumber(call, 1);
            break;
        }
        case kReplaceText:
            // With fewer arguments nothing is converted, matching replaceText, which then does
            // nothing either.
            if (call.argc >= 3) {
                argumentToNumber(call, 0);
                argumentToNumber(call, 1);
                argumentToStringRep(call, 2);
            }
            break;
        case kCreateField:
            if (call.argc >= 6) {
                // After the name come five numbers: depth, x, y, width and height. Fewer than six
                // arguments leave them unconverted, and createField returns on the same count.
                if (objectOf(call.args[0])) call.args[0] = player.atomToName(call.args[0]);
                for (uint32_t i = 1; i <= 5; ++i) argumentToNumber(call, i);
            }
            break;
        default:
            break;
    }
}

// The `variable` setter binds during the conversions: the strict conversions of the
// path and of the receiver.
void bindVariableFromArgument(CorePlayer& player, NativeCallInfo& call) {
    // Null and undefined are left for the setter itself, which clears the name. For other values
    // the name is bound here and the setter has just the redraw mark left to do.
    if (call.argc < 1 || !isDefinedFieldValue(call.args[0])) return;
    player.convertObjectToStringRep(call.args[0]);
    char* path = player.atomToCStringNoObjectCoercion(call.args[0]);
    const std::string text = path ? path : "";
    Zunder::systemFree(path);
    // The receiver is resolved separately here because the handler has not determined its field at
    // this point.
    ScriptObject* face = player.toObjectNoPrimitiveCoercion(call.thisValue);
    coreplayer::ScriptThread* timeline = face ? face->getSObject() : nullptr;
    RichEdit* field = timeline ? textFieldOf(timeline->rootObject) : nullptr;
    if (field) field->setVariableName(text);
}

// Turns a plain object into a text field face: it installs the accessors with native indexes from
// 1 on, marks the kind that the handler asks for, and adds the listener list. Other objects are
// left unchanged.
void constructTextField(CorePlayer& player, ScriptObject* self) {
    if (!self->isPlainObject()) return;
    ScriptObject::addNativeAccessors(self, kFieldAccessorNames, textFieldNativeHandler, 1);
    self->kind = kTextFieldObjectKind;
    ScriptAtom listeners = ScriptAtom::undefined();
    listeners.setNewArray(player);
    // The field itself is the first entry of its own listener list.
    if (ScriptObject* list = objectOf(listeners)) list->setMember(player.indexName(0), self->atom(), 0);
    self->setMember(player.nameOf("_listeners"), listeners, 3);
}

// Writes the value into result and leaves it untouched where there is nothing to report, as for an
// unset tab index or a field without a style sheet. Names and text are made for the field's
// content version, while the scroll units follow the running version.
void getAccessor(CorePlayer& player, SObject* node, RichEdit& field, int accessor, ScriptAtom& result) {
    Zunder::GC* gc = player.collector();
    const int32_t version = field.contentVersion();
    const auto number = [&](double value) { result.setNumber(gc, value); };
    const auto flag = [&](uint32_t bit) { result.setBoolean((field.editFlags & bit) != 0); };
    switch (accessor) {
        case kFieldScroll:
            // Script counts lines from 1 and the field from 0; the setter takes the 1 off again.
            number(field.scrollV + 1);
            break;
        case kMaxScroll:
            number(field.getMaxScrollV() + 1);
            break;
        case kBorderColor:
            // The stored color has an opaque alpha byte on top, which script does not see.
            number(field.borderColor & 0xFFFFFF);
            break;
        case kBackgroundColor:
            number(field.backgroundColor & 0xFFFFFF);
            break;
        case kTextColor:
            number(field.charFormat.color & 0xFFFFFF);
            break;
        case kTabIndex:
            // The value -1 stands for no tab index.
            if (node->aux().tabIndex != -1) number(node->aux().tabIndex);
            break;
        case kAutoSize:
            // The range test protects the table lookup. A mode outside it gives no name and raises
            // the resource-limit flag.
            if (field.autoSizeMode >= 0 && field.autoSizeMode <= 3) {
                setFieldResultText(player, result, kFieldAutoSizeNames[field.autoSizeMode], version);
            } else {
                player.setResourceLimitHit(true);
            }
            break;
        case kText:
            setFieldResultText(player, result, field.getTextRange(0, field.textLength, "\r"), version);
            break;
        case kType:
            setFieldResultText(player, result, field.has(textclassic::kReadOnly) ? "dynamic" : "input",
                               version);
            break;
        case kHtmlText:
            setFieldResultText(player, result, field.getHtmlText().value_or(std::string()), version);
            break;
        case kVariable:
            // An unbound field answers null, not empty text.
            if (field.variableName.empty())
                result.setNull();
            else
                setFieldResultText(player, result, field.variableName, version);
            break;
        case kHScroll:
            // Up to SWF 8 the stored scroll offset is returned as it is. From 9 on it is converted
            // to pixels, with the text matrix brought up to date first.
            if (player.getEffectiveSwfVersion() < 9) {
                number(field.scrollH);
            } else {
                field.updateTextMatrix();
                number(pixelRule(field, field.scrollH));
            }
            break;
        case kMaxHScroll:
            if (player.getEffectiveSwfVersion() < 9) {
                number(field.getMaxScrollH());
            } else {
                field.updateTextMatrix();
                number(pixelRule(field, field.getMaxScrollH()));
            }
            break;
        case kMaxChars:
            // Zero stored means no limit and is shown as null; the setter turns null back into
            // zero.
            if (field.maxChars == 0)
                result.setNull();
            else
                number(field.maxChars);
            break;
        case kEmbedFonts:
            flag(textclassic::kEmbeddedFonts);
            break;
        case kHtml:
            flag(textclassic::kHtml);
            break;
        case kBorder:
            flag(textclassic::kBorder);
            break;
        case kBackground:
            flag(textclassic::kBackground);
            break;
        case kWordWrap:
            flag(textclassic::kWordWrap);
            break;
        case kPassword:
            flag(textclassic::kPassword);
            break;
        case kMultiline:
            flag(textclassic::kMultiline);
            break;
        case kSelectable:
            result.setBoolean(field.isSelectable());
            break;
        case kLength:
            number(double(field.textLength));
            break;
        case kBottomScroll: {
            const int32_t visible = field.getVisibleLineCount();
            number(field.scrollV + (visible == 0 ? 1 : visible));
            break;
        }
        case kTextWidth:
            field.updateTextMatrix();
            // The whole text is laid out again before measuring, so the width reflects changes
            // made since the last layout. The height is read the same way.
            field.relayoutFrom(0, 0);
            number(pixelRule(field, field.getTextWidth()));
            break;
        case kTextHeight:
            field.updateTextMatrix();
            field.relayoutFrom(0, 0);
            number(pixelRule(field, field.getTextHeight()));
            break;
        case kRestrict:
            // The flag tells a field without a restriction, which answers null, from one whose
            // restriction is an empty text.
            if (!field.restrictSet) {
                result.setNull();
            } else {
                const std::u16string& units = field.restrict;
                result.setStringRep(new (gc, Zunder::StringRep16::kAllocFlags)
                                        Zunder::StringRep16(units.c_str(), int(units.size()), false));
            }
            break;
        case kCondenseWhite:
            result.setBoolean(field.condenseWhite != 0);
            break;
        case kStyleSheet:
            if (ScriptObject* sheet = styleSheetObjectOf(field)) result = sheet->atom();
            break;
        default:
            break;
    }
}

// A boolean true means "left" and false means "none". Other values are compared as text without
// case, and a name that is not in the table gives "none", mode 0.
void setAutoSize(CorePlayer& player, RichEdit& field, ScriptAtom value) {
    int32_t mode = 0;
    // The unboxed kind is tested, so a boolean is recognized before the value is treated as text.
    if (value.unboxed().kind() == kBooleanKind) {
        mode = value.booleanValue() ? 1 : 0;
    } else {
        const std::string name = fieldTextOf(player, value);
        for (int32_t i = 1; i <= 3; ++i)
            if (strcasecmp(name.c_str(), kFieldAutoSizeNames[i]) == 0) mode = i;
    }
    field.setAutoSize(mode);
}

// From SWF 9 on the argument is in pixels: 10 becomes 200 twips, and with device fonts it is then
// scaled by the text matrix, so a horizontal scale of 0.5 leaves 100. Embedded fonts skip the
// scaling. Older content passes the stored unit directly.
void setHScroll(CorePlayer& player, RichEdit& field, int32_t v) {
    int32_t value = v;
    if (player.getEffectiveSwfVersion() >= 9) {
        field.updateTextMatrix();
        const double twips = double(v) * 20;
        // The sign is dropped in both branches, by the absolute value and by hypot, so -10 scrolls
        // as far as 10.
        double length = std::fabs(twips);
        if (!field.has(textclassic::kEmbeddedFonts))
            length = std::hypot(twips * field.textMatrix.getA(), twips * field.textMatrix.getB());
        // Held within the int32 range before the cast, because converting a larger double to an
        // integer is undefined.
        value = int32_t(std::clamp(length, double(INT32_MIN), double(INT32_MAX)));
    }
    field.editFlags |= textclassic::kScriptScrollH;
    field.setScrollH(value);
}

// A case that ends in break marks the node for redrawing at the bottom; a case that returns has
// done its own marking or needs none. The parameter v is the argument as an integer, and it is 0
// for text and htmlText, for which the handler skips that conversion.
void setAccessor(CorePlayer& player, SObject* node, RichEdit& field, int accessor, ScriptAtom value,
                 int32_t v) {
    const uint32_t rgb = uint32_t(v) & 0xFFFFFF;
    switch (accessor) {
        case kFieldScroll:
            field.setScrollV(v - 1);
            break;
        case kBorderColor:
            // Script gives three color bytes; the alpha is forced to opaque and the getter masks
            // it off again.
            field.borderColor = 0xFF000000 | rgb;
            break;
        case kBackgroundColor:
            field.backgroundColor = 0xFF000000 | rgb;
            break;
        case kTextColor:
            field.setTextColor(0xFF000000 | rgb);
            break;
        case kTabIndex:
            node->setTabIndex(isDefinedFieldValue(value) ? v : -1);
            return;
        case kAutoSize:
            setAutoSize(player, field, value);
            break;
        case kText: {
            // The redraw depends on a real change of the text, but the bound variable is written
            // in either case.
            const bool changed = field.setText(fieldTextOf(player, value), false);
            if (changed) markFieldChanged(node);
            field.writeBoundVariable();
            return;
        }
        case kType: {
            const std::string name = fieldTextOf(player, value);
            // The names are compared without case. Any other text leaves both the flag and the
            // redraw mark alone.
            if (strcasecmp(name.c_str(), "dynamic") == 0)
                field.editFlags |= textclassic::kReadOnly;
            else if (strcasecmp(name.c_str(), "input") == 0)
                field.editFlags &= ~uint32_t(textclassic::kReadOnly);
            else
                return;
            break;
        }
        case kHtmlText:
            if (field.setText(fieldTextOf(player, value), true)) markFieldChanged(node);
            return;
        case kVariable:
            // A defined name was already bound by bindVariableFromArgument during the conversions,
            // so just the redraw mark remains. Null and undefined remove the binding here.
            if (isDefinedFieldValue(value)) {
                markFieldChanged(node);
            } else {
                field.setVariableName("");
                markFieldChanged(node);
            }
            return;
        case kHScroll:
            setHScroll(player, field, v);
            break;
        case kMaxChars:
            field.maxChars = isDefinedFieldValue(value) ? v : 0;
            break;
        case kEmbedFonts: {
            const bool on = player.atomToBoolean(value);
            // The flag is changed first so that the metrics and the text matrix are renewed for
            // the new kind of font. Switching to device fonts also invalidates the whole display
            // list.
            setFieldFlag(field, textclassic::kEmbeddedFonts, on);
            if (!on)
                if (coreplayer::DisplayList* list = node->getDisplayList()) list->invalidateAll();
            field.invalidateMetrics();
            field.updateTextMatrix();
            break;
        }
        case kHtml:
            setFieldFlag(field, textclassic::kHtml, player.atomToBoolean(value));
            break;
        case kBorder:
            setFieldFlag(field, textclassic::kBorder, player.atomToBoolean(value));
            break;
        case kBackground:
            setFieldFlag(field, textclassic::kBackground, player.atomToBoolean(value));
            break;
        case kWordWrap: {
            const bool on = player.atomToBoolean(value);
            // The comparison has to precede the change of the flag; afterwards the old setting
            // would be gone. Metrics are kept when the wrapping stays the same.
            if (on != field.has(textclassic::kWordWrap)) field.invalidateMetrics();
            setFieldFlag(field, textclassic::kWordWrap, on);
            break;
        }
        case kPassword:
            setFieldFlag(field, textclassic::kPassword, player.atomToBoolean(value));
            break;
        case kMultiline:
            setFieldFlag(field, textclassic::kMultiline, player.atomToBoolean(value));
            break;
        case kSelectable:
            // The field stores the opposite flag, so the value is negated.
            setFieldFlag(field, textclassic::kNotSelectable, !player.atomToBoolean(value));
            break;
        case kRestrict:
            // Null and undefined lift the restriction. An empty text is a different case: it goes
            // to setRestrict as a restriction of its own.
            if (!isDefinedFieldValue(value)) {
                field.restrictSet = 0;
                field.restrict.clear();
            } else {
                Zunder::StringRep16* rep = player.atomToStringRep(value);
                const std::u16string units = rep ? std::u16string(rep->getBuffer(), rep->length()) : u"";
                field.setRestrict(&units);
            }
            return;
        case kCondenseWhite:
            field.condenseWhite = player.atomToBoolean(value) ? 1 : 0;
            return;
        case kStyleSheet:
            // A value that is not an object comes through as null and detaches the current sheet.
            attachLegacyStyleSheet(player, field, objectOf(value));
            return;
        default:
            return;  // read-only
    }
    markFieldChanged(node);
}

// The range and format of setTextFormat (102) and of the new-text format setter (105).
void setTextFormat(CorePlayer& player, NativeCallInfo& call, SObject* node, RichEdit& field) {
    // While a style sheet is attached, formats set by script are ignored.
    if (field.hasStyleSheet() || call.argc == 0) return;
    int32_t begin = 0;
    int32_t end = 0;
    ScriptAtom format = ScriptAtom::undefined();
    if (call.argc >= 3) {
        begin = player.atomToInt(call.args[0]);
        end = player.atomToInt(call.args[1]);
        format = call.args[2];
    } else if (call.argc == 2) {
        begin = player.atomToInt(call.args[0]);
        // Two arguments name one character: index 3 covers the range from 3 to 4.
        end = begin + 1;
        format = call.args[1];
    } else {
        // With the format alone, setTextFormat covers the whole text, and the new-text setter uses
        // the pair -1 and -1 as a mark for the default format.
        begin = call.nativeData == kSetNewTextFormat ? -1 : 0;
        end = call.nativeData == kSetNewTextFormat ? -1 : int32_t(field.textLength);
        format = call.args[0];
    }
    const storage::TextFormatRecord* record = textFormatRecordOf(format);
    if (!record) return;
    // The mark is recognized for both natives, so setTextFormat called with -1 and -1 as indexes
    // also changes the default format. That path touches no existing text and does not mark the
    // node.
    if (begin == -1 && end == -1) {
        textclassic::applyRecordAsDefault(*record, field);
        return;
    }
    // Indexes are held within the text: for a text of length 5 the range 3 to 9 becomes 3 to 5.
    const int64_t from = std::clamp<int64_t>(begin, 0, field.textLength);
    const int64_t to = std::clamp<int64_t>(end, 0, field.textLength);
    textclassic::applyRecordToRange(*record, field, from, to);
    markFieldChanged(node);
}

// Creates a format record, fills it from the field's default or from a range of the text, and
// hands it over as the call's result. Without indexes the range is the whole text.
void getTextFormat(CorePlayer& player, NativeCallInfo& call, RichEdit& field) {
    TextFormatData* data = TextFormatData::create(player);
    if (!data) return;
    if (call.nativeData == kGetNewTextFormat) {
        textclassic::recordFromDefault(data->record, field);
    } else {
        int64_t from = 0;
        int64_t to = field.textLength;
        if (call.argc == 1) {
            from = player.atomToInt(call.args[0]);
            // Computed in 64 bits, so even the largest index cannot overflow before it is held
            // within the text.
            to = from + 1;
        } else if (call.argc >= 2) {
            from = player.atomToInt(call.args[0]);
            to = player.atomToInt(call.args[1]);
        }
        from = std::clamp<int64_t>(from, 0, field.textLength);
        to = std::clamp<int64_t>(to, 0, field.textLength);
        textclassic::recordFromRange(data->record, field, from, to);
    }
    buildTextFormatResult(call, data);
}

// Works through the selection: it saves the present one, selects the range, replaces it and
// selects the saved positions again. Empty replacement text removes the range.
void replaceText(CorePlayer& player, NativeCallInfo& call, SObject* node, RichEdit& field) {
    if (call.argc < 3 || field.hasStyleSheet()) return;
    const int32_t begin = player.atomToInt(call.args[0]);
    const int32_t end = player.atomToInt(call.args[1]);
    // A reversed range is refused, not swapped as the substring method of strings would do.
    if (begin > end || begin < 0 || end < 0) return;
    Zunder::StringRep16* rep = player.atomToStringRep(call.args[2]);
    const std::u16string units = rep ? std::u16string(rep->getBuffer(), rep->length()) : u"";
    // The ends are put in order because a selection may run backward, with its start after its
    // end.
    const int64_t keptStart = std::min(field.selectionStart, field.selectionEnd);
    const int64_t keptEnd = std::max(field.selectionStart, field.selectionEnd);
    field.setSelection(begin, end, true);
    field.replaceSelection(units, false, true);
    field.setSelection(keptStart, keptEnd, true);
    markFieldChanged(node);
}

// createTextField on a clip: a new script text field at a script depth.
void createField(CorePlayer& player, NativeCallInfo& call) {
    if (call.argc < 6) return;
    const ScriptAtom name = player.atomToName(call.args[0]);
    // Without a usable name no field is created.
    if (name.kind() != kNameKind) return;
    int32_t numbers[5];
    for (uint32_t i = 0; i < 5; ++i) numbers[i] = player.atomToInt(call.args[i + 1]);
    // The script depth is shifted into the range of internal depths. The sum is made in unsigned
    // arithmetic, where an overflow wraps around in a defined way.
    const int32_t depth = int32_t(uint32_t(numbers[0]) + kScriptDepthOffset);
    coreplayer::ScriptThread* timeline = call.thisValue.getSObject(player);
    SObject* clip = timeline ? timeline->rootObject.get() : nullptr;
    if (!clip || !timeline->movie) return;
    // Called without insisting on an edit text, so a character already known under the reserved id
    // is taken whatever its type. The later test of the placed node's field covers the rest.
    coreplayer::SCharacter* character = scriptTextFieldCharacter(player, timeline->movie.get(), false);
    if (!character) return;
    char* instanceName = name.newCStringCopy();
    SObject* placed = placeScriptTextField(player, clip, character, depth, instanceName ? instanceName : "");
    Zunder::systemFree(instanceName);
    // Done before the result of the placement is tested, because placing first removes whatever
    // was at that depth.
    if (coreplayer::DisplayList* list = clip->getDisplayList()) list->invalidateAll();
    RichEdit* field = placed ? textFieldOf(placed) : nullptr;
    if (!field) return;
    // A new field starts as "dynamic"; script makes it editable through its type.
    field->editFlags |= textclassic::kReadOnly;
    // The box starts at the origin and is given in twips, 20 to the pixel, so a width of 100 ends
    // at 2000. The position goes into the matrix, not into the bounds.
    field->recordBounds = field->bounds = {0, numbers[3] * 20, 0, numbers[4] * 20};
    field->invalidateMetrics();
    placed->matrix.tx = numbers[1] * 20;
    placed->matrix.ty = numbers[2] * 20;
    placed->setDirty(SObject::kDirty);
    // The field is created for any version, but its script face is built and returned here from
    // SWF 8 on, judged by the clip's movie and not by the running version.
    if (timeline->movie->getSwfVersion() >= 8) {
        if (DisplayScriptObject* face = textFieldFace(player, placed)) {
            constructTextField(player, face);
            call.result = player.movieClipValueOf(placed);
        }
    }
}

// The platform's device font names, unless the player's settings keep them from the
// running content, sorted by "fontName" without case through the script's own sortOn.
void deviceFontList(CorePlayer& player, NativeCallInfo& call) {
    ScriptObject* list = player.createArray(0);
    if (!list) return;
    const coreplayer::CoreGlobals* globals = player.globals();
    // If the settings withhold the names, the caller still gets an array, an empty one. Without
    // globals the names are listed.
    if (!globals || !globals->isDeviceFontEnumerationDisabled(player.runningSecurityContext)) {
        int32_t index = 0;
        for (const std::string& family : textclassic::enumerateDeviceFonts()) {
            ScriptAtom name = ScriptAtom::undefined();
            name.setCString(player.strings(), family.c_str(), player.getEffectiveSwfVersion());
            list->setElementAt(index++, name);
        }
    }
    // The result is set before sorting; sortOn rearranges this same array, so its return value is
    // not needed.
    call.result = list->atom();
    coreplayer::ActionScriptStack& stack = player.scriptStack();
    // The stack height is remembered so that whatever is left of the two arguments after the call
    // can be removed.
    const uint32_t depth = stack.count();
    // Arguments go onto the stack last one first: the option, then the field name.
    stack.push(ScriptAtom::fromInt(player.collector(), 1));  // case-insensitive
    ScriptAtom field = ScriptAtom::undefined();
    field.setCString(player.strings(), "fontName", player.getEffectiveSwfVersion());
    stack.push(field);
    const bool queued = player.callMethodByName(list->atom(), nullptr, "sortOn", 2, nullptr);
    while (stack.count() > depth) stack.pop();
    // The method may be script that was merely queued by the call, so it has to be run here before
    // the list goes back to the caller.
    if (queued) player.doActions(0);
}

// A name of `names` as the result; a stored value outside them leaves the result
// undefined and raises the resource-limit flag.
template <size_t N>
void renderSettingName(CorePlayer& player, RichEdit& field, const char* const (&names)[N], int32_t stored,
                       ScriptAtom& result) {
    // Both ends are tested before the stored number is used as an index.
    if (stored >= 0 && size_t(stored) < N)
        setFieldResultText(player, result, names[stored], field.contentVersion());
    else
        player.setResourceLimitHit(true);
}

// The position of the text among `names`, compared exactly; -1 for none.
template <size_t N>
int32_t renderSettingIndex(CorePlayer& player, ScriptAtom value, const char* const (&names)[N]) {
    const std::string text = fieldTextOf(player, value);
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) return int32_t(i);
    return -1;
}

// A thickness or sharpness as stored: a float, within +-`most` from version 9 on, NaN kept.
float renderSettingAmount(RichEdit& field, double value, float most) {
    if (field.contentVersion() >= 9 && !std::isnan(value)) value = std::clamp<double>(value, -most, most);
    return float(value);
}

// Serves the eight natives from 300 to 307. A getter reads the node's settings, or default values
// when the node has none, and so does not create any; a setter creates them on first use.
void renderSettings(CorePlayer& player, NativeCallInfo& call, SObject* node, RichEdit& field) {
    const uint64_t index = call.nativeData;
    // Relies on the numbering of TextFieldIndex, where the setters from 300 on are odd.
    const bool setting = index % 2 == 1;
    if (setting && call.argc < 1) return;
    textclassic::TextRenderSettings* settings =
        setting ? node->ensureTextRenderSettings() : node->textRenderSettings();
    const textclassic::TextRenderSettings defaults;
    const textclassic::TextRenderSettings& now = settings ? *settings : defaults;
    // An unknown name arrives as -1 and is ignored, as is the value already stored. A real change
    // marks the node and lays the text out again from the start.
    const auto setType = [&](int32_t& stored, int32_t chosen) {
        if (chosen < 0 || chosen == stored) return;
        stored = chosen;
        markFieldChanged(node);
        field.relayoutFrom(0, 0);
    };
    switch (index) {
        case kFieldGetGridFitType:
            renderSettingName(player, field, kGridFitNames, now.gridFitType, call.result);
            break;
        case kFieldSetGridFitType:
            setType(settings->gridFitType, renderSettingIndex(player, call.args[0], kGridFitNames));
            break;
        case kFieldGetAntiAliasType:
            renderSettingName(player, field, kAntiAliasNames, now.antiAliasType, call.result);
            break;
        case kFieldSetAntiAliasType:
            setType(settings->antiAliasType, renderSettingIndex(player, call.args[0], kAntiAliasNames));
            break;
        case kFieldGetThickness:
            call.result.setNumber(player.collector(), double(now.thickness));
            break;
        case kFieldSetThickness:
            // Unlike the two type settings, an amount is stored and the node marked without
            // comparing it to the old value, and the text is not laid out again.
            settings->thickness =
                renderSettingAmount(field, player.atomToNumber(call.args[0], 0), settings->kMostThickness);
            markFieldChanged(node);
            break;
        case kFieldGetSharpness:
            call.result.setNumber(player.collector(), double(now.sharpness));
            break;
        case kFieldSetSharpness:
            settings->sharpness =
                renderSettingAmount(field, player.atomToNumber(call.args[0], 0), settings->kMostSharpness);
            markFieldChanged(node);
            break;
        default:
            break;
    }
}

}  // namespace

// Resolves the receiver and converts the arguments, then serves the natives that need no field,
// and after that finds the field behind the face. The order matters: conversions can run script,
// so the node is looked up after them.
void textFieldNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    if (!player) return;
    player->coerceToObject(call.thisValue);
    convertTextFieldArguments(call);
    const uint64_t index = call.nativeData;
    // Index 22 is the setter at position 10, the variable name. It is bound at this stage and not
    // in setAccessor.
    if (index == 22) bindVariableFromArgument(*player, call);
    // Creating a field is called on a movie clip and the font list on no field at all, so both
    // have to leave before the test for a text field's face.
    if (index == kCreateField) {
        createField(*player, call);
        return;
    }
    if (index == kFieldDeviceFontList) {
        deviceFontList(*player, call);
        return;
    }
    // Indexes 16 and 20 set text and htmlText, whose argument is content and is not read as a
    // number.
    const int32_t v = call.argc >= 1 && index != 16 && index != 20 ? player->atomToInt(call.args[0]) : 0;
    ScriptObject* self = player->atomToObject(call.thisValue);
    if (!self) return;
    if (index == kFieldConstruct) {
        if (call.constructing) constructTextField(*player, self);
        return;
    }
    // An object without the text field kind has no node here, so the remaining natives do nothing
    // for it.
    coreplayer::ScriptThread* timeline = self->kind == kTextFieldObjectKind ? self->getSObject() : nullptr;
    SObject* node = timeline ? timeline->rootObject.get() : nullptr;
    RichEdit* field = node ? node->richEdit() : nullptr;
    if (!field) return;
    // Flushed before any accessor or method runs, so that a pending change of the bound variable
    // is dealt with first.
    if (!field->boundVariable.empty()) player->flushBoundVariable(field->boundVariable);
    if (index >= 1 && index <= kLastFieldAccessor) {
        // Both members of a pair share a position: 9 and 10 give 4, with 9 reading and 10 writing.
        // A setter called without an argument does nothing.
        const int accessor = int((index - 1) / 2);
        if ((index - 1) % 2 == 0)
            getAccessor(*player, node, *field, accessor, call.result);
        else if (call.argc >= 1)
            setAccessor(*player, node, *field, accessor, call.args[0], v);
        return;
    }
    switch (index) {
        case kReplaceSelection:
            if (!field->hasStyleSheet() && call.argc >= 1) {
                Zunder::StringRep16* rep = player->atomToStringRep(call.args[0]);
                // Text that cannot be converted replaces the selection with nothing, which deletes
                // it.
                const std::u16string units = rep ? std::u16string(rep->getBuffer(), rep->length()) : u"";
                field->replaceSelection(units, false, true);
                markFieldChanged(node);
            }
            break;
        case kGetTextFormat:
        case kGetNewTextFormat:
            getTextFormat(*player, call, *field);
            break;
        case kSetTextFormat:
        case kSetNewTextFormat:
            setTextFormat(*player, call, node, *field);
            break;
        case kRemoveField: {
            const int32_t end = player->getEffectiveSwfVersion() < 9 ? kFieldRemovableDepthEndBefore9
                                                                     : kFieldRemovableDepthEnd;
            // Removes fields whose depth lies in the range open to script and that have a parent.
            // A field below kScriptDepthOffset stays in place.
            if (node->depth >= kScriptDepthOffset && node->depth < end && node->parent)
                player->removeObjectAtDepth(node->parent, node->depth);
            break;
        }
        case kGetDepth:
            // Takes off the offset that createField added, so script gets back the depth it passed
            // in.
            call.result.setNumber(player->collector(), double(node->depth - kScriptDepthOffset));
            break;
        case kReplaceText:
            replaceText(*player, call, node, *field);
            break;
        case kFieldGetGridFitType:
        case kFieldSetGridFitType:
        case kFieldGetAntiAliasType:
        case kFieldSetAntiAliasType:
        case kFieldGetThickness:
        case kFieldSetThickness:
        case kFieldGetSharpness:
        case kFieldSetSharpness:
            renderSettings(*player, call, node, *field);
            break;
        case kFieldGetFilters:
            call.result = displayObjectFilters(*player, node);
            break;
        case kFieldSetFilters:
            if (call.argc >= 1) setDisplayObjectFilters(*player, node, call.args[0]);
            break;
        default:
            break;
    }
}

// ----- shared with the TextFormat natives

coreplayer::SCharacter* scriptTextFieldCharacter(CorePlayer& player, coreplayer::ScriptPlayer* movie,
                                                 bool requireEditText) {
    // Movies below SWF 7 use the root movie's character, unless the root is an AS3 movie, in which
    // case they keep their own.
    coreplayer::ScriptPlayer* root = player.rootMovie;
    if (movie && movie->getSwfVersion() < 7 && root && !root->isAS3) movie = root;
    if (!movie) return nullptr;
    constexpr uint16_t kId = coreplayer::CharacterId::ScriptTextField;
    // A movie has one character for script-made fields, created on first use and shared
    // afterwards. If another type holds the id, the caller decides through requireEditText whether
    // it is acceptable.
    if (coreplayer::SCharacter* known = movie->findCharacter(kId)) {
        const bool editText = known->type == coreplayer::CharacterType::EditText;
        return editText || !requireEditText ? known : nullptr;
    }
    coreplayer::SCharacter* character = movie->createCharacter(kId);
    if (!character) return nullptr;
    character->type = coreplayer::CharacterType::EditText;
    // The character has no definition data behind it; position and length 0 say so, and the
    // creator sets the field's size and flags on the placed node.
    character->dataPos = 0;
    character->dataLength = 0;
    return character;
}

SObject* placeScriptTextField(CorePlayer& player, SObject* parent, coreplayer::SCharacter* character,
                              int32_t internalDepth, const char* name) {
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasName |
                 coreplayer::PlaceInfo::kObjectBit10;
    info.character = character;
    info.depth = internalDepth;
    info.matrix.setIdentity(&player);
    info.colorTransform.setIdentity();
    info.name = name ? name : "";
    info.swfVersion = player.getEffectiveSwfVersion();
    // Clears the depth first, so a new field takes the place of whatever was there before.
    player.removeObjectAtDepth(parent, internalDepth);
    return player.placeObject(parent, info);
}

RichEdit* textFieldOf(SObject* node) {
    // Creates the edit state if the node has none yet, in contrast to richEdit(), which the
    // handler uses to look without creating.
    return node ? node->ensureRichEdit() : nullptr;
}

// Returns the script object of an edit text node, giving the node a timeline of its own when
// needed. Nodes of another type or without a character get null.
DisplayScriptObject* textFieldFace(CorePlayer& player, SObject* node) {
    if (!node || node->characterType != int32_t(coreplayer::CharacterType::EditText) || !node->character)
        return nullptr;
    coreplayer::ScriptThread* own = node->timeline;
    // A timeline whose root object is another node belongs to the surrounding clip, and a face
    // built on it would stand for that clip. Once the node has its own, later calls find it and
    // create nothing.
    if (!own || own->rootObject != node) {
        // Saved before setTimeline replaces it on the node, because it becomes the parent of the
        // new timeline.
        coreplayer::ScriptThread* parentTimeline = node->timeline;
        own = coreplayer::ScriptThread::create(&player);
        own->reset();
        own->setMovie(node->character->movie);
        own->parent = parentTimeline;
        own->depth = node->depth;
        own->setRootObject(node);
        own->frameCount = 0;
        node->setTimeline(own);
    }
    return player.scriptObjectOf(node, true);
}

}  // namespace avm1
