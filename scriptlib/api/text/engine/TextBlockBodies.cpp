// The compiled bodies of TextBlock, TextLine and TextLineMirrorRegion. A block never
// shares its tab stops or its justifier with a caller: both go across as copies, each
// way. The public line-creation methods check their arguments, in order, before the
// native line breaking runs; a line refuses the focus and tab properties.

#include "ApiCallsPackage.vantor.text.engine.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineFormats.h"
#include "api/text/engine/TextLineObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace TextBlockNames = vantor_text_engine_TextBlock;
namespace TextLineNames = vantor_text_engine_TextLine;
namespace MirrorRegionNames = vantor_text_engine_TextLineMirrorRegion;

namespace {

// A justifier's own clone (both kinds are final).
TextJustifierObject* blockJustifierClone(TextJustifierObject* justifier, MethodEnv* env) {
    // The setter tests for null before it calls, so this is met through the getter: reading
    // textJustifier while the block holds none throws a null-reference error.
    if (!justifier) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    // The clone is chosen by the object's actual type, so that the settings belonging to its kind
    // go along with it. The general clone is the fallback for anything that is neither kind.
    if (auto* eastAsian = dynamic_cast<EastAsianJustifierObject*>(justifier))
        return vantor_text_engine_EastAsianJustifier_instance_clone(eastAsian, env);
    if (auto* space = dynamic_cast<SpaceJustifierObject*>(justifier))
        return vantor_text_engine_SpaceJustifier_instance_clone(space, env);
    return vantor_text_engine_TextJustifier_instance_clone(justifier, env);
}

// A new Vector.<TabStop> of new stops equal to those of `stops`.
ObjectVectorObject* blockTabStopsCopy(ScriptObject* stops, MethodEnv* env) {
    Toplevel* world = env->toplevel();
    // The vector class must be the one typed to TabStop, so that the copy has the same script type
    // as the vector it stands for.
    ClassClosure* stopClass = blockClass(world, ClassBlock::Api, vantor_text_engine_TabStop::classIndex);
    auto* vectors = static_cast<ObjectVectorClass*>(VectorClass::of(world)->getTypedVectorClass(stopClass));
    ObjectVectorObject* copy = vectors->newVector();
    // The cast is not checked, so callers must pass a vector of TabStop objects.
    auto* source = static_cast<ObjectVectorObject*>(stops);
    for (uint32_t i = 0; i < source->getLength(); ++i) {
        const Atom entry = source->getNativeUintProperty(i);
        // A null entry and an undefined one raise different errors. Either ends the copy before a
        // caller can store it, so a failed assignment to tabStops leaves the block's old stops in
        // place.
        if (isNullAtom(entry)) world->throwTypeError(ErrorId::NullObjectReference);
        if (isUndefinedAtom(entry)) world->throwTypeError(ErrorId::UndefinedTerm);
        auto* stop = static_cast<TabStopObject*>(atomObject(entry));
        AvmCore* core = env->core();
        String* token = stop->get_decimalAlignmentToken();
        // The order is that of the TabStop constructor's parameters: alignment, position, token. A
        // missing token is passed as a null string.
        const Atom arguments[] = {stop->get_alignment()->toAtom(), core->doubleToAtom(stop->position),
                                  token ? token->toAtom() : kNullStringAtom};
        ScriptObject* made =
            constructBlockClass(world, ClassBlock::Api, vantor_text_engine_TabStop::classIndex, arguments, 3);
        const Atom value = made->toAtom();
        copy->push(&value, 1);
    }
    return copy;
}

bool blockLineIsValid(TextLineObject* line) {
    // A line whose validity is null counts as not valid, as does one with any other string.
    String* validity = line->validity();
    return validity && validity->equalsLatin1("valid");
}

// ArgumentError 2004 unless the previous line is a valid line of this block.
void blockCheckPreviousLine(TextBlockObject* self, TextLineObject* previousLine, MethodEnv* env) {
    // Having no previous line is allowed; the null is handed on to the line breaking.
    if (!previousLine) return;
    if (!blockLineIsValid(previousLine) || previousLine->textBlock() != self)
        env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
}

void blockCheckWidth(double width, bool fitSomething, MethodEnv* env) {
    // A negative width passes only with fitSomething, while the upper bound holds in both cases.
    // So -1 throws without the flag and passes with it, 1000000 passes, and 1000001 throws.
    if ((width < 0 && !fitSomething) || width > 1000000)
        env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
}

}  // namespace

Atom vantor_text_engine_TextBlock_iinit(TextBlockObject* self, ScriptObject* p_content,
                                        ScriptObject* p_tabStops, ScriptObject* p_textJustifier,
                                        String* p_lineRotation, String* p_baselineZero, int32_t p_bidiLevel,
                                        bool p_applyNonLinearFontScaling,
                                        ScriptObject* p_baselineFontDescription, double p_baselineFontSize,
                                        MethodEnv* env) {
    // Slot defaults and the base constructor run before the setters, which would otherwise have
    // their values overwritten by the defaults.
    TextBlockNames::instance::storeSlotDefaults(self, env);
    TextBlockNames::constructBase(self, env);
    if (p_content) self->set_content(p_content);
    // Goes through the public setter rather than the native store, so the block keeps a copy and
    // later changes to the caller's vector do not reach it.
    if (p_tabStops) vantor_text_engine_TextBlock_instance_set_tabStops(self, p_tabStops, env);
    // Without a justifier the block takes the one for the locale "en". It passes through the same
    // setter as a caller's own, so the block holds a clone in both cases.
    if (!p_textJustifier) {
        auto* justifiers = static_cast<TextJustifierClass*>(
            blockClass(env->toplevel(), ClassBlock::Api, vantor_text_engine_TextJustifier::classIndex));
        p_textJustifier = vantor_text_engine_TextJustifier_statics_getJustifierForLocale(
            justifiers, env->core()->internStringLatin1("en"), env);
    }
    vantor_text_engine_TextBlock_instance_set_textJustifier(self, p_textJustifier, env);
    // Passed on even when null, so the setter decides about a missing rotation. The baseline below
    // is treated otherwise: null or empty leaves its default.
    self->set_lineRotation(p_lineRotation);
    if (p_baselineZero && p_baselineZero->length() > 0) self->set_baselineZero(p_baselineZero);
    self->set_bidiLevel(p_bidiLevel);
    self->set_applyNonLinearFontScaling(p_applyNonLinearFontScaling);
    // The size is used only together with a description. A size of 12 with a null description is
    // dropped and the default size stays.
    if (p_baselineFontDescription) {
        self->set_baselineFontDescription(p_baselineFontDescription);
        self->set_baselineFontSize(p_baselineFontSize);
    }
    return kUndefinedAtom;
}

ScriptObject* vantor_text_engine_TextBlock_instance_get_textJustifier(TextBlockObject* self, MethodEnv* env) {
    // Each read gives a new clone, so changing the result has no effect on the block until it is
    // assigned back.
    return blockJustifierClone(self->getTextJustifier(), env);
}

Atom vantor_text_engine_TextBlock_instance_set_textJustifier(TextBlockObject* self, ScriptObject* p_value,
                                                             MethodEnv* env) {
    auto* justifier = static_cast<TextJustifierObject*>(p_value);
    // Null clears the justifier without a clone. Otherwise the clone is complete before the store,
    // so an error while cloning leaves the old one.
    self->setTextJustifier(justifier ? blockJustifierClone(justifier, env) : nullptr);
    return kUndefinedAtom;
}

ScriptObject* vantor_text_engine_TextBlock_instance_get_tabStops(TextBlockObject* self, MethodEnv* env) {
    ScriptObject* stored = self->getTabStops();
    // No stored stops read as null, unlike the justifier's getter, which throws. Pushing a stop
    // onto the returned vector does not change the block; the vector has to be assigned again.
    return stored ? blockTabStopsCopy(stored, env) : nullptr;
}

Atom vantor_text_engine_TextBlock_instance_set_tabStops(TextBlockObject* self, ScriptObject* p_value,
                                                        MethodEnv* env) {
    // The copy is finished before the native store runs; null removes the stops.
    self->setTabStops(p_value ? blockTabStopsCopy(p_value, env) : nullptr);
    return kUndefinedAtom;
}

TextLineObject* vantor_text_engine_TextBlock_instance_createTextLine(TextBlockObject* self,
                                                                     TextLineObject* p_previousLine,
                                                                     double p_width, double p_lineOffset,
                                                                     bool p_fitSomething, MethodEnv* env) {
    // This comes before the argument checks, so a block without content returns null even for a
    // width that would otherwise throw.
    if (!self->content()) return nullptr;
    blockCheckPreviousLine(self, p_previousLine, env);
    blockCheckWidth(p_width, p_fitSomething, env);
    // Zero passes the width check, since it is not below 0, but leaves no room for a line, so the
    // answer is null. With fitSomething it goes on to the line breaking.
    if (p_width == 0 && !p_fitSomething) return nullptr;
    // The last argument is the line to reuse; null asks for a new one, where recreateTextLine
    // passes the caller's line.
    return self->DoCreateTextLine(p_previousLine, p_width, p_lineOffset, p_fitSomething, nullptr);
}

TextLineObject* vantor_text_engine_TextBlock_instance_recreateTextLine(TextBlockObject* self,
                                                                       TextLineObject* p_textLine,
                                                                       TextLineObject* p_previousLine,
                                                                       double p_width, double p_lineOffset,
                                                                       bool p_fitSomething, MethodEnv* env) {
    // The line to refill is required and is tested before the previous line and the width. Neither
    // missing content nor a zero width returns early here, as they do in createTextLine.
    if (!p_textLine) env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    blockCheckPreviousLine(self, p_previousLine, env);
    // A line cannot follow itself: it is about to be refilled, so it cannot also mark where the
    // new line starts.
    if (p_previousLine && p_previousLine == p_textLine)
        env->toplevel()->throwArgumentError(ErrorId::InvalidParam);
    blockCheckWidth(p_width, p_fitSomething, env);
    // Clears what the caller had attached to the line's former use. It comes after all the checks,
    // so a refused call leaves userData alone.
    TextLineNames::instance::set_userData(p_textLine, kNullObjectAtom);
    return self->DoCreateTextLine(p_previousLine, p_width, p_lineOffset, p_fitSomething, p_textLine);
}

Atom vantor_text_engine_TextLine_iinit(TextLineObject* self, MethodEnv* env) {
    TextLineNames::instance::storeSlotDefaults(self, env);
    TextLineNames::constructBase(self, env);
    return kUndefinedAtom;
}

namespace {

// Throws for each refused setter. Being marked noreturn, it lets those setters end without
// returning an Atom.
[[noreturn]] void lineRefuses(MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::TextLineNotImplemented);
}

}  // namespace

// The value is not looked at: assigning anything throws, even what the property already holds.
Atom vantor_text_engine_TextLine_instance_set_focusRect(TextLineObject*, Atom, MethodEnv* env) {
    lineRefuses(env);
}

Atom vantor_text_engine_TextLine_instance_set_tabChildren(TextLineObject*, bool, MethodEnv* env) {
    lineRefuses(env);
}

Atom vantor_text_engine_TextLine_instance_set_tabEnabled(TextLineObject*, bool, MethodEnv* env) {
    lineRefuses(env);
}

Atom vantor_text_engine_TextLine_instance_set_tabIndex(TextLineObject*, int32_t, MethodEnv* env) {
    lineRefuses(env);
}

// The context menu is refused in the same way as the focus and tab properties.
Atom vantor_text_engine_TextLine_instance_set_contextMenu(TextLineObject*, ScriptObject*, MethodEnv* env) {
    lineRefuses(env);
}

TextLineMirrorRegionObject* vantor_text_engine_TextLine_instance_getMirrorRegion(TextLineObject* self,
                                                                                 ScriptObject* p_mirror,
                                                                                 MethodEnv* env) {
    auto* regions = static_cast<ObjectVectorObject*>(self->get_mirrorRegions());
    // A line with no region vector throws, whereas an empty vector falls through the loop and
    // gives null.
    if (!regions) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    for (uint32_t i = 0; i < regions->getLength(); ++i) {
        const Atom entry = regions->getNativeUintProperty(i);
        // Entries are checked as the search reaches them, so a null or undefined one after the
        // match does no harm, while one before it throws.
        if (isNullAtom(entry)) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
        if (isUndefinedAtom(entry)) env->toplevel()->throwTypeError(ErrorId::UndefinedTerm);
        auto* region = static_cast<TextLineMirrorRegionObject*>(atomObject(entry));
        // Compares by identity, not by content, and the first match wins. A null mirror finds the
        // first region whose own mirror is null.
        if (region->get_mirror() == p_mirror) return region;
    }
    return nullptr;
}

// Accepts the call and changes nothing, so scripts that call it go on running.
Atom vantor_text_engine_TextLine_instance_flushAtomData(TextLineObject*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_text_engine_TextLineMirrorRegion_iinit(TextLineMirrorRegionObject* self, MethodEnv* env) {
    MirrorRegionNames::constructBase(self, env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
