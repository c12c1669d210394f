/*
 * Turns native values into script objects for a call's result, and carries script arguments the
 * other way into scale-9 grids and newly placed clips. Most builders look their class up from the
 * global object and run its constructor with numbers passed over the script stack; the bitmap
 * builder links its object to the class by hand instead. A constructor-based builder whose class
 * is not found leaves the result as it was. Script sees pixels while the display side stores
 * twips, 20 to the pixel, so the conversions happen here.
 */
#include "avm1/natives/NativeObjectBuilders.h"

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyBitmapData.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "base/geom/CoordinateUnits.h"
#include "base/memory/SystemAlloc.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace avm1 {

namespace {

using coreplayer::CharacterType;
using coreplayer::SCharacter;
using coreplayer::SObject;

// Calls the class as a constructor with the numbers (the first argument on top of the
// stack) and pops the new object into the call's result.
void constructWithNumbers(NativeCallInfo& call, ScriptObject* classObject, const double* numbers, int count) {
    ScriptRuntime& player = *call.player;
    coreplayer::ActionScriptStack& stack = player.scriptStack();
    // Pushes from the last number to the first. For a rectangle the height goes in first and x
    // last, which leaves x on top as the first argument.
    for (int i = count - 1; i >= 0; --i) {
        ScriptAtom number;
        number.setNumber(player.collector(), numbers[i]);
        stack.push(number);
    }
    player.callFunctionAndDoActions(ScriptAtom::undefined(), call.movie, ScriptAtom::undefined(),
                                    uint32_t(count), classObject, true);
    // An empty stack gives undefined instead of a pop with nothing to take.
    call.result = stack.count() ? stack.pop() : ScriptAtom::undefined();
}

// A running movie's script of SWF 5 or earlier: such code gets no value of a clip it
// placed, and may place below the timeline's depths.
bool runningSwf5OrEarlier(const ScriptRuntime& player) {
    // With no running code the answer is false, so such calls follow the rules for SWF 6 and
    // later.
    return player.runningCode && player.runningCode->swfVersion <= 5;
}

// The empty sprite every empty clip of a movie shares, made on first use; null when the
// id names another kind of character.
SCharacter* emptyClipCharacter(coreplayer::ScriptPlayer* movie) {
    // An existing character of another kind is not replaced; the caller gets null and places
    // nothing.
    if (SCharacter* known = movie->findCharacter(coreplayer::CharacterId::ScriptSprite))
        return known->type == CharacterType::Sprite ? known : nullptr;
    SCharacter* character = movie->createCharacter(coreplayer::CharacterId::ScriptSprite);
    if (!character) return nullptr;
    character->type = CharacterType::Sprite;
    // No tag data and no frames: the shared character adds no content of its own to the clips made
    // from it.
    character->dataPos = 0;
    character->dataLength = 0;
    character->frameCount = 0;
    return character;
}

}  // namespace

ScriptObject* classAtPath(ScriptRuntime& player, const char* const* steps, int count) {
    ScriptObject* at = player.getGlobalObject();
    // Each step must give an object. A missing or primitive member makes `at` null, which ends the
    // walk and is returned.
    for (int i = 0; at && i < count; ++i) at = objectOf(player.findMemberValue(at, player.nameOf(steps[i])));
    return at;
}

void buildRectangleObject(NativeCallInfo& call, double x, double y, double width, double height) {
    static const char* const kPath[] = {"vantor", "geom", "Rectangle"};
    ScriptObject* classObject = classAtPath(*call.player, kPath, 3);
    if (!classObject) return;
    // The numbers are passed on in the units given, so a caller holding twips converts them first,
    // as storeScale9Grid does.
    const double numbers[4] = {x, y, width, height};
    constructWithNumbers(call, classObject, numbers, 4);
}

void buildDateObject(NativeCallInfo& call, double milliseconds) {
    static const char* const kPath[] = {"Date"};
    ScriptObject* classObject = classAtPath(*call.player, kPath, 1);
    if (!classObject) return;
    // The address of the single double serves as an array of one.
    constructWithNumbers(call, classObject, &milliseconds, 1);
}

void buildPointObject(NativeCallInfo& call, double x, double y) {
    static const char* const kPath[] = {"vantor", "geom", "Point"};
    ScriptObject* classObject = classAtPath(*call.player, kPath, 3);
    if (!classObject) return;
    const double numbers[2] = {x, y};
    constructWithNumbers(call, classObject, numbers, 2);
}

void markDisplayScriptChange(SObject* object) {
    object->setDirty(SObject::kDirty);
    // The script-controlled flag is set only for objects of SWF 9 or later content; older ones are
    // just marked dirty.
    if (object->getSwfVersion() >= 9) object->flags |= SObject::kScriptControlled;
}

void buildMatrixObject(NativeCallInfo& call, const Zunder::MATRIX& matrix) {
    static const char* const kPath[] = {"vantor", "geom", "Matrix"};
    ScriptObject* classObject = classAtPath(*call.player, kPath, 3);
    if (!classObject) return;
    // The translation is divided as a double, so fractions of a pixel survive: 50 twips become
    // 2.5.
    const double numbers[6] = {matrix.getA(), matrix.getB(),    matrix.getC(),
                               matrix.getD(), matrix.tx / 20.0, matrix.ty / 20.0};
    constructWithNumbers(call, classObject, numbers, 6);
}

void buildColorTransformObject(NativeCallInfo& call, const Zunder::ColorTransform& transform) {
    static const char* const kPath[] = {"vantor", "geom", "ColorTransform"};
    ScriptObject* classObject = classAtPath(*call.player, kPath, 3);
    if (!classObject) return;
    using C = Zunder::ColorTransform;
    const C::Pair* pairs = transform.pairs;
    // Multipliers are stored in 256ths, so 256 becomes 1.0 and 128 becomes 0.5; offsets pass
    // unscaled. The constructor takes all four multipliers before the four offsets, unlike the
    // multiplier and offset pairs of the source.
    const double numbers[8] = {
        pairs[C::kRed].multiplier * 0.00390625,  pairs[C::kGreen].multiplier * 0.00390625,
        pairs[C::kBlue].multiplier * 0.00390625, pairs[C::kAlpha].multiplier * 0.00390625,
        double(pairs[C::kRed].offset),           double(pairs[C::kGreen].offset),
        double(pairs[C::kBlue].offset),          double(pairs[C::kAlpha].offset)};
    constructWithNumbers(call, classObject, numbers, 8);
}

void buildBitmapDataObject(NativeCallInfo& call, std::shared_ptr<render::BitmapDataCore> core) {
    static const char* const kPath[] = {"vantor", "display", "BitmapData"};
    ScriptRuntime& player = *call.player;
    // Cleared first, so a missing class answers undefined here and not whatever the result held
    // before.
    call.result = ScriptAtom::undefined();
    ScriptObject* classObject = classAtPath(player, kPath, 3);
    if (!classObject) return;
    ScriptObject* prototype = objectOf(player.findMemberValue(classObject, player.interned().prototype));
    ScriptObject* made = player.createObject(0);
    call.result = made->atom();
    // The reference to the core is handed over here, so `core` must not be used after this line.
    makeBitmapDataObject(made, std::move(core));
    // The class constructor is not run, so the links it would give the object are set by hand,
    // hidden from enumeration and protected from deletion.
    made->setMember(player.interned().constructor, classObject->atom(), kMemberDontEnum | kMemberDontDelete);
    if (prototype)
        made->setMember(player.interned().proto, prototype->atom(), kMemberDontEnum | kMemberDontDelete);
}

// The clip's construction step, which would apply the members later for SWF 7 and later
// content, does not run here (its action list is emptied), so they are applied at once
// for every version: none is lost.
void applyInitProperties(SObject* clip, ScriptObject* initObject) {
    coreplayer::CorePlayer* player = clip ? clip->player : nullptr;
    // A refused access check only skips the members; the clip has already been placed and stays.
    if (!player || !initObject || !player->canAccessObject(initObject, false)) return;
    ScriptObject* clipObject = player->scriptObjectOf(clip, true);
    if (!clipObject) return;
    // The count is read again on each pass, so a member list that shrinks while properties are
    // being set is not read past its end.
    for (uint32_t position = 0; position < initObject->memberCount(); ++position) {
        ScriptMember* member = initObject->memberAt(position);
        if (!member || member->isHole()) continue;
        ScriptAtom name;
        name.setName(member->name());
        const ScriptAtom value = member->value.get();
        // Built-in clip properties go through their setter and other names become ordinary
        // members. Index 0 is a property too, hence the test for zero or more.
        const int property = player->clipPropertyIndex(name);
        if (property >= 0)
            player->setClipProperty(clip, property, value);
        else
            clipObject->setMember(name, value, 0);
    }
}

bool readMatrixArgument(ScriptRuntime& player, ScriptAtom value, Zunder::MATRIX& out) {
    // Reading can fail after some fields are written, so it goes into a local and `out` changes
    // only on success.
    Zunder::MATRIX read;
    if (!readMatrix(player, value, read)) return false;
    out = read;
    return true;
}

void storeScale9Grid(NativeCallInfo& call, SObject* object) {
    const Zunder::SRECT& grid = object->aux().scale9Grid;
    if (grid.isEmpty()) return;
    // Whole pixels, truncated toward zero.
    auto pixels = [](int64_t twips) { return double(coreplayer::twipsToWholePixels(twips)); };
    // Width and height come from the twip difference, not from the truncated edges: xmin 10 and
    // xmax 45 give x 0 and width 1, where the edges would give 2. The 64-bit subtraction keeps
    // far-apart edges from overflowing.
    buildRectangleObject(call, pixels(grid.xmin), pixels(grid.ymin), pixels(int64_t(grid.xmax) - grid.xmin),
                         pixels(int64_t(grid.ymax) - grid.ymin));
}

void setScale9GridFromArguments(SObject* object, NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    call.result.setBoolean(false);
    // Starts empty, so arguments that fail the test below clear the object's grid instead of
    // keeping the old one.
    Zunder::SRECT grid = coreplayer::emptyRect();
    Zunder::SRECT pixels;
    // The order matters: reading the rectangle can run script through valueOf, so it happens only
    // for exactly one object argument. A negative width is turned down by the edge comparison, as
    // x 10 with width -5 gives xmax 5.
    if (call.argc == 1 && objectOf(call.args[0]) && readRectXYWH(player, call.args[0], pixels) &&
        !pixels.isEmpty() && pixels.xmin <= pixels.xmax && pixels.ymin <= pixels.ymax) {
        // The initialiser follows the field order xmin, xmax, ymin, ymax. For x 10, y 5, width 30,
        // height 20 it stores 200, 800, 100, 500. Values too large for twips are clamped, not
        // wrapped.
        grid = {coreplayer::wholePixelsToTwipsSaturated(pixels.xmin),
                coreplayer::wholePixelsToTwipsSaturated(pixels.xmax),
                coreplayer::wholePixelsToTwipsSaturated(pixels.ymin),
                coreplayer::wholePixelsToTwipsSaturated(pixels.ymax)};
    }
    object->setScale9Grid(grid);
    // The grid is already stored at this point; a false answer reports that it does not fit but
    // does not take it back.
    call.result.setBoolean(object->scale9GridFits(grid));
    // The same two steps as markDisplayScriptChange, so a change to one belongs in the other.
    object->setDirty(SObject::kDirty);
    if (object->getSwfVersion() >= 9) object->flags |= SObject::kScriptControlled;
}

// The checks of each mode, then the one placement: whatever sits at the depth goes, the
// character is placed with the identity transforms, the instance name and the target's
// mask depth, and the result names the new clip.
void attachLibraryClip(NativeCallInfo& call, AttachMode mode, coreplayer::ScriptThread* target) {
    // Placing clips needs the full player; with any other runtime the call ends with its result
    // untouched.
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    ScriptAtom instanceName = ScriptAtom::undefined();
    int32_t depth = 0;
    SCharacter* character = nullptr;
    ScriptObject* initObject = nullptr;
    if (mode == kAttachSymbol) {
        if (call.argc < 3) return;
        // This string is owned here and freed after the lookup, so no return may be added between
        // the two.
        char* symbol = player->atomToCStringNoObjectCoercion(call.args[0]);
        instanceName = player->atomToName(call.args[1]);
        depth = player->atomToIntStrict(call.args[2]);
        if (call.argc > 3) initObject = player->toObjectNoPrimitiveCoercion(call.args[3]);
        // Depths are checked as script gives them, before the offset is added. The upper bound is
        // computed in 64 bits because a depth such as 2147483647 plus the offset would overflow
        // 32.
        const bool depthAllowed = depth >= -kScriptDepthOffset || runningSwf5OrEarlier(*player);
        const bool usable = depthAllowed && instanceName.kind() == kNameKind && target && target->movie &&
                            int64_t(depth) + kScriptDepthOffset <= int64_t(kFirstReservedDepth) - 1;
        if (usable) character = target->movie->findExportedCharacter(symbol ? symbol : "");
        Zunder::systemFree(symbol);
        // From version 6 on, an import placeholder is swapped for the character it resolved to. If
        // that is still null, the check further down ends the call with nothing placed.
        if (character && character->type == CharacterType::ImportPlaceholder &&
            player->getEffectiveSwfVersion() >= 6)
            character = character->resolved;
    } else {
        if (call.argc < 2) return;
        instanceName = player->atomToName(call.args[0]);
        // Returns before the depth is converted, so a bad name or target means the second argument
        // is never evaluated.
        if (instanceName.kind() != kNameKind || !target || !target->movie) return;
        depth = player->atomToInt(call.args[1]);
        character = emptyClipCharacter(target->movie);
    }
    SObject* parent = target ? target->rootObject.get() : nullptr;
    if (!character || !parent) return;

    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasName |
                 coreplayer::PlaceInfo::kObjectBit10;
    info.character = character;
    // Moves the script depth into the timeline's range: minus kScriptDepthOffset becomes 0. The
    // unsigned addition keeps any wrap well defined.
    info.depth = int32_t(uint32_t(depth) + kScriptDepthOffset);
    info.matrix.setIdentity(player);
    info.colorTransform.setIdentity();
    char* name = instanceName.newCStringCopy();
    info.name = name ? name : "";
    // The buffer is freed before the placement reads `info`, so the name field has to hold its own
    // copy.
    Zunder::systemFree(name);
    if (uint16_t clipDepth = parent->aux().clipDepth) {
        info.clipDepth = clipDepth;
        info.flags |= coreplayer::PlaceInfo::kHasClipDepth;
    }
    info.swfVersion = player->getEffectiveSwfVersion();
    // Done only after every check has passed, so a refused call leaves the clip already at that
    // depth alone.
    player->removeObjectAtDepth(parent, info.depth);
    SObject* placed = player->placeObject(parent, info);
    if (!placed) return;
    applyInitProperties(placed, initObject);
    // Comes after the placement and the initial members, so old content still gets a complete clip
    // and only the returned value is withheld.
    if (runningSwf5OrEarlier(*player)) return;
    player->scriptObjectOf(placed, true);
    call.result = player->movieClipValueOf(placed);
}

}  // namespace avm1
